#include "base/parallel_chunks.h"

#include <QtConcurrent/QtConcurrentMap>
#include <QtCore/QList>
#include <QtCore/QThreadPool>

#include <algorithm>

namespace mivolk {

void forEachChunk(qsizetype count, qsizetype chunkSize, const std::function<void(qsizetype begin, qsizetype end)> &work,
                  QThreadPool *pool)
{
    if (count <= 0) {
        return;
    }
    chunkSize = std::max<qsizetype>(1, chunkSize);
    if (count <= chunkSize) {
        work(0, count);
        return;
    }
    QList<qsizetype> starts;
    for (qsizetype begin = 0; begin < count; begin += chunkSize) {
        starts.append(begin);
    }
    QtConcurrent::blockingMap(pool ? pool : QThreadPool::globalInstance(), starts,
                              [&](qsizetype begin) { work(begin, std::min(begin + chunkSize, count)); });
}

} // namespace mivolk

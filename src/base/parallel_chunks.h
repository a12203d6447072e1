#pragma once

#include <QtCore/QtGlobal>

#include <functional>

class QThreadPool;

namespace mivolk {

// Runs work(begin, end) over [0, count) in chunks of chunkSize, in parallel on the pool (the calling thread takes part)
// when there is more than one chunk, else on the calling thread. Returns when every chunk is done. Each chunk should
// write only its own slots, so that the caller finds the results in their order without merging.
void forEachChunk(qsizetype count, qsizetype chunkSize, const std::function<void(qsizetype begin, qsizetype end)> &work,
                  QThreadPool *pool = nullptr);

} // namespace mivolk

/*
 * Turns an errno value into the system's message, except that a read-only volume is reported by
 * naming the folder.
 */
#include "base/file_error_text.h"

#include <cerrno>
#include <cstring>

namespace mivolk {

QString systemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString describeFileError(int error, const QString &folder)
{
    if (error == EROFS) {
        return QStringLiteral("the folder ") + folder + QStringLiteral(" is read-only");
    }
    return systemErrorText(error);
}

} // namespace mivolk

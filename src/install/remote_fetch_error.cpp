/*
 * Builds RemoteLibraryItemFetchError values and turns each one into its fixed English message.
 * Every named constructor starts from of(), which sets only the kind, and then fills just the
 * fields that kind uses. The four limit kinds share counted(), which stores a measured value and
 * its limit. errorDescription reads those fields back by kind. It writes byte amounts as whole KB
 * and other counts as plain numbers.
 */
#include "install/remote_fetch_error.h"

namespace mivolk {

namespace {

using Kind = RemoteLibraryItemFetchError::Kind;

// Shared by every kind that reports a measured value against a limit. The value always goes in
// size, whether it is bytes, a file count or a depth, so errorDescription must know per kind how
// to read it.
RemoteLibraryItemFetchError counted(Kind kind, qint64 size, qint64 limit)
{
    RemoteLibraryItemFetchError error = RemoteLibraryItemFetchError::of(kind);
    error.size = size;
    error.limit = limit;
    return error;
}

// Integer division rounds toward zero: 1,572,864 bytes gives "1536", and anything under 1024 bytes
// gives "0".
QString kb(qint64 bytes)
{
    return QString::number(bytes / 1024);
}

} // namespace

// Every other field keeps its default (size and limit 0, empty strings), so two errors built from
// the same kind with no data compare equal.
RemoteLibraryItemFetchError RemoteLibraryItemFetchError::of(Kind kind)
{
    RemoteLibraryItemFetchError error;
    error.kind = kind;
    return error;
}

RemoteLibraryItemFetchError RemoteLibraryItemFetchError::fileTooLarge(qint64 size, qint64 maxSize)
{
    return counted(Kind::fileTooLarge, size, maxSize);
}

RemoteLibraryItemFetchError RemoteLibraryItemFetchError::folderTooLarge(qint64 size, qint64 maxSize)
{
    return counted(Kind::folderTooLarge, size, maxSize);
}

RemoteLibraryItemFetchError RemoteLibraryItemFetchError::tooManyFiles(qint64 count, qint64 maxFiles)
{
    return counted(Kind::tooManyFiles, count, maxFiles);
}

RemoteLibraryItemFetchError RemoteLibraryItemFetchError::excessiveDepth(qint64 depth, qint64 maxDepth)
{
    return counted(Kind::excessiveDepth, depth, maxDepth);
}

RemoteLibraryItemFetchError RemoteLibraryItemFetchError::networkError(const QString &underlying)
{
    RemoteLibraryItemFetchError error = of(Kind::networkError);
    error.underlying = underlying;
    return error;
}

// The status code is stored in size with a limit of 0, reusing the counted layout.
// errorDescription prints size as the HTTP code, so 404 reads "Invalid response: HTTP 404".
RemoteLibraryItemFetchError RemoteLibraryItemFetchError::invalidResponse(int statusCode)
{
    return counted(Kind::invalidResponse, statusCode, 0);
}

RemoteLibraryItemFetchError RemoteLibraryItemFetchError::decodingError(const QString &underlying)
{
    RemoteLibraryItemFetchError error = of(Kind::decodingError);
    error.underlying = underlying;
    return error;
}

RemoteLibraryItemFetchError RemoteLibraryItemFetchError::pathOutsideSelectedRoot(const QString &path,
                                                                                 const QString &selectedRoot)
{
    RemoteLibraryItemFetchError error = of(Kind::pathOutsideSelectedRoot);
    error.path = path;
    error.selectedRoot = selectedRoot;
    return error;
}

QString errorDescription(const RemoteLibraryItemFetchError &error)
{
    // Both strings are built for every kind, though only the count, depth and status cases print
    // them.
    const QString size = QString::number(error.size);
    const QString limit = QString::number(error.limit);
    switch (error.kind) {
    case Kind::fileTooLarge:
        // Example: size 2,621,440 and limit 1,048,576 read "File too large: 2560KB exceeds 1024KB
        // limit".
        return QStringLiteral("File too large: ") + kb(error.size) + QStringLiteral("KB exceeds ") + kb(error.limit) +
               QStringLiteral("KB limit");
    case Kind::folderTooLarge:
        return QStringLiteral("Folder too large: ") + kb(error.size) + QStringLiteral("KB exceeds ") + kb(error.limit) +
               QStringLiteral("KB limit");
    case Kind::tooManyFiles:
        // Counts and depths are printed unscaled, unlike the two byte-size cases above.
        return QStringLiteral("Too many files: ") + size + QStringLiteral(" exceeds ") + limit +
               QStringLiteral(" limit");
    case Kind::excessiveDepth:
        return QStringLiteral("Excessive nesting: depth ") + size + QStringLiteral(" exceeds ") + limit +
               QStringLiteral(" limit");
    case Kind::networkError:
        return QStringLiteral("Network error: ") + error.underlying;
    case Kind::invalidResponse:
        return QStringLiteral("Invalid response: HTTP ") + size;
    case Kind::decodingError:
        return QStringLiteral("Failed to decode: ") + error.underlying;
    case Kind::pathOutsideSelectedRoot:
        // The path and root are quoted so that leading or trailing spaces stay visible in the
        // message.
        return QStringLiteral("Path outside selected root: '") + error.path + QStringLiteral("' is not within '") +
               error.selectedRoot + QStringLiteral("'");
    case Kind::invalidScheme:
        return QStringLiteral("Only HTTPS URLs are supported");
    case Kind::unsupportedHost:
        return QStringLiteral("Folder traversal not supported for this host");
    case Kind::localhostOrPrivateNetwork:
        return QStringLiteral("Localhost and private network URLs are not allowed");
    case Kind::cancelled:
        return QStringLiteral("Fetch was cancelled");
    case Kind::timeout:
        return QStringLiteral("Request timed out");
    case Kind::unsupportedURLType:
        return QStringLiteral("Unsupported URL type for fetch");
    case Kind::notFound:
        return QStringLiteral("Resource not found");
    case Kind::webPage:
        return QStringLiteral("The address gave a web page, not a component file");
    }
    // Reached only for a value outside the listed enumerators, since every enumerator returns
    // above; the result is then an empty string.
    return {};
}

} // namespace mivolk

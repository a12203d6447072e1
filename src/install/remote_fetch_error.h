#pragma once

#include <QtCore/QString>

namespace mivolk {

// Every failure of a remote fetch. Each has one fixed English text (errorDescription).
struct RemoteLibraryItemFetchError {
    enum class Kind {
        fileTooLarge,            // size, limit
        folderTooLarge,          // size, limit
        tooManyFiles,            // count, limit
        excessiveDepth,          // depth, limit
        networkError,            // underlying
        invalidResponse,         // status code in `size`
        decodingError,           // underlying
        pathOutsideSelectedRoot, // path, selectedRoot
        invalidScheme,
        unsupportedHost,
        localhostOrPrivateNetwork,
        cancelled,
        timeout,
        unsupportedURLType,
        notFound,
        webPage, // a single file that is an HTML document
    };

    Kind kind = Kind::notFound;
    qint64 size = 0;      // size, count, depth or status code
    qint64 limit = 0;     // maxSize, maxFiles or maxDepth
    QString underlying;   // the wrapped error's own description
    QString path;         // pathOutsideSelectedRoot
    QString selectedRoot; // pathOutsideSelectedRoot

    bool operator==(const RemoteLibraryItemFetchError &) const = default;

    static RemoteLibraryItemFetchError of(Kind kind);
    static RemoteLibraryItemFetchError fileTooLarge(qint64 size, qint64 maxSize);
    static RemoteLibraryItemFetchError folderTooLarge(qint64 size, qint64 maxSize);
    static RemoteLibraryItemFetchError tooManyFiles(qint64 count, qint64 maxFiles);
    static RemoteLibraryItemFetchError excessiveDepth(qint64 depth, qint64 maxDepth);
    static RemoteLibraryItemFetchError networkError(const QString &underlying);
    static RemoteLibraryItemFetchError invalidResponse(int statusCode);
    static RemoteLibraryItemFetchError decodingError(const QString &underlying);
    static RemoteLibraryItemFetchError pathOutsideSelectedRoot(const QString &path, const QString &selectedRoot);
};

// Sizes are written in KB (bytes / 1024, rounded toward zero); no text ends with a full stop.
QString errorDescription(const RemoteLibraryItemFetchError &error);

} // namespace mivolk

/*
 * Builders for remote file and folder payloads used by the install tests, plus a reader of their
 * relative paths. remoteFolder gives each file the one-byte content x, so a folder's file count
 * and total size come out equal.
 */
#pragma once

#include "install/remote_item_payload.h"

#include <QtCore/QStringList>

namespace mivolk::test {

inline RemoteFilePayload remoteFile(const QString &relativePath, const QByteArray &content = {},
                                    const QUrl &source = QUrl(QStringLiteral("https://example.com/x")))
{
    // The size field is taken from the content's length, and the field after it is left empty.
    return {relativePath, content, content.size(), std::nullopt, source};
}

inline RemoteFolderPayload remoteFolder(const QUrl &source, const QStringList &relativePaths)
{
    RemoteFolderPayload folder;
    folder.sourceURL = source;
    for (const QString &path : relativePaths) {
        folder.files.append(remoteFile(path, QByteArray("x"), source));
    }
    folder.fileCount = folder.files.size();
    folder.totalSize = folder.fileCount;
    return folder;
}

inline QStringList relativePaths(const QList<RemoteFilePayload> &files)
{
    QStringList paths;
    for (const RemoteFilePayload &file : files) {
        paths.append(file.relativePath);
    }
    return paths;
}

} // namespace mivolk::test

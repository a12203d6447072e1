#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <optional>
#include <variant>

namespace mivolk {

// One fetched file, held in memory between the fetch and the install; never stored.
struct RemoteFilePayload {
    QString relativePath; // "/"-separated; for a folder's file relative to the folder
    QByteArray content;
    qint64 size = 0;
    std::optional<QString> contentType; // the server's media type for a file fetched on its own
    QUrl sourceURL;                     // for a folder's files, the folder's address

    bool operator==(const RemoteFilePayload &) const = default;
};

// One fetched folder with every file below it, in the order the fetcher found them.
struct RemoteFolderPayload {
    QList<RemoteFilePayload> files;
    qint64 totalSize = 0;
    qint64 fileCount = 0;
    qint64 maxDepth = 0; // 0 for files directly in the folder
    QUrl sourceURL;
    bool wasTruncated = false; // every limit ends a fetch with an error, so always false here

    bool operator==(const RemoteFolderPayload &) const = default;
};

// A single file or a folder. Two payloads of different kinds are never equal.
using RemoteItemPayload = std::variant<RemoteFilePayload, RemoteFolderPayload>;

QUrl sourceURL(const RemoteItemPayload &payload);
bool isFolder(const RemoteItemPayload &payload);

struct RemoteItemFetchResult {
    RemoteItemPayload payload;
    QString providerId; // as asked for, never interpreted
    QDateTime fetchedAt;

    bool operator==(const RemoteItemFetchResult &) const = default;
};

// How the files of a fetched folder sit in its first-level subfolders. "_root" stands for the folder's top level, so
// a subfolder literally named "_root" belongs to no group either.
struct CollectionFileGrouper {
    // The relative path split at "/" with empty pieces dropped.
    static QStringList pathParts(const QString &relativePath);

    // Distinct names of the first-level subfolders that hold files, in first-seen order.
    static QStringList parentDirectories(const QList<RemoteFilePayload> &files);
    // One group per first-level subfolder that holds files, groups in first-seen order, files in input order.
    static QList<QList<RemoteFilePayload>> groupByParent(const QList<RemoteFilePayload> &files);

    // Whether the folder's top level holds a file that makes the whole folder one component: an entry file of a
    // component folder in any letter case (SKILL.md, agent.json, ...), or a markdown file named after the folder.
    // Such a folder is never a collection, however its subfolders (scripts/, references/, ...) group.
    static bool hasTopLevelEntryFile(const QList<RemoteFilePayload> &files, const QString &folderName);
    // Two or more child groups and no top-level entry file.
    static bool isCollection(const QList<RemoteFilePayload> &files, const QString &folderName);
};

} // namespace mivolk

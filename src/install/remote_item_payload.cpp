/*
 * Gives the two variant-wide accessors of a fetched item, plus helpers that sort a fetched
 * folder's files by their first-level subfolder. Every helper splits a relative path with
 * pathParts. A path with fewer than two pieces counts as top-level, and so does a path whose first
 * piece is the reserved key. isCollection ties the helpers together: a folder is a collection only
 * when hasTopLevelEntryFile finds nothing and groupByParent yields at least two groups.
 */
#include "install/remote_item_payload.h"

#include "projects/component_entry_files.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

namespace mivolk {

namespace {

// Reserved group key for top-level files; a real subfolder with this name is skipped just like the
// top level.
const QString kRootKey = QStringLiteral("_root");

} // namespace

QUrl sourceURL(const RemoteItemPayload &payload)
{
    // Both alternatives have a sourceURL member, so one generic lambda serves either.
    return std::visit([](const auto &item) { return item.sourceURL; }, payload);
}

bool isFolder(const RemoteItemPayload &payload)
{
    return std::holds_alternative<RemoteFolderPayload>(payload);
}

QStringList CollectionFileGrouper::pathParts(const QString &relativePath)
{
    // Empty pieces are dropped, so "a//b/" and "/a/b" both give [a, b].
    return relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

QStringList CollectionFileGrouper::parentDirectories(const QList<RemoteFilePayload> &files)
{
    // The set does the duplicate test and the list keeps first-seen order. Example: a/x.md,
    // top.md, b/y.md, a/z.md give [a, b].
    QStringList names;
    QSet<QString> seen;
    for (const RemoteFilePayload &file : files) {
        const QStringList parts = pathParts(file.relativePath);
        if (parts.size() < 2 || parts.first() == kRootKey || seen.contains(parts.first())) {
            continue;
        }
        seen.insert(parts.first());
        names.append(parts.first());
    }
    return names;
}

QList<QList<RemoteFilePayload>> CollectionFileGrouper::groupByParent(const QList<RemoteFilePayload> &files)
{
    QList<QList<RemoteFilePayload>> groups;
    QHash<QString, qsizetype> indexByKey;
    for (const RemoteFilePayload &file : files) {
        const QStringList parts = pathParts(file.relativePath);
        const QString key = parts.size() < 2 ? kRootKey : parts.first();
        if (key == kRootKey) {
            continue;
        }
        // The hash maps each key to its group's position, so a group is appended once and later
        // files land in it. The files in the example above group as [[a/x.md, a/z.md], [b/y.md]].
        auto found = indexByKey.constFind(key);
        if (found == indexByKey.constEnd()) {
            found = indexByKey.insert(key, groups.size());
            groups.append(QList<RemoteFilePayload>());
        }
        groups[*found].append(file);
    }
    return groups;
}

bool CollectionFileGrouper::hasTopLevelEntryFile(const QList<RemoteFilePayload> &files, const QString &folderName)
{
    // Example: folderName "PdfTools" accepts a top-level "pdftools.md" in any letter case. An
    // empty folderName turns this test off.
    const QString namedAfterFolder = folderName.toLower() + QStringLiteral(".md");
    for (const RemoteFilePayload &file : files) {
        const QStringList parts = pathParts(file.relativePath);
        // Only files directly in the folder count; an entry file inside a subfolder does not make
        // the folder one component.
        if (parts.size() != 1) {
            continue;
        }
        const QString name = parts.first().toLower();
        if (makesFolderOneComponent(name) || (!folderName.isEmpty() && name == namedAfterFolder)) {
            return true;
        }
    }
    return false;
}

bool CollectionFileGrouper::isCollection(const QList<RemoteFilePayload> &files, const QString &folderName)
{
    // The entry-file test runs first, so groupByParent is skipped whenever that test already
    // decides.
    return !hasTopLevelEntryFile(files, folderName) && groupByParent(files).size() >= 2;
}

} // namespace mivolk

#include "projects/component_placement.h"

#include "base/path_utils.h"
#include "base/stored_text.h"
#include "platform/trash.h"
#include "projects/file_tree_copy.h"
#include "projects/local_file_operations.h"
#include "projects/project_paths.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>

#include <sys/stat.h>

namespace mivolk {

QString projectFolderGoneReason()
{
    return QStringLiteral("The project folder no longer exists");
}

std::expected<void, QString> checkProjectFolder(const QString &projectRoot)
{
    return checkProjectFolder(projectRoot, LocalFileOperations::shared());
}

std::expected<void, QString> checkProjectFolder(const QString &projectRoot, const FileOperations &ops)
{
    if (projectRoot.isEmpty() || !ops.isDirectory(projectRoot)) {
        return std::unexpected(projectFolderGoneReason());
    }
    return {};
}

QString stagingPathFor(const QString &destination, const QString &folder)
{
    const QFileInfo info(destination);
    const QString parent = folder.isEmpty() ? info.absolutePath() : folder;
    return parent + QStringLiteral("/.") + info.fileName() + QStringLiteral(".staging-") + newUuidText();
}

std::expected<void, PlacementError> moveStagedIntoPlace(const QString &staged, const QString &destination,
                                                        bool replaceExisting, Trash &trash, FileOperations &ops)
{
    // Our own staged copy only: a tree this process just made.
    const auto dropStaging = [&] { (void)ops.removeItem(staged); };
    const auto fail = [](PlacementFailure failure, const QString &reason) {
        return std::unexpected(PlacementError{failure, reason});
    };
    if (!ops.exists(destination)) {
        if (auto moved = ops.moveItem(staged, destination); !moved) {
            dropStaging();
            return fail(PlacementFailure::copy, moved.error());
        }
        return {};
    }
    if (!replaceExisting) {
        dropStaging();
        return fail(PlacementFailure::copy, QStringLiteral("Already exists: ") + destination);
    }
    const auto exchanged = ops.exchangeItems(staged, destination);
    if (!exchanged) {
        dropStaging();
        return fail(PlacementFailure::copy, exchanged.error());
    }
    if (*exchanged == FileOperations::Exchange::exchanged) {
        // The staging name now holds the old version, which the Trash lists under its own name.
        const auto trashed = trash.moveToTrash(staged, destination);
        if (trashed) {
            return {};
        }
        // Swapped back, the call fails with the destination as it was; should even that fail, the new version
        // stays in place and the old one under the staging name, for the next start-up to take to the Trash.
        if (ops.exchangeItems(staged, destination) == FileOperations::Exchange::exchanged) {
            dropStaging();
        }
        return fail(PlacementFailure::trash, trashed.error());
    }
    if (auto trashed = trash.moveToTrash(destination); !trashed) {
        dropStaging();
        return fail(PlacementFailure::trash, trashed.error());
    }
    if (auto moved = ops.moveItem(staged, destination); !moved) {
        dropStaging();
        return fail(PlacementFailure::copy, moved.error());
    }
    return {};
}

namespace {

bool isLink(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool leadsSomewhere(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

// Where a walk meets path: its folder resolved, its own name as it is.
std::optional<QString> placeOf(const QString &path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const std::optional<QString> folder = resolveSymlinks(deletingLastPathComponent(absolute));
    return folder ? std::optional(joinPath(*folder, lastPathComponent(absolute))) : std::nullopt;
}

// The links of a copy, by their path inside it ("" for a copy that is itself a link), in name order. Links to
// folders are not entered: their content is not part of the copy.
QStringList linksIn(const QString &copy)
{
    if (isLink(copy)) {
        return {QString()};
    }
    QStringList links;
    QDirIterator it(copy, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().isSymLink()) {
            links.append(it.filePath().mid(copy.size() + 1));
        }
    }
    links.sort();
    return links;
}

// Whether the copy staged at staged reads on its own once it takes destination's place, and, for a move, once
// movedAway has gone to the Trash: every link that led somewhere from source must lead somewhere from the copy.
// Links are judged from the copy's final place, so a link that climbs back into destination's own name reads the new
// copy, never the version it replaces. A link already leading nowhere from the source may go on doing so.
std::expected<void, QString> checkCopyReadsOnItsOwn(const QString &source, const QString &staged,
                                                    const QString &destination, const QString &movedAway)
{
    const std::optional<QString> stagedPlace = placeOf(staged);
    const std::optional<QString> destinationPlace = placeOf(destination);
    if (!stagedPlace || !destinationPlace) {
        return {}; // a folder on the way loops: nothing was copied there
    }
    const std::optional<QString> awayPlace = movedAway.isEmpty() ? std::nullopt : placeOf(movedAway);
    const auto inside = [](const QString &root, const QString &relative) {
        return relative.isEmpty() ? root : root + QLatin1Char('/') + relative;
    };
    for (const QString &link : linksIn(staged)) {
        if (!leadsSomewhere(inside(source, link))) {
            continue;
        }
        std::optional<QString> lastLink; // the last link of the copy on the walk: the one that leaves it for nowhere
        bool trashed = false;
        const LinkWalkStep step = [&](QString &place) {
            if (awayPlace && place == *awayPlace) {
                trashed = true;
                return false;
            }
            if (place == *destinationPlace) {
                place = *stagedPlace;
            }
            if (isPathInsideRoot(place, *stagedPlace) && isLink(place)) {
                lastLink = place.mid(stagedPlace->size() + 1);
            }
            return true;
        };
        const std::optional<QString> end = resolveSymlinks(inside(*stagedPlace, link), step);
        if (!trashed && end && leadsSomewhere(*end)) {
            continue;
        }
        const QString named = lastLink.value_or(link);
        const QString name = named.isEmpty() ? lastPathComponent(destination) : named;
        if (trashed) {
            return std::unexpected(QStringLiteral("The link ") + name + QStringLiteral(" leads into ") + movedAway +
                                   QStringLiteral(", which the move sends to the Trash: a copy would lead nowhere"));
        }
        // Where it led from the source, which the copy misses.
        const QString fromSource = inside(source, named);
        const QString text = QFile::decodeName(readLinkTarget(fromSource).value_or(QByteArray()));
        const QString target = QDir::cleanPath(
            text.startsWith(QLatin1Char('/')) ? text : joinPath(deletingLastPathComponent(fromSource), text));
        return std::unexpected(QStringLiteral("The link ") + name + QStringLiteral(" leads to ") + target +
                               QStringLiteral(", which a copy would not reach: a copy would lead nowhere"));
    }
    return {};
}

} // namespace

std::expected<void, PlacementError> placeComponentCopy(const QString &source, const QString &destination,
                                                       bool replaceExisting, Trash &trash,
                                                       const PrepareStagedCopy &prepare, const QString &movedAway)
{
    return placeComponentCopy(source, destination, replaceExisting, trash, prepare, LocalFileOperations::shared(),
                              movedAway);
}

std::expected<void, PlacementError> placeComponentCopy(const QString &source, const QString &destination,
                                                       bool replaceExisting, Trash &trash,
                                                       const PrepareStagedCopy &prepare, FileOperations &ops,
                                                       const QString &movedAway)
{
    const auto copyError = [](const QString &reason) {
        return std::unexpected(PlacementError{PlacementFailure::copy, reason});
    };
    if (auto content = checkSourceHasContent(source); !content) {
        return copyError(content.error());
    }
    const QFileInfo destinationInfo(destination);
    const QString parent = destinationInfo.absolutePath();
    if (auto created = ops.createDirectory(parent); !created) {
        return copyError(created.error());
    }
    const QString staged = stagingPathFor(destination, parent);
    if (auto copied = ops.copyTree(source, staged); !copied) {
        (void)ops.removeItem(staged);
        return copyError(copied.error());
    }
    if (auto reads = checkCopyReadsOnItsOwn(source, staged, destination, movedAway); !reads) {
        (void)ops.removeItem(staged);
        return copyError(reads.error());
    }
    if (prepare) {
        if (auto prepared = prepare(staged); !prepared) {
            (void)ops.removeItem(staged);
            return copyError(prepared.error());
        }
    }
    return moveStagedIntoPlace(staged, destination, replaceExisting, trash, ops);
}

std::expected<void, QString> canonicalizeSkillEntryFile(const QString &folder)
{
    const QString canonical = QStringLiteral("SKILL.md");
    QDir dir(folder);
    const QFileInfo info(folder);
    if (info.isSymLink()) {
        return {};
    }
    if (!info.isDir()) {
        return std::unexpected(QStringLiteral("Cannot list ") + folder);
    }
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    auto found = std::find(names.begin(), names.end(), canonical);
    if (found == names.end()) {
        found =
            std::find_if(names.begin(), names.end(), [](const QString &name) { return name.toLower() == u"skill.md"; });
    }
    if (found == names.end()) {
        return {};
    }
    if (*found == canonical) {
        return {};
    }
    const QString temporary = QStringLiteral(".SKILL.md.tmp-.") + newUuidText();
    if (auto moved = LocalFileOperations::shared().moveItem(dir.filePath(*found), dir.filePath(temporary)); !moved) {
        return moved;
    }
    return LocalFileOperations::shared().moveItem(dir.filePath(temporary), dir.filePath(canonical));
}

PrepareStagedCopy stagedCopyPreparation(ToolCategory category)
{
    if (category != ToolCategory::skill) {
        return {};
    }
    return [](const QString &staged) { return canonicalizeSkillEntryFile(staged); };
}

} // namespace mivolk

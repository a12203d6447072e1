#include "projects/component_placement.h"

#include "base/path_utils.h"
#include "base/stored_text.h"
#include "platform/trash.h"
#include "projects/file_tree_copy.h"
#include "projects/local_file_operations.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>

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

std::expected<void, PlacementError> placeComponentCopy(const QString &source, const QString &destination,
                                                       bool replaceExisting, Trash &trash,
                                                       const PrepareStagedCopy &prepare)
{
    return placeComponentCopy(source, destination, replaceExisting, trash, prepare, LocalFileOperations::shared());
}

std::expected<void, PlacementError> placeComponentCopy(const QString &source, const QString &destination,
                                                       bool replaceExisting, Trash &trash,
                                                       const PrepareStagedCopy &prepare, FileOperations &ops)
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
    if (prepare) {
        if (auto prepared = prepare(staged); !prepared) {
            (void)ops.removeItem(staged);
            return copyError(prepared.error());
        }
    }
    return moveStagedIntoPlace(staged, destination, replaceExisting, trash, ops);
}

namespace {

// An entry file that is a link is copied as the link. An absolute one leads where it did; a relative one that leaves
// the folder would lead nowhere, or to something else, from the copy's place, so the copy is refused instead.
std::expected<void, QString> checkEntryLinkStaysInFolder(const QString &entryPath, const QString &entryName)
{
    const std::expected<QByteArray, int> target = readLinkTarget(entryPath);
    if (!target) {
        return {}; // not a link
    }
    const QString text = QFile::decodeName(*target);
    const QString cleaned = QDir::cleanPath(text);
    if (text.startsWith(QLatin1Char('/')) ||
        (cleaned != QLatin1String("..") && !cleaned.startsWith(QLatin1String("../")))) {
        return {};
    }
    return std::unexpected(QStringLiteral("The skill's ") + entryName + QStringLiteral(" is a link to ") + text +
                           QStringLiteral(", outside the skill's folder: a copy would lead nowhere"));
}

} // namespace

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
    if (auto kept = checkEntryLinkStaysInFolder(dir.filePath(*found), *found); !kept) {
        return kept;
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

#include "projects/component_placement.h"

#include "base/path_utils.h"
#include "base/stored_text.h"
#include "platform/trash.h"
#include "projects/file_tree_copy.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace mivolk {

namespace {

// Our own staged copy only: a tree this process just made.
void removeStaging(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink()) {
        QDir(path).removeRecursively();
    } else {
        QFile::remove(path);
    }
}

// Renames without ever replacing what is at to.
std::expected<void, QString> renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) {
        return {};
    }
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // A file system without no-replace renames: test, then rename.
        if (entryExists(to)) {
            error = EEXIST;
        } else if (std::rename(source.constData(), target.constData()) == 0) {
            return {};
        } else {
            error = errno;
        }
    }
    return std::unexpected(QStringLiteral("Cannot move ") + from + QStringLiteral(" to ") + to + QStringLiteral(": ") +
                           QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

std::expected<void, PlacementError> placeComponentCopy(const QString &source, const QString &destination,
                                                       bool replaceExisting, Trash &trash,
                                                       const PrepareStagedCopy &prepare)
{
    const auto copyError = [](const QString &reason) {
        return std::unexpected(PlacementError{PlacementFailure::copy, reason});
    };
    if (auto content = checkSourceHasContent(source); !content) {
        return copyError(content.error());
    }
    const QFileInfo destinationInfo(destination);
    const QString parent = destinationInfo.absolutePath();
    if (!QDir().mkpath(parent)) {
        return copyError(QStringLiteral("Cannot create the folder ") + parent);
    }
    const QString staged =
        parent + QStringLiteral("/.") + destinationInfo.fileName() + QStringLiteral(".staging-") + newUuidText();
    if (auto copied = copyFileTree(source, staged); !copied) {
        removeStaging(staged);
        return copyError(copied.error());
    }
    if (prepare) {
        if (auto prepared = prepare(staged); !prepared) {
            removeStaging(staged);
            return copyError(prepared.error());
        }
    }
    if (entryExists(destination)) {
        if (!replaceExisting) {
            removeStaging(staged);
            return copyError(QStringLiteral("Already exists: ") + destination);
        }
        if (auto trashed = trash.moveToTrash(destination); !trashed) {
            removeStaging(staged);
            return std::unexpected(PlacementError{PlacementFailure::trash, trashed.error()});
        }
    }
    if (auto moved = renameNoReplace(staged, destination); !moved) {
        removeStaging(staged);
        return copyError(moved.error());
    }
    return {};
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
    if (names.contains(canonical)) {
        return {};
    }
    const auto found =
        std::find_if(names.begin(), names.end(), [](const QString &name) { return name.toLower() == u"skill.md"; });
    if (found == names.end()) {
        return {};
    }
    const QString temporary = QStringLiteral(".SKILL.md.tmp-.") + newUuidText();
    if (auto moved = renameNoReplace(dir.filePath(*found), dir.filePath(temporary)); !moved) {
        return moved;
    }
    return renameNoReplace(dir.filePath(temporary), dir.filePath(canonical));
}

PrepareStagedCopy stagedCopyPreparation(ToolCategory category)
{
    if (category != ToolCategory::skill) {
        return {};
    }
    return [](const QString &staged) { return canonicalizeSkillEntryFile(staged); };
}

} // namespace mivolk

/*
 * Writes a downloaded file or folder into each chosen install target and reports one result per
 * target, or one per child group for a collection. install sends a folder whose top level makes it
 * a collection to installCollection; everything else goes through installStandard and
 * installToSingleTarget, which refuse vanished projects and targets outside their root before
 * handing off to installFile or installFolder. New items are written under a staging name and
 * renamed into place by moveStagedIntoPlace, which also sends a replaced item to the Trash.
 * MadeFolders removes any folder an install made but did not keep. Failures, skips and partial
 * writes come back as InstallTargetResult values, never as thrown errors.
 */
#include "install/library_item_install_service.h"

#include "base/app_logger.h"
#include "base/path_utils.h"
#include "platform/file_operations.h"
#include "platform/trash.h"
#include "projects/component_entry_files.h"
#include "projects/component_placement.h"
#include "projects/file_tree_copy.h"
#include "projects/project_paths.h"

#include <QtCore/QFileInfo>

#include <algorithm>
#include <array>
#include <utility>

namespace mivolk {

namespace {

const QLoggingCategory &logger()
{
    static const QLoggingCategory &category = AppLogger::logger(QStringLiteral("LibraryItemInstallService"));
    return category;
}

QString lastComponent(const QString &path)
{
    // Trailing slashes are dropped first, so "a/b/" gives "b".
    return QFileInfo(withoutTrailingSlashes(path)).fileName();
}

// The text after the last "." of the last component; none for a name that only begins with a dot or ends in one.
QString pathExtension(const QString &path)
{
    const QString name = lastComponent(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Example: "run.md" gives "md", ".hidden" gives none because its dot is at index 0, and
    // "name." gives an empty string.
    return dot > 0 ? name.mid(dot + 1) : QString();
}

QString appended(const QString &folder, const QString &relativePath)
{
    // Joins with exactly one "/" unless the folder already ends in one; relativePath is joined as
    // given, with no check of its own.
    if (folder.endsWith(QLatin1Char('/'))) {
        return folder + relativePath;
    }
    return folder + QLatin1Char('/') + relativePath;
}

// A file's place below folder: inside it as written, and inside root once the folders leading there are resolved, so
// that a linked folder inside the destination cannot carry a write out of the target.
bool staysInside(const QString &file, const QString &folder, const QString &root)
{
    return LibraryItemInstallService::isContained(file, folder) && isContainedAfterResolvingLinks(file, root);
}

// Whether something that is not a folder sits at path or at a folder between path's parent and root (root itself is
// not tested).
bool fileInTheWay(const FileOperations &ops, const QString &start, const QString &root)
{
    QString current = start;
    // Walks upward one component at a time while the path is longer than root, so root and
    // anything above it are never tested. Example: start "/r/a/b" with root "/r" tests "/r/a/b",
    // then "/r/a".
    while (current.size() > root.size()) {
        if (ops.exists(current) && !ops.isDirectory(current)) {
            return true;
        }
        current = deletingLastPathComponent(current);
    }
    return false;
}

// The folders an install makes on its way to what it writes. Unless kept, they go again when it ends, deepest first
// and each only while empty: a failed install leaves no folder that a scan would list, and a folder that was there
// before it is never removed.
class MadeFolders {
public:
    explicit MadeFolders(FileOperations &ops) : m_ops(ops) {}
    ~MadeFolders()
    {
        // Runs on every exit from the owning scope, whether the install succeeded or not; the
        // result of each removal is ignored.
        for (const QString &folder : std::as_const(m_made)) {
            (void)m_ops.removeEmptyFolder(folder);
        }
    }
    // A copy would run its own destructor over the same list.
    MadeFolders(const MadeFolders &) = delete;
    MadeFolders &operator=(const MadeFolders &) = delete;

    // Creates the folder and every missing one above it, noting which were missing.
    std::expected<void, QString> create(const QString &path)
    {
        QStringList missing;
        // Walks up from path until an existing folder is found, noting each missing one deepest
        // first. The walk stops at the top, where deletingLastPathComponent no longer changes the
        // path. Example: with only "/r" present, creating "/r/a/b" notes "/r/a/b", then "/r/a".
        for (QString folder = path; !m_ops.exists(folder);) {
            missing.append(folder);
            const QString above = deletingLastPathComponent(folder);
            if (above == folder) {
                break;
            }
            folder = above;
        }
        // Noted before createDirectory runs, so folders made before a failure part-way are still
        // removed. Putting the new entries in front removes the folders of a later create before
        // those of an earlier one.
        m_made = missing + m_made;
        return m_ops.createDirectory(path);
    }
    // The install succeeded, or left files in them: they stay.
    void keep() { m_made.clear(); }

private:
    FileOperations &m_ops;
    QStringList m_made; // deepest first
};

} // namespace

namespace {

// Some files were written and others not: the target holds only part of the component, so the result is a failure
// that says how many files made it and why the others did not.
InstallTargetResult partialFailure(const InstallTargetOption &target, int written, int total, const QStringList &errors)
{
    // Example: 3 of 5 files written, with errors a and b, reads "Installed 3 of 5 files; a, b".
    return InstallTargetResult::makeFailure(target,
                                            QStringLiteral("Installed %1 of %2 files; ").arg(written).arg(total) +
                                                errors.join(QStringLiteral(", ")));
}

} // namespace

InstallTargetResult InstallTargetResult::makeSuccess(const InstallTargetOption &target, const QString &installedPath)
{
    return {QUuid::createUuid(), target, true, false, false, installedPath, std::nullopt};
}

InstallTargetResult InstallTargetResult::makeSkipped(const InstallTargetOption &target)
{
    // A skip reports the existing target path as installed, though nothing was written.
    return {QUuid::createUuid(), target, true, true, false, target.targetPath, std::nullopt};
}

InstallTargetResult InstallTargetResult::makeReplaced(const InstallTargetOption &target, const QString &installedPath)
{
    return {QUuid::createUuid(), target, true, false, true, installedPath, std::nullopt};
}

InstallTargetResult InstallTargetResult::makeFailure(const InstallTargetOption &target, const QString &errorMessage)
{
    // A failure carries no installed path; the message is its only detail.
    return {QUuid::createUuid(), target, false, false, false, std::nullopt, errorMessage};
}

int LibraryInstallSummary::successful() const
{
    return int(std::count_if(results.cbegin(), results.cend(), [](const auto &r) { return r.success; }));
}

int LibraryInstallSummary::skipped() const
{
    return int(std::count_if(results.cbegin(), results.cend(), [](const auto &r) { return r.skipped; }));
}

int LibraryInstallSummary::replaced() const
{
    return int(std::count_if(results.cbegin(), results.cend(), [](const auto &r) { return r.replaced; }));
}

int LibraryInstallSummary::failed() const
{
    // Counts every result without success, including disabled targets, vanished projects and
    // partial failures.
    return int(std::count_if(results.cbegin(), results.cend(), [](const auto &r) { return !r.success; }));
}

LibraryItemInstallService::LibraryItemInstallService(FileOperations &fileOps, Trash &trash)
    : m_fileOps(fileOps), m_trash(trash)
{
}

LibraryInstallSummary LibraryItemInstallService::install(const RemoteItemPayload &payload,
                                                         const QList<InstallTargetOption> &targets,
                                                         InstallConflictPolicy policy) const
{
    if (const auto *folder = std::get_if<RemoteFolderPayload>(&payload)) {
        // A folder whose top level holds an entry file is one component, however its subfolders group.
        const QString folderName = lastComponent(folder->sourceURL.path());
        if (CollectionFileGrouper::isCollection(folder->files, folderName)) {
            return installCollection(folder->files, targets, policy);
        }
    }
    // Single files, and folders that are not collections, get exactly one result per target.
    return installStandard(payload, targets, policy);
}

LibraryInstallSummary LibraryItemInstallService::installStandard(const RemoteItemPayload &payload,
                                                                 const QList<InstallTargetOption> &targets,
                                                                 InstallConflictPolicy policy) const
{
    LibraryInstallSummary summary;
    // totalRequested counts every target, enabled or not, and each one gets one result.
    summary.totalRequested = int(targets.size());
    for (const InstallTargetOption &target : targets) {
        // A disabled target is reported as failed, with its reason when it has one, and nothing is
        // written for it.
        if (!target.isEnabled) {
            summary.results.append(InstallTargetResult::makeFailure(
                target, QStringLiteral("Target disabled: ") + target.reason.value_or(QStringLiteral("disabled"))));
            continue;
        }
        summary.results.append(installToSingleTarget(payload, target, policy));
    }
    return summary;
}

InstallTargetResult LibraryItemInstallService::installToSingleTarget(const RemoteItemPayload &payload,
                                                                     const InstallTargetOption &target,
                                                                     InstallConflictPolicy policy) const
{
    // Checks run in this order before anything is written: a project folder that has vanished,
    // then a target whose resolved links leave the root, then a target path outside the root as
    // written.
    if (auto refused = refusedVanishedProject(target)) {
        return *refused;
    }
    if (isSymlinkEscapingRoot(target.targetPath, target.targetRoot)) {
        return InstallTargetResult::makeFailure(target,
                                                QStringLiteral("Target is a symlink that escapes installation root"));
    }
    if (!isContained(target.targetPath, target.targetRoot)) {
        return InstallTargetResult::makeFailure(target, QStringLiteral("Target path outside root after resolution"));
    }
    if (const auto *file = std::get_if<RemoteFilePayload>(&payload)) {
        return installFile(*file, target, policy);
    }
    return installFolder(std::get<RemoteFolderPayload>(payload), target, policy);
}

std::optional<InstallTargetResult>
LibraryItemInstallService::refusedVanishedProject(const InstallTargetOption &target) const
{
    if (!target.targetKind.isProject()) {
        return std::nullopt; // the global folder is made when missing
    }
    // A project target whose root checkProjectFolder rejects fails with that function's message.
    if (auto present = checkProjectFolder(target.targetRoot, m_fileOps); !present) {
        return InstallTargetResult::makeFailure(target, present.error());
    }
    return std::nullopt;
}

bool LibraryItemInstallService::isContained(const QString &path, const QString &root)
{
    return isPathInsideRoot(path, root);
}

bool LibraryItemInstallService::isSymlinkEscapingRoot(const QString &targetPath, const QString &rootPath)
{
    // Both sides go through the same standardizing and resolving, so a root that is itself a link
    // still contains the targets below it.
    const auto target = resolveSymlinks(standardizedPath(targetPath));
    const auto root = resolveSymlinks(standardizedPath(rootPath));
    // Links that loop lead nowhere we could check: treated as escaping.
    return !target || !root || !isPathInsideRoot(*target, *root);
}

bool LibraryItemInstallService::isValidRelativePath(const QString &relativePath)
{
    // Refuses empty and absolute paths, backslashes anywhere, doubled slashes and NUL characters:
    // "a/b.md" passes, while "/a", "a//b" and "a\\b" fail. ".." is not tested here; each caller
    // follows up with a containment check on the joined path.
    return !relativePath.startsWith(QLatin1Char('/')) && !relativePath.startsWith(QLatin1Char('\\')) &&
           !relativePath.isEmpty() && !relativePath.contains(QStringLiteral("//")) &&
           !relativePath.contains(QLatin1Char('\\')) && !relativePath.contains(QChar(u'\0'));
}

QString LibraryItemInstallService::fileDestination(const RemoteFilePayload &payload, const InstallTargetOption &target)
{
    // A target path with an extension is the file's own path; otherwise it is a folder and the
    // payload's last component is added. Example: a target ".../commands" and a payload "x/run.md"
    // give ".../commands/run.md".
    if (!pathExtension(target.targetPath).isEmpty()) {
        return target.targetPath;
    }
    return appended(target.targetPath, lastComponent(payload.relativePath));
}

std::expected<void, QString> LibraryItemInstallService::replaceFileBeside(const QByteArray &content,
                                                                          const QString &destination,
                                                                          const QString &stagingFolder) const
{
    // The new content is written in full under a staging name built with stagingFolder before the
    // existing item is touched; if the write fails, the partial staging file is removed and the
    // existing item stays as it was.
    const QString staged = stagingPathFor(destination, stagingFolder);
    if (auto written = m_fileOps.write(content, staged); !written) {
        (void)m_fileOps.removeItem(staged);
        return std::unexpected(written.error());
    }
    // With replace set, moveStagedIntoPlace sends the existing item to the Trash; only its failure
    // reason is passed on, not the failure kind.
    if (auto placed = moveStagedIntoPlace(staged, destination, true, m_trash, m_fileOps); !placed) {
        return std::unexpected(placed.error().reason);
    }
    return {};
}

std::expected<void, QString> LibraryItemInstallService::writeFileAt(const QByteArray &content, const QString &path,
                                                                    const QString &relativePath) const
{
    // Missing parent folders are made and noted. If the write then fails, they are removed again
    // on return; keep() leaves them once the file exists.
    MadeFolders made(m_fileOps);
    if (auto created = made.create(deletingLastPathComponent(path)); !created) {
        return std::unexpected(QStringLiteral("Failed to create parent for ") + printablePath(relativePath) +
                               QStringLiteral(": ") + created.error());
    }
    if (auto written = m_fileOps.write(content, path); !written) {
        return std::unexpected(QStringLiteral("Failed to write ") + printablePath(relativePath) + QStringLiteral(": ") +
                               written.error());
    }
    made.keep();
    return {};
}

std::expected<int, QString> LibraryItemInstallService::stageFiles(const QList<StagedFile> &files, const QString &staged,
                                                                  QStringList &refused) const
{
    // The staging folder is made first; if that fails, nothing is written and the caller gets the
    // error.
    if (auto created = m_fileOps.createDirectory(staged); !created) {
        return std::unexpected(created.error());
    }
    int written = 0;
    for (const StagedFile &file : files) {
        // A refused path is listed and skipped, and staging goes on with the next file; only a
        // write error stops the whole staging.
        if (!isValidRelativePath(file.relativePath)) {
            refused.append(QStringLiteral("Invalid relative path: ") + printablePath(file.relativePath));
            continue;
        }
        const QString path = appended(staged, file.relativePath);
        if (!isContained(path, staged)) {
            refused.append(QStringLiteral("File escapes target: ") + printablePath(file.relativePath));
            continue;
        }
        if (auto writtenFile = writeFileAt(*file.content, path, file.relativePath); !writtenFile) {
            return std::unexpected(writtenFile.error());
        }
        ++written;
    }
    // The count of written files, which callers compare with zero and with the payload size.
    return written;
}

InstallTargetResult LibraryItemInstallService::installFile(const RemoteFilePayload &payload,
                                                           const InstallTargetOption &target,
                                                           InstallConflictPolicy policy) const
{
    const QString destination = fileDestination(payload, target);
    // Anything already at the destination is either kept, under the skip policy, or replaced
    // through the Trash under any other policy.
    if (m_fileOps.exists(destination)) {
        if (policy == InstallConflictPolicy::skip) {
            return InstallTargetResult::makeSkipped(target);
        }
        // The replace works on the resolved file path, so the target is copied with its targetPath
        // set to the destination.
        InstallTargetOption fileTarget = target;
        fileTarget.targetPath = destination;
        return performAtomicReplaceWithFile(payload, fileTarget);
    }
    const QString pathIsFile = QStringLiteral("Cannot install: path is a file");
    // When the target names a folder but a file sits at that name, the payload cannot go below it.
    if (destination != target.targetPath && m_fileOps.exists(target.targetPath) &&
        !m_fileOps.isDirectory(target.targetPath)) {
        return InstallTargetResult::makeFailure(target, pathIsFile);
    }
    const QString parent = deletingLastPathComponent(destination);
    // Also refused when a folder between the destination's parent and the root is really a file;
    // this is checked before any folder is made.
    if (fileInTheWay(m_fileOps, parent, target.targetRoot)) {
        return InstallTargetResult::makeFailure(target, pathIsFile);
    }
    MadeFolders made(m_fileOps);
    if (auto created = made.create(parent); !created) {
        return InstallTargetResult::makeFailure(target,
                                                QStringLiteral("Failed to create directories: ") + created.error());
    }
    // Put together under a hidden name, then renamed into place: a killed run leaves no half-written component.
    const QString staged = stagingPathFor(destination);
    if (auto written = m_fileOps.write(payload.content, staged); !written) {
        (void)m_fileOps.removeItem(staged);
        return InstallTargetResult::makeFailure(target, QStringLiteral("Failed to write: ") + written.error());
    }
    // After a failed rename, keep() is not reached, so the folders made for this file are removed
    // again.
    if (auto placed = moveStagedIntoPlace(staged, destination, false, m_trash, m_fileOps); !placed) {
        return InstallTargetResult::makeFailure(target, QStringLiteral("Failed to write: ") + placed.error().reason);
    }
    made.keep();
    qCDebug(logger(), "Installed file to: %s", qUtf8Printable(destination));
    return InstallTargetResult::makeSuccess(target, destination);
}

InstallTargetResult LibraryItemInstallService::performAtomicReplaceWithFile(const RemoteFilePayload &payload,
                                                                            const InstallTargetOption &target) const
{
    const QString destination = target.targetPath;
    const QString staged = stagingPathFor(destination);
    // The old file is untouched until the new content is fully written; a failed write removes the
    // staging file and leaves the original in place.
    if (auto written = m_fileOps.write(payload.content, staged); !written) {
        qCCritical(logger(), "Atomic replace temp write failed, original preserved: %s",
                   qUtf8Printable(written.error()));
        (void)m_fileOps.removeItem(staged);
        return InstallTargetResult::makeFailure(target, QStringLiteral("Atomic replace failed: ") + written.error());
    }
    const auto placed = moveStagedIntoPlace(staged, destination, true, m_trash, m_fileOps);
    if (placed) {
        qCDebug(logger(), "Atomic replaced: %s", qUtf8Printable(destination));
        return InstallTargetResult::makeReplaced(target, destination);
    }
    // A Trash failure means the old item was not moved away, so it is still at the destination.
    if (placed.error().failure == PlacementFailure::trash) {
        qCCritical(logger(), "Atomic replace temp write failed, original preserved: %s",
                   qUtf8Printable(placed.error().reason));
        return InstallTargetResult::makeFailure(target,
                                                QStringLiteral("Atomic replace failed: ") + placed.error().reason);
    }
    // Only the final rename failed: the old version is already in the Trash, whole, and the staging is gone.
    qCCritical(logger(), "Atomic replace move failed, previous version kept in the Trash: %s",
               qUtf8Printable(placed.error().reason));
    return InstallTargetResult::makeFailure(target,
                                            QStringLiteral("Atomic replace failed: move to destination failed"));
}

InstallTargetResult LibraryItemInstallService::placeFolder(const RemoteFolderPayload &payload,
                                                           const InstallTargetOption &target, bool replace) const
{
    const QString destination = target.targetPath;
    const QString staged = stagingPathFor(destination);
    // Failure messages begin with "Atomic replace failed: " only when replacing.
    const QString failurePrefix = replace ? QStringLiteral("Atomic replace failed: ") : QString();
    // Used for every failure once the staging folder may exist: it logs when replacing, removes
    // the staging tree and builds the failure result.
    const auto stagingFailed = [&](const QString &reason) {
        if (replace) {
            qCCritical(logger(), "Atomic replace folder temp write failed, original preserved: %s",
                       qUtf8Printable(reason));
        }
        (void)m_fileOps.removeItem(staged);
        return InstallTargetResult::makeFailure(target, failurePrefix + reason);
    };
    MadeFolders made(m_fileOps);
    // Only the destination's parent is made here; the destination itself is created by the final
    // rename.
    if (auto created = made.create(deletingLastPathComponent(destination)); !created) {
        return InstallTargetResult::makeFailure(target, QStringLiteral("Failed to create folder: ") + created.error());
    }
    QList<StagedFile> files;
    for (const RemoteFilePayload &file : payload.files) {
        // Each StagedFile points at the content held in payload, which is used only within this
        // call.
        files.append({file.relativePath, &file.content});
    }
    QStringList refused;
    const auto written = stageFiles(files, staged, refused);
    if (!written) {
        return stagingFailed(written.error());
    }
    if (*written == 0) {
        // Nothing written would put an empty folder where a component belongs.
        return stagingFailed(refused.isEmpty() || replace ? checkSourceHasContent(staged).error() : refused.first());
    }
    const auto placed = moveStagedIntoPlace(staged, destination, replace, m_trash, m_fileOps);
    if (!placed) {
        // A fresh install, or a replace whose Trash step failed, has changed nothing at the
        // destination, so the staging tree is cleaned up and the failure reported.
        if (!replace || placed.error().failure == PlacementFailure::trash) {
            return stagingFailed(placed.error().reason);
        }
        // Only the final rename failed: the old version is already in the Trash, whole, and the staging is gone.
        qCCritical(logger(), "Atomic folder replace move failed, previous version kept in the Trash: %s",
                   qUtf8Printable(placed.error().reason));
        return InstallTargetResult::makeFailure(target, failurePrefix + placed.error().reason);
    }
    // The folder is in place, so the parents made for it stay even when some files were refused.
    made.keep();
    // Files the path rules refused were left out: the component is there, but not whole.
    if (!refused.isEmpty()) {
        qCCritical(logger(), "Folder install had errors: %s", qUtf8Printable(refused.join(QStringLiteral(", "))));
        // The total is the payload's file count, so refused files count as missing.
        return partialFailure(target, *written, int(payload.files.size()), refused);
    }
    if (replace) {
        qCDebug(logger(), "Atomic replaced folder: %s", qUtf8Printable(destination));
        return InstallTargetResult::makeReplaced(target, destination);
    }
    qCDebug(logger(), "Installed folder to: %s", qUtf8Printable(destination));
    return InstallTargetResult::makeSuccess(target, destination);
}

InstallTargetResult LibraryItemInstallService::installFolder(const RemoteFolderPayload &payload,
                                                             const InstallTargetOption &target,
                                                             InstallConflictPolicy policy) const
{
    // A destination with an extension is a single-file target when its category is command or
    // agent, or when its path contains one of these folder names in any case.
    static const std::array<QString, 4> singleFileMarkers = {"/commands", "/command", "/agents", "/agent"};
    const QString destination = target.targetPath;
    const QString lowerDestination = destination.toLower();
    const bool singleFileTarget =
        !pathExtension(destination).isEmpty() &&
        (target.category == ToolCategory::command || target.category == ToolCategory::agent ||
         std::any_of(singleFileMarkers.cbegin(), singleFileMarkers.cend(),
                     [&](const QString &marker) { return lowerDestination.contains(marker); }));
    // An entry file at the payload's top level, as judged by makesFolderOneComponent, makes the
    // folder one component that keeps its own folder.
    const bool hasEntryFile = std::any_of(payload.files.cbegin(), payload.files.cend(), [](const auto &file) {
        return !file.relativePath.contains(QLatin1Char('/')) && makesFolderOneComponent(file.relativePath);
    });
    // The category's name with "s" added; with no category it is just "s".
    const QString categoryFolderName = (target.category ? toString(*target.category) : QString()) + QLatin1Char('s');
    // Parent layout spreads the files into the destination's parent folder. It applies to a
    // single-file target, or to a destination whose last component matches the category folder
    // name when no entry file makes the payload one component.
    const bool parentLayout =
        singleFileTarget || (!hasEntryFile && lastComponent(destination).toLower() == categoryFolderName);

    QStringList errors;
    // Writes one file below folder; false with the reason listed when it cannot.
    const auto writeInto = [&](const RemoteFilePayload &file, const QString &folder, bool mayExist, int &skipped) {
        const QString &relative = file.relativePath;
        if (!isValidRelativePath(relative)) {
            errors.append(QStringLiteral("Invalid relative path: ") + printablePath(relative));
            return false;
        }
        const QString path = appended(folder, relative);
        if (!staysInside(path, folder, target.targetRoot)) {
            errors.append(QStringLiteral("File escapes target: ") + printablePath(relative));
            return false;
        }
        // Under the skip policy an existing path is counted as skipped, not as an error; under any
        // other policy it is replaced through replaceFileBeside, which stages the new file in this
        // folder.
        if (mayExist && m_fileOps.exists(path)) {
            if (policy == InstallConflictPolicy::skip) {
                ++skipped;
                return false;
            }
            // The existing item goes to the Trash once the new file is complete beside it.
            if (auto replaced = replaceFileBeside(file.content, path, folder); !replaced) {
                errors.append(QStringLiteral("Failed to remove existing file ") + printablePath(relative) +
                              QStringLiteral(": ") + replaced.error());
                return false;
            }
            return true;
        }
        if (auto written = writeFileAt(file.content, path, relative); !written) {
            errors.append(written.error());
            return false;
        }
        return true;
    };

    // Parent layout writes each file directly, without a staging folder, so the files appear one
    // by one.
    if (parentLayout) {
        const QString parent = deletingLastPathComponent(destination);
        // The parent must lie inside the root, since the files are written there and not at the
        // destination.
        if (!isContained(parent, target.targetRoot)) {
            return InstallTargetResult::makeFailure(target, QStringLiteral("Target category path escapes root"));
        }
        int written = 0;
        int skipped = 0;
        for (const RemoteFilePayload &file : payload.files) {
            written += writeInto(file, parent, true, skipped) ? 1 : 0;
        }
        // Outcome order: nothing written with errors gives a failure with the first error; nothing
        // written but some skipped gives skipped; some written with errors gives a partial
        // failure; otherwise success.
        if (!errors.isEmpty() && written == 0) {
            return InstallTargetResult::makeFailure(target, errors.first());
        }
        if (skipped > 0 && written == 0) {
            return InstallTargetResult::makeSkipped(target);
        }
        // Some files failed while others were written: the result must not read as a plain success.
        if (!errors.isEmpty()) {
            qCCritical(logger(), "Folder install had errors: %s", qUtf8Printable(errors.join(QStringLiteral(", "))));
            // The total counts only written and failed files, leaving skipped ones out: 2 written,
            // 1 skipped and 1 error reads "Installed 2 of 3 files".
            return partialFailure(target, written, written + int(errors.size()), errors);
        }
        // The reported path is the parent folder the files went into.
        return InstallTargetResult::makeSuccess(target, parent);
    }

    const QString pathIsFile = QStringLiteral("Cannot install folder: path is a file");
    // Folder layout: the whole payload becomes the destination folder, staged and renamed in by
    // placeFolder.
    if (fileInTheWay(m_fileOps, deletingLastPathComponent(destination), target.targetRoot)) {
        return InstallTargetResult::makeFailure(target, pathIsFile);
    }
    // An existing folder is skipped or replaced whole; an existing file blocks the install.
    if (m_fileOps.exists(destination)) {
        if (!m_fileOps.isDirectory(destination)) {
            return InstallTargetResult::makeFailure(target, pathIsFile);
        }
        if (policy == InstallConflictPolicy::skip) {
            return InstallTargetResult::makeSkipped(target);
        }
        return placeFolder(payload, target, true);
    }
    return placeFolder(payload, target, false);
}

LibraryInstallSummary LibraryItemInstallService::installCollection(const QList<RemoteFilePayload> &files,
                                                                   const QList<InstallTargetOption> &targets,
                                                                   InstallConflictPolicy policy) const
{
    // Each group is one child component. Results are per target and group, so two enabled targets
    // and three groups give six results, although totalRequested counts only the groups.
    const QList<QList<RemoteFilePayload>> groups = CollectionFileGrouper::groupByParent(files);
    LibraryInstallSummary summary;
    summary.totalRequested = int(groups.size());
    QList<InstallTargetOption> enabled;
    std::copy_if(targets.cbegin(), targets.cend(), std::back_inserter(enabled),
                 [](const auto &target) { return target.isEnabled; });
    // With no enabled target, one failure is reported against the first target; with no targets at
    // all, the summary is empty.
    if (enabled.isEmpty()) {
        if (!targets.isEmpty()) {
            summary.results.append(
                InstallTargetResult::makeFailure(targets.first(), QStringLiteral("No enabled target available")));
        }
        return summary;
    }
    for (const InstallTargetOption &target : enabled) {
        for (const QList<RemoteFilePayload> &group : groups) {
            // The child folder is named after the group's first path piece and placed beside the
            // target path, not inside it: a target ".../skills/x" and a group "alpha/..." give
            // ".../skills/alpha".
            const QString childName = CollectionFileGrouper::pathParts(group.first().relativePath).first();
            const QString childRoot = appended(deletingLastPathComponent(target.targetPath), childName);
            summary.results.append(installChildGroup(group, childRoot, target, policy));
        }
    }
    return summary;
}

InstallTargetResult LibraryItemInstallService::installChildGroup(const QList<RemoteFilePayload> &group,
                                                                 const QString &childRoot,
                                                                 const InstallTargetOption &target,
                                                                 InstallConflictPolicy policy) const
{
    // Paths inside the child drop the group's leading piece: "alpha/docs/a.md" becomes
    // "docs/a.md".
    const auto relativeInGroup = [](const RemoteFilePayload &file) {
        return CollectionFileGrouper::pathParts(file.relativePath).mid(1).join(QLatin1Char('/'));
    };
    // Checked for each group, so every child of a collection is refused once its project folder
    // has gone.
    if (auto refused = refusedVanishedProject(target)) {
        return *refused;
    }
    const QString failed = QStringLiteral("Collection child install failed");
    const QString categoryFolder = deletingLastPathComponent(childRoot);
    // A new child is put together under a hidden name and renamed into place, so that it is never seen half-written.
    if (!m_fileOps.exists(childRoot)) {
        MadeFolders made(m_fileOps);
        // The child folder must lie inside the root both as written and with links resolved before
        // its category folder is made; every failure on this path carries the same general
        // message.
        if (!isContained(childRoot, target.targetRoot) ||
            !isContainedAfterResolvingLinks(childRoot, target.targetRoot) || !made.create(categoryFolder)) {
            return InstallTargetResult::makeFailure(target, failed);
        }
        QList<StagedFile> files;
        for (const RemoteFilePayload &file : group) {
            files.append({relativeInGroup(file), &file.content});
        }
        const QString staged = stagingPathFor(childRoot);
        QStringList refused;
        const auto written = stageFiles(files, staged, refused);
        // With no file written there is no child, so the staging tree is removed.
        if (!written || *written == 0) {
            (void)m_fileOps.removeItem(staged);
            return InstallTargetResult::makeFailure(target, failed);
        }
        if (!moveStagedIntoPlace(staged, childRoot, false, m_trash, m_fileOps)) {
            return InstallTargetResult::makeFailure(target, failed);
        }
        made.keep();
        if (!refused.isEmpty()) {
            // Refused paths leave a child that is in place but not whole.
            return partialFailure(target, *written, int(group.size()), refused);
        }
        return InstallTargetResult::makeSuccess(target, childRoot);
    }

    // An existing child is merged file by file in place, without a staging folder; replaced files
    // go through the Trash.
    int written = 0;
    int skipped = 0;
    QStringList problems; // files passed over or failed: the child is then not whole
    for (const RemoteFilePayload &file : group) {
        const QString relative = relativeInGroup(file);
        const QString path = appended(childRoot, relative);
        // Each path is tested against the target root, both as written and with links resolved; a
        // failing path is listed and the loop goes on.
        if (!isContained(path, target.targetRoot) || !isContainedAfterResolvingLinks(path, target.targetRoot)) {
            problems.append(QStringLiteral("File escapes target: ") + printablePath(relative));
            continue;
        }
        if (m_fileOps.exists(path)) {
            if (policy == InstallConflictPolicy::skip) {
                ++skipped;
                continue;
            }
            // A folder where the file should go is left alone; an existing file goes to the Trash once the new one
            // is complete beside it.
            if (m_fileOps.isDirectory(path)) {
                problems.append(QStringLiteral("A folder is in the way of ") + printablePath(relative));
            } else if (auto replaced = replaceFileBeside(file.content, path, categoryFolder); !replaced) {
                problems.append(QStringLiteral("Failed to replace ") + printablePath(relative) + QStringLiteral(": ") +
                                replaced.error());
            } else {
                ++written;
            }
            continue;
        }
        if (auto writtenFile = writeFileAt(file.content, path, relative); !writtenFile) {
            problems.append(writtenFile.error());
        } else {
            ++written;
        }
    }
    // Outcome order: some written with problems gives a partial failure; some written without
    // problems gives success even if others were skipped; nothing written but skipped without
    // problems gives skipped; anything else is a failure. Example: 3 files, 2 written and 1
    // skipped, is a success.
    if (written > 0 && !problems.isEmpty()) {
        qCCritical(logger(), "Collection child install had errors: %s",
                   qUtf8Printable(problems.join(QStringLiteral(", "))));
        return partialFailure(target, written, int(group.size()), problems);
    }
    if (written > 0) {
        return InstallTargetResult::makeSuccess(target, childRoot);
    }
    if (skipped > 0 && problems.isEmpty()) {
        return InstallTargetResult::makeSkipped(target);
    }
    return InstallTargetResult::makeFailure(target, failed);
}

} // namespace mivolk

#pragma once

#include "install/remote_item_payload.h"
#include "projects/provider_install_target_resolver.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <expected>
#include <optional>

namespace mivolk {

class FileOperations;
class Trash;

enum class InstallConflictPolicy { skip, replace };

// The outcome for one target (for a collection: one child group in one target).
struct InstallTargetResult {
    QUuid id = QUuid::createUuid();
    InstallTargetOption targetOption;
    bool success = false;
    bool skipped = false;
    bool replaced = false; // an existing destination was replaced
    std::optional<QString> installedPath;
    std::optional<QString> errorMessage; // set only on failed results

    static InstallTargetResult makeSuccess(const InstallTargetOption &target, const QString &installedPath);
    // The installed path is the target path, left as it was.
    static InstallTargetResult makeSkipped(const InstallTargetOption &target);
    static InstallTargetResult makeReplaced(const InstallTargetOption &target, const QString &installedPath);
    static InstallTargetResult makeFailure(const InstallTargetOption &target, const QString &errorMessage);

    bool operator==(const InstallTargetResult &) const = default;
};

struct LibraryInstallSummary {
    QList<InstallTargetResult> results; // in the order produced
    int totalRequested = 0;             // targets handed to a standard install, or child groups of a collection

    // Skipped and replaced results count as successful.
    int successful() const;
    int skipped() const;
    int replaced() const;
    int failed() const;
    bool hasFailures() const { return failed() > 0; }

    bool operator==(const LibraryInstallSummary &) const = default;
};

// Writes a fetched component into the targets the user picked: one result per target, never stopping at a failing
// one. An existing destination that is replaced goes to the Trash, and only once the new content is complete beside
// it; a failed replacement leaves the old component where it was and no staging behind.
class LibraryItemInstallService {
public:
    LibraryItemInstallService(FileOperations &fileOps, Trash &trash);

    LibraryInstallSummary install(const RemoteItemPayload &payload, const QList<InstallTargetOption> &targets,
                                  InstallConflictPolicy policy) const;

    // Path rules of every write, public for the tests that pin them.
    static bool isContained(const QString &path, const QString &root);
    static bool isSymlinkEscapingRoot(const QString &targetPath, const QString &rootPath);
    static bool isValidRelativePath(const QString &relativePath);
    static QString fileDestination(const RemoteFilePayload &payload, const InstallTargetOption &target);

private:
    LibraryInstallSummary installStandard(const RemoteItemPayload &payload, const QList<InstallTargetOption> &targets,
                                          InstallConflictPolicy policy) const;
    // A failure when target is a project whose folder (its targetRoot, as the target resolver makes every project
    // target) is gone now: no install makes it again.
    std::optional<InstallTargetResult> refusedVanishedProject(const InstallTargetOption &target) const;
    InstallTargetResult installToSingleTarget(const RemoteItemPayload &payload, const InstallTargetOption &target,
                                              InstallConflictPolicy policy) const;
    LibraryInstallSummary installCollection(const QList<RemoteFilePayload> &files,
                                            const QList<InstallTargetOption> &targets,
                                            InstallConflictPolicy policy) const;
    InstallTargetResult installChildGroup(const QList<RemoteFilePayload> &group, const QString &childRoot,
                                          const InstallTargetOption &target, InstallConflictPolicy policy) const;
    InstallTargetResult installFile(const RemoteFilePayload &payload, const InstallTargetOption &target,
                                    InstallConflictPolicy policy) const;
    InstallTargetResult installFolder(const RemoteFolderPayload &payload, const InstallTargetOption &target,
                                      InstallConflictPolicy policy) const;
    InstallTargetResult performAtomicReplaceWithFile(const RemoteFilePayload &payload,
                                                     const InstallTargetOption &target) const;
    // Puts the folder together under a hidden name beside its target path, then puts it in place (replace: in the
    // place of the folder there, which goes to the Trash). Files the path rules refuse are left out and reported.
    InstallTargetResult placeFolder(const RemoteFolderPayload &payload, const InstallTargetOption &target,
                                    bool replace) const;

    // Writes content under a hidden name in stagingFolder (on the file system of destination, where the start-up
    // sweep looks), then puts it in the place of what is at destination (which goes to the Trash). On failure
    // destination is as it was and nothing is left behind.
    std::expected<void, QString> replaceFileBeside(const QByteArray &content, const QString &destination,
                                                   const QString &stagingFolder) const;

    // Writes content to path (relativePath as the messages name it), making the folders missing above it; those go
    // again when the write fails.
    std::expected<void, QString> writeFileAt(const QByteArray &content, const QString &path,
                                             const QString &relativePath) const;

    struct StagedFile {
        QString relativePath;
        const QByteArray *content = nullptr;
    };
    // Makes the folder staged and writes the files into it; a file whose path the rules refuse is listed in refused
    // and left out. Answers how many were written, or why one could not be (the caller removes staged).
    std::expected<int, QString> stageFiles(const QList<StagedFile> &files, const QString &staged,
                                           QStringList &refused) const;

    FileOperations &m_fileOps;
    Trash &m_trash;
};

} // namespace mivolk

// One write of Mivolk's, run in a process of its own so that a test can kill it part-way (at a chosen rename, under
// strace) or run several at once. Prints "done" when the write succeeded; anything else is a failure.
//
//   copy <source folder> <project root>             copy a skill into a project, replacing what is there
//   move <global skill folder> <project root>       the library move of a global skill into a project
//   shared-copy <project skill folder> <project root>   copy a skill from one project into another, replacing
//   install-folder <target root> <target path> skip|replace   install a fetched skill folder (SKILL.md, scripts/run.sh)
//   install-file <target root> <target path>        install a fetched agent file under replace
//   add-projects <projects.json> <folder>...        register each folder in the project registry
//   extract <archive> <destination> [<unzip>]       unpack an archive; a refusal's text goes to standard error
//   fetch-extract <archive> <root> [<unzip>]        the same into "extracted" in a fetch's work folder made in root
#include "base/scheduler.h"
#include "install/fetch_work_folder.h"
#include "install/library_item_install_service.h"
#include "install/zip_archive_extractor.h"
#include "platform/qt_trash.h"
#include "projects/component_operation_service.h"
#include "projects/library_move_operation_service.h"
#include "projects/local_file_operations.h"
#include "projects/project_registry_store.h"
#include "projects/provider_target_paths.h"
#include "projects/shared_project_copy_operation.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>

#include <cstdio>
#include <optional>

using namespace mivolk;

namespace {

Project projectAt(const QString &root)
{
    Project project;
    project.id = QUuid::createUuid();
    project.displayName = QFileInfo(root).fileName();
    project.rootPath = project.canonicalPath = root;
    project.createdAt = project.updatedAt = QDateTime::currentDateTimeUtc();
    return project;
}

LibraryManagementSource skillSource(const QString &folder, LibraryManagementSourceKind kind)
{
    LibraryManagementSource source;
    source.id = QUuid::createUuid();
    source.sourcePath = folder;
    source.sourceShape = ComponentSourceShape::folder;
    source.sourceBasename = QFileInfo(folder).fileName();
    source.matchKey = {QStringLiteral("claude"), ToolCategory::skill, source.sourceBasename};
    source.kind = kind;
    return source;
}

RemoteFilePayload fetchedFile(const QString &relativePath, const QByteArray &content)
{
    return {relativePath, content, content.size(), std::nullopt, QUrl(QStringLiteral("https://example.com/x"))};
}

InstallTargetOption target(const QString &root, const QString &path, ToolCategory category)
{
    return {QUuid::createUuid(),
            QStringLiteral("Target"),
            root,
            path,
            true,
            std::nullopt,
            category,
            InstallTargetKind::globalIntake()};
}

bool run(const QStringList &args)
{
    QtTrash trash;
    const QString op = args.value(0);
    if (op == u"copy") {
        const auto result = ComponentOperationService(trash, ProviderTargetPaths::claudeCode())
                                .copyComponent(args.value(1), ToolCategory::skill, projectAt(args.value(2)), true);
        return result && result->success;
    }
    if (op == u"move") {
        const auto result = LibraryMoveOperationService(trash, ProviderTargetPaths())
                                .executeMove({skillSource(args.value(1), LibraryManagementSourceKind::globalIntake),
                                              projectAt(args.value(2))});
        return result.success;
    }
    if (op == u"shared-copy") {
        const LibraryManagementSource source = skillSource(args.value(1), LibraryManagementSourceKind::project);
        const LibraryManagementItem item{QUuid::createUuid(), source.matchKey, {source}};
        const auto result =
            SharedProjectCopyOperation(trash).executeCopy(item, std::nullopt, projectAt(args.value(2)), source, true);
        return result && result->successful;
    }
    if (op == u"install-folder" || op == u"install-file") {
        RemoteItemPayload payload;
        ToolCategory category = ToolCategory::skill;
        if (op == u"install-folder") {
            RemoteFolderPayload folder;
            folder.sourceURL = QUrl(QStringLiteral("https://example.com/") + QFileInfo(args.value(2)).fileName());
            folder.files = {fetchedFile(QStringLiteral("SKILL.md"), "new"),
                            fetchedFile(QStringLiteral("scripts/run.sh"), "new run")};
            folder.fileCount = folder.files.size();
            payload = folder;
        } else {
            payload = fetchedFile(QFileInfo(args.value(2)).fileName(), "new");
            category = ToolCategory::agent;
        }
        const auto policy = op == u"install-file" || args.value(3) == u"replace" ? InstallConflictPolicy::replace
                                                                                 : InstallConflictPolicy::skip;
        const LibraryInstallSummary summary =
            LibraryItemInstallService(LocalFileOperations::shared(), trash)
                .install(payload, {target(args.value(1), args.value(2), category)}, policy);
        return !summary.hasFailures();
    }
    if (op == u"extract" || op == u"fetch-extract") {
        ZipArchiveExtractor extractor;
        if (args.size() > 3) {
            extractor.unzipPath = args.value(3);
        }
        std::optional<FetchWorkFolder> work;
        if (op == u"fetch-extract") {
            auto made = FetchWorkFolder::create(args.value(2));
            if (!made) {
                return false;
            }
            work.emplace(std::move(*made));
        }
        const auto result =
            extractor.extract(args.value(1), work ? work->path() + QStringLiteral("/extracted") : args.value(2));
        if (!result) {
            std::fputs(qPrintable(errorDescription(result.error())), stderr);
        }
        return result.has_value();
    }
    if (op == u"add-projects") {
        const SystemClock clock;
        ProjectRegistryStore store(args.value(1), clock);
        for (const QString &folder : args.mid(2)) {
            if (!store.addProject(folder)) {
                return false;
            }
        }
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!run(app.arguments().mid(1))) {
        std::puts("failed");
        return 1;
    }
    std::puts("done");
    return 0;
}

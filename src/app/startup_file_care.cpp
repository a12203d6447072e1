/*
 * Start-up housekeeping: two sweeps of leftovers from earlier runs, each run on the thread pool
 * and returned as a future, and a kept-aside-file listener that turns each report into a warning
 * toast until an empty listener replaces it.
 */
#include "app/startup_file_care.h"

#include "app/service_container.h"
#include "base/toast_manager.h"
#include "config/json_file.h"
#include "install/fetch_work_folder.h"
#include "projects/project_registry_store.h"
#include "projects/staging_sweep.h"
#include "search/launch_tool_scan_service.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>

namespace mivolk {

QFuture<void> startLeftoverStagingSweep(ServiceContainer &container, const QDateTime &before)
{
    const ServiceContainer::Options &options = container.options();
    // The config source and the target paths are copied into the task. The registry and trash are
    // passed as pointers, so the pool thread reads the container's own objects.
    const DefaultProviderConfigSource configs(options.providersFilePath, options.homeDirectory);
    const ProjectRegistryStore *registry = &container.projectRegistryStore();
    Trash *trash = &container.trash();
    return QtConcurrent::run([configs, registry, trash, before, paths = container.providerTargetPaths()] {
        const QStringList folders = componentWriteFolders(configs.getConfigs(), registry->listProjects(), paths);
        sweepLeftoverStaging(folders, before, *trash);
    });
}

QFuture<void> startLeftoverFetchFolderSweep(const QDateTime &before)
{
    return QtConcurrent::run([before] { sweepLeftoverFetchFolders(FetchWorkFolder::defaultRoot(), before); });
}

void tellKeptAsideFilesWithToasts(ToastManager &toasts, QObject *context)
{
    setKeptAsideListener([&toasts, guard = QPointer<QObject>(context)](const QString &path, const QString &kept) {
        const QString message = QStringLiteral("%1 could not be read and was kept as %2. Mivolk goes on with the "
                                               "defaults.")
                                    .arg(QFileInfo(path).fileName(), kept);
        // The message is built where the listener is called, and the toast is queued to context's
        // thread. The guard is checked again there because context may be gone before the queued
        // call runs.
        if (!guard) {
            return;
        }
        QMetaObject::invokeMethod(
            guard.data(),
            [&toasts, guard, message] {
                if (guard) {
                    toasts.showWarning(message);
                }
            },
            Qt::QueuedConnection);
    });
}

void stopTellingKeptAsideFiles()
{
    setKeptAsideListener({});
}

} // namespace mivolk

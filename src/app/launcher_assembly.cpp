/*
 * Builds the launcher window and wires it to the container's services: an action executor for
 * copying, opening and launching, the search-provider services, the view-model's dependencies, the
 * view with its results section, and a factory for the modal pickers. The executor and the
 * view-model are created with the window as their parent. Most callbacks capture references into
 * the container, so the container must outlive the returned window. The hooks supply the settings,
 * terminate and rescan behaviour.
 */
#include "app/launcher_assembly.h"

#include "app/service_container.h"
#include "base/notification_center.h"
#include "base/toast_manager.h"
#include "config/settings_manager.h"
#include "install/install_flow_coordinator_holder.h"
#include "launcher/launcher_library_operations.h"
#include "launcher/launcher_view_model.h"
#include "platform/accessibility_trust.h"
#include "platform/pasteboard.h"
#include "platform/url_opener.h"
#include "projects/project_worktree_syncer.h"
#include "providers/project_install_status_repository.h"
#include "providers/search_provider_factory.h"
#include "search/action_executor.h"
#include "search/launch_tool_scan_service.h"
#include "search/tools_manager.h"
#include "system/app_search_manager.h"
#include "ui/launcher/launcher_view.h"
#include "ui/launcher/launcher_window.h"
#include "ui/launcher/results/launcher_results_section.h"
#include "ui/library/copy_confirmation_view.h"
#include "ui/library/library_source_picker_view.h"
#include "ui/library/library_views.h"
#include "ui/library/multi_project_picker_view.h"
#include "ui/library/project_copy_picker_view.h"
#include "ui/pickers/install_picker_view.h"
#include "ui/pickers/installed_projects_popup_view.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtWidgets/QApplication>

namespace mivolk {

namespace {

// The previous contents are cleared first, so the pasteboard holds only this text under the plain
// string type.
void copyToClipboard(PasteboardWriting &pasteboard, const QString &text)
{
    pasteboard.clearContents();
    pasteboard.setString(text, PasteboardType::string);
}

} // namespace

// hooks.rescanTools may be empty; the library refresh below checks for that and then only
// refreshes the install status.
std::unique_ptr<LauncherWindow> makeLauncherWindow(ServiceContainer &container, LauncherHooks hooks)
{
    LauncherWindow::Services windowServices{container.notificationCenter(), container.permissionManager(),
                                            container.appFocusObserver(),   container.scheduler(),
                                            &container.toastManager(),      &container.panelWindowHints(),
                                            &container.pasteDelivery()};
    // The window is created first so that the executor and the view-model below can take it as
    // their parent.
    auto window = std::make_unique<LauncherWindow>(windowServices);
    SettingsManager &settings = container.settingsManager();
    PasteboardWriting &pasteboard = container.pasteboard();

    ActionExecutor::Effects effects;
    effects.copyToClipboard = [&pasteboard](const QString &text) { copyToClipboard(pasteboard, text); };
    effects.openUrl = [&container](const QUrl &url) { container.urlOpener().openUrl(url); };
    // The launch's own outcome is not checked, so this always answers a name and never an error:
    // the display name, or the plain name when the display name is empty.
    effects.openApplication = [&container](const Application &app) -> std::expected<QString, QString> {
        container.appSearchManager().launchApp(app);
        return app.displayName.isEmpty() ? app.name : app.displayName;
    };
    // The same executor serves the view-model and the results section, and it is deleted together
    // with the window.
    auto *executor = new ActionExecutor(container.toastManager(), std::move(effects), nullptr, window.get());

    SearchProviderServices providerServices;
    providerServices.providerTargetPaths = &container.providerTargetPaths();
    providerServices.pasteActionFactory = container.pasteActionFactory();
    // The setting is read on each call, so a changed auto-paste choice applies without rebuilding
    // the providers.
    providerServices.autoPasteEnabled = [&settings] { return settings.settings().autoPasteEnabled; };
    providerServices.showSettings = hooks.showSettings;
    providerServices.terminate = hooks.terminate;
    providerServices.installAction = container.installActionFactory();
    providerServices.modelEndpoints = [&settings] { return settings.getModelProviders(); };
    // The text is copied into the queued call, because the pool thread's string may already be
    // gone when the GUI thread runs it.
    providerServices.modelActions.copyToClipboard = [&pasteboard](const QString &text) {
        // Model rows copy from the pool; the clipboard lives on the GUI thread.
        QMetaObject::invokeMethod(
            qApp, [&pasteboard, text] { copyToClipboard(pasteboard, text); }, Qt::QueuedConnection);
    };
    // The trust object is captured by pointer and asked on every call, so trust granted later is
    // seen.
    const AccessibilityTrust *trust = &container.accessibilityTrust();
    providerServices.modelActions.isAccessibilityTrusted = [trust] { return trust->isProcessTrusted(); };
    providerServices.modelActions.toasts = &container.toastManager();
    // Model requests use the container's quit token as their stop signal.
    providerServices.modelActions.clientLimits.stop = container.quitToken();

    LauncherViewModel::Dependencies deps;
    deps.toolsManager = &container.toolsManager();
    deps.scheduler = &container.scheduler();
    deps.notifications = &container.notificationCenter();
    deps.actionExecutor = executor;
    deps.usageTracker = &container.usageTracker();
    // This factory is handed to the view-model, which supplies clearSearch, onClose and the
    // publisher. providerServices is captured by value, so its callbacks stay valid after this
    // function returns; the container itself is held by reference.
    deps.providerFactory = [&container, providerServices](std::function<void()> clearSearch,
                                                          std::function<void()> onClose,
                                                          std::shared_ptr<ResultEventPublisher> publisher) {
        return SearchProviderFactory::defaultProviders(std::move(clearSearch), std::move(onClose),
                                                       container.toolsManager(), std::move(publisher),
                                                       providerServices);
    };
    AppSearchManager &apps = container.appSearchManager();
    // The running apps are asked for live on each call rather than captured once.
    deps.runningApps = [&apps] { return apps.getRunningAppBundleIds(); };
    // The view-model shares the providers' paste factory, install action and auto-paste check, so
    // both sides follow the same setting.
    deps.pasteActionFactory = providerServices.pasteActionFactory;
    deps.installAction = providerServices.installAction;
    deps.autoPasteEnabled = providerServices.autoPasteEnabled;
    // The paste runs after the window has handed the focus back (the window's paste-after-hide).
    deps.makePasteStep = [&container](const std::optional<QString> &pastedMessage) {
        return container.pasteStep(pastedMessage);
    };
    // The shortcut is read from the settings each time, and its key code and modifiers are
    // narrowed to int for the pair.
    deps.projectPickerShortcut = [&settings] {
        const MivolkSettings &values = settings.settings();
        return std::pair<int, int>{int(values.projectPickerShortcutKeyCode),
                                   int(values.projectPickerShortcutModifiers)};
    };
    ProjectWorktreeSyncer &syncer = container.projectWorktreeSyncer();
    deps.syncWorktrees = [&syncer] {
        // Blocking git work: on the pool, its outcome not awaited.
        (void)QtConcurrent::run([&syncer] { (void)syncer.sync(); });
    };
    // Held by a shared pointer so the refresh callback below keeps it alive; the view-model gets
    // only the raw pointer, which stays valid as long as that callback exists.
    auto libraryOperations =
        std::make_shared<LauncherLibraryOperations>(container.trash(), container.providerTargetPaths());
    deps.libraryOperations = libraryOperations.get();
    deps.toasts = &container.toastManager();
    deps.projectRegistry = &container.projectRegistryStore();
    deps.installStatus = &container.projectInstallStatusRepository();
    ProjectInstallStatusRepository &installStatus = container.projectInstallStatusRepository();
    InstallFlowCoordinatorHolder &installFlow = container.installFlowCoordinatorHolder();
    // The coordinator is looked up on each call rather than captured, and it can be null, which is
    // why the install picker case below checks for it.
    deps.installCoordinator = [&installFlow] { return installFlow.coordinator(); };
    // The view-model asks the launch scan service, while the results section below reads the tools
    // scan state; both are queried live.
    deps.isScanning = [&container] { return container.launchToolScan().isScanning(); };
    // The install status is refreshed first, and a rescan follows only when a hook was supplied;
    // libraryOperations is captured only to keep it alive.
    deps.refreshAfterLibraryOperation = [&installStatus, rescan = hooks.rescanTools, libraryOperations] {
        installStatus.refresh();
        if (rescan) {
            rescan();
        }
    };

    // A guarded pointer, so a close that arrives after the window is destroyed does nothing.
    QPointer<LauncherWindow> guardedWindow(window.get());
    // afterHide is passed on to the window's hide, so the caller's follow-up runs only once the
    // window has been hidden.
    auto onClose = [guardedWindow](std::function<void()> afterHide) {
        if (guardedWindow) {
            guardedWindow->hide(true, std::move(afterHide));
        }
    };
    NotificationCenter &notifications = container.notificationCenter();
    // The summary, targets and command are bundled into one object and posted as a notification,
    // so whoever presents the install picker receives them without a direct link to the
    // view-model.
    auto onInstallReady = [&notifications](const InstallPickerSummary &summary,
                                           const QList<InstallTargetOption> &targets, const InstallCommand &command) {
        // Shared and const, so every observer of the notification sees the same data and none can
        // change it.
        auto data = std::make_shared<const InstallReadyData>(summary, targets, command);
        notifications.post(LauncherNotification::shouldPresentInstallPicker,
                           {{LauncherNotification::installDataKey, QVariant::fromValue(data)}});
    };
    // onClose and onInstallReady go to the view-model, which is parented to the window like the
    // executor.
    auto *viewModel = new LauncherViewModel(std::move(deps), onClose, onInstallReady, window.get());

    auto *view = new LauncherView(*viewModel);
    LauncherResultsSection::Services sectionServices;
    sectionServices.resultsLayout = [&settings] { return settings.settings().resultsLayout; };
    sectionServices.actionExecutor = executor;
    ToolsScanState &scanState = container.toolsScanState();
    sectionServices.isScanning = [&scanState] { return scanState.isScanning(); };
    sectionServices.refresh = hooks.rescanTools;
    // An empty homeDirectory option falls back to the user's home directory, and the folder below
    // is built from whichever is chosen.
    const QString home =
        container.options().homeDirectory.isEmpty() ? QDir::homePath() : container.options().homeDirectory;
    // The folder path is computed once here, not on each click.
    sectionServices.openProviderFolder = [&container, folder = home + QStringLiteral("/.claude")] {
        // A missing folder is not an error here: the button then does nothing visible.
        if (QFileInfo(folder).isDir()) {
            container.urlOpener().openUrl(QUrl::fromLocalFile(folder));
        }
    };
    // An unknown bundle id gives an empty icon; otherwise the manager's icon comes back as a
    // variant and is converted to a QIcon.
    sectionServices.appIcon = [&apps](const QString &bundleId) {
        const std::optional<Application> app = apps.getApp(bundleId);
        return app ? apps.getAppIcon(*app).value<QIcon>() : QIcon();
    };
    // The section shares the view-model and the executor with the rest of the launcher.
    auto *section = new LauncherResultsSection(*viewModel, std::move(sectionServices));
    view->setResultsSection(section);
    // The section reads the scan state and the row style when it rebuilds; neither change reaches the view-model.
    QObject::connect(&scanState, &ToolsScanState::isScanningChanged, section, &LauncherResultsSection::rebuild);
    QObject::connect(&settings, &SettingsManager::settingsChanged, section, &LauncherResultsSection::rebuild);

    // Every picker of the launcher's modal layer, hosted in its card; each answers the view-model.
    const ProjectRegistryStore &registry = container.projectRegistryStore();
    // One copy of the library services serves every library picker; its last member is left null.
    const LibraryViewServices libraryServices{registry, settings, container.providerTargetPaths(), nullptr};
    // The factory captures settings, registry, install status and the install flow by reference,
    // so all four must outlive the view. Each case reads the state of the picker that is open and
    // builds its widget under parent.
    view->setPickerFactory(
        [&settings, &registry, &installStatus, &installFlow,
         libraryServices](LauncherViewModel::Picker picker, LauncherViewModel &model, QWidget *parent) -> QWidget * {
            using VM = LauncherViewModel;
            // Every picker's cancel leads to the same view-model call.
            const auto cancel = [&model] { model.cancelActivePicker(); };
            switch (picker) {
            case VM::Picker::projectCopy:
                return makeProjectCopyPicker(
                    model.openPickerState<VM::ProjectCopyPicker>()->item, libraryServices,
                    [&model](const QSet<QUuid> &ids, bool overwrite) { model.confirmProjectCopy(ids, overwrite); },
                    cancel, parent);
            case VM::Picker::copyConfirmation:
                return makeCopyConfirmation(
                    model.openPickerState<VM::CopyConfirmationPicker>()->data.results,
                    [&model] { model.finishCopyConfirmation(); }, parent);
            case VM::Picker::installedProjects:
                return new InstalledProjectsPopupView(
                    model.openPickerState<VM::InstalledProjectsPicker>()->item,
                    {[&model](const Project &project) { model.confirmRemoveFromProject(project); }, cancel}, registry,
                    installStatus, parent);
            case VM::Picker::moveTarget:
                return makeLibraryMoveTargetPicker(
                    model.openPickerState<VM::MoveTargetPicker>()->item, libraryServices,
                    [&model](const QList<Project> &targets) { model.confirmLibraryMove(targets); }, cancel, parent);
            case VM::Picker::copyTarget:
                return makeLibraryCopyTargetPicker(
                    model.openPickerState<VM::CopyTargetPicker>()->item, libraryServices,
                    [&model](const QList<Project> &targets) { model.confirmLibraryCopy(targets); }, cancel, parent);
            case VM::Picker::source:
                return makeLibrarySourcePicker(
                    model.openPickerState<VM::SourcePicker>()->item, libraryServices,
                    [&model](const LibraryManagementSource &source, LibrarySourceAction action) {
                        model.selectLibrarySource(source, action);
                    },
                    cancel, parent);
            case VM::Picker::sourceTarget: {
                // Source and action come from the open state; the braces confine this reference to
                // its own case.
                const VM::SourceTargetPicker &open = *model.openPickerState<VM::SourceTargetPicker>();
                return makeLibrarySourceTargetPicker(
                    open.source, open.action, libraryServices,
                    [&model](const QList<Project> &targets) { model.confirmSourceTargets(targets); }, cancel, parent);
            }
            case VM::Picker::install: {
                auto *pickerView = new InstallPickerView(
                    model.openPickerState<VM::InstallPicker>()->data,
                    {[&model](const InstallPickerResult &result) { model.confirmInstallPicker(result); }, cancel,
                     [&model] { model.reResolveInstallTargets(); }},
                    settings, parent);
                // A re-resolve (an edited name, another target root) answers with a new target list.
                if (InstallFlowCoordinator *coordinator = installFlow.coordinator()) {
                    // The connection is tied to pickerView, so it ends when the picker widget is
                    // destroyed; only the readyToPick state pushes new targets.
                    QObject::connect(coordinator, &InstallFlowCoordinator::stateChanged, pickerView,
                                     [coordinator, pickerView] {
                                         const InstallFlowState &state = coordinator->state();
                                         if (state.state == InstallFlowState::Case::readyToPick) {
                                             pickerView->setTargets(state.targets);
                                         }
                                     });
                }
                return pickerView;
            }
            // none, like any value the switch does not match, builds no widget and answers null.
            case VM::Picker::none:
                break;
            }
            return nullptr;
        });
    // The view is installed only after its results section and picker factory are in place.
    window->setView(view);
    return window;
}

} // namespace mivolk

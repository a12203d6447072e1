/*
 * Holds the application's services as lazily built singletons. Each accessor builds its service on
 * first call under one recursive mutex, building what it needs through other accessors, and
 * returns that same instance afterwards. Options can inject a scheduler, click monitor and toast
 * presenter, and redirect the data files, home folder and unzip path. The start-up services made
 * in the constructor call back into the container, so the destructor clears them before Slots
 * releases the core services in reverse declaration order.
 */
#include "app/service_container.h"

#include "app/onboarding_window_assembly.h"
#include "app/settings_window_assembly.h"
#include "base/app_constants.h"
#include "base/app_logger.h"
#include "base/notification_center.h"
#include "base/scheduler.h"
#include "base/toast_manager.h"
#include "config/provider_config_store.h"
#include "install/install_flow_actions.h"
#include "install/install_flow_coordinator_holder.h"
#include "install/install_flow_stages.h"
#include "platform/linux/dbus_file_revealer.h"
#include "platform/linux/desktop_url_opener.h"
#include "platform/linux/eds_event_store.h"
#include "platform/linux/gio_installed_app_catalog.h"
#include "platform/linux/libsecret_secret_store.h"
#include "platform/linux/qt_clipboard_pasteboard.h"
#include "platform/linux/x11_accessibility_trust.h"
#include "platform/linux/x11_clipboard_readiness.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_front_application_tracker.h"
#include "platform/linux/x11_global_click_monitor.h"
#include "platform/linux/x11_hotkey_backend.h"
#include "platform/linux/x11_panel_window_hints.h"
#include "platform/linux/x11_running_app_monitor.h"
#include "platform/linux/x11_window_mover.h"
#include "platform/linux/xdg_autostart_login_item.h"
#include "platform/linux/xtest_key_stroke_sender.h"
#include "platform/memory_secret_store.h"
#include "platform/qt_trash.h"
#include "projects/project_registry_store.h"
#include "projects/project_worktree_syncer.h"
#include "projects/provider_target_paths.h"
#include "providers/project_install_status_repository.h"
#include "search/launch_tool_scan_service.h"
#include "search/tools_manager.h"
#include "search/usage_tracker.h"
#include "search/valid_project_scan.h"
#include "system/accessibility_permission_checker.h"
#include "system/app_focus_observer.h"
#include "system/app_hotkey_manager.h"
#include "system/app_search_manager.h"
#include "system/calendar_manager.h"
#include "system/emoji_manager.h"
#include "system/hotkey_registry.h"
#include "system/open_failure_reporter.h"
#include "system/paste_simulator.h"
#include "system/permission_manager.h"
#include "system/quick_link_hotkey_manager.h"
#include "system/toast_notifier.h"
#include "system/window_hotkey_manager.h"
#include "system/window_manager.h"
#include "ui/shell/toast_window.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>

namespace mivolk {

struct ServiceContainer::Slots {
    // Declared in order of dependence: members are released in reverse, users before what they use.
    QObject context; // queued hot-key actions run on its thread, and stop with it
    std::unique_ptr<SystemClock> clock;
    std::unique_ptr<QtScheduler> scheduler;
    std::unique_ptr<NotificationCenter> notificationCenter;
    std::unique_ptr<SecretStore> secretStore;
    std::unique_ptr<SettingsManager> settingsManager;
    std::unique_ptr<X11HotkeyBackend> hotkeyBackend;
    std::unique_ptr<HotkeyRegistry> hotkeyRegistry;
    std::unique_ptr<X11FrontApplicationTracker> frontApplicationTracker;
    std::unique_ptr<X11GlobalClickMonitor> globalClickMonitor;
    std::unique_ptr<AppFocusObserver> appFocusObserver;
    std::unique_ptr<X11AccessibilityTrust> accessibilityTrust;
    std::unique_ptr<X11ClipboardReadiness> clipboardReadiness;
    std::shared_ptr<QtClipboardPasteboard> pasteboard; // shared with the paste actions
    std::unique_ptr<XTestKeyStrokeSender> keyStrokeSender;
    std::unique_ptr<DefaultPasteSimulator> pasteSimulator;
    std::unique_ptr<X11PanelWindowHints> panelWindowHints;
    std::unique_ptr<ToastWindowPresenter> toastPresenter;
    std::unique_ptr<ToastManager> toastManager;
    std::unique_ptr<PermissionManager> permissionManager;
    std::shared_ptr<DefaultToastNotifier> toastNotifier; // shared with the paste actions
    std::unique_ptr<PasteDelivery> pasteDelivery;
    std::unique_ptr<ProviderTargetPaths> providerTargetPaths;
    std::unique_ptr<ProviderConfigStore> providerConfigStore;
    std::unique_ptr<ProjectRegistryStore> projectRegistryStore;
    std::unique_ptr<ProjectWorktreeSyncer> projectWorktreeSyncer;
    std::unique_ptr<QtTrash> trash;
    std::unique_ptr<UsageTracker> usageTracker;
    std::unique_ptr<ToolsManager> toolsManager;
    std::unique_ptr<ToolsScanState> toolsScanState;
    std::unique_ptr<LaunchToolScanService> launchToolScan;
    std::unique_ptr<ProjectInstallStatusRepository> projectInstallStatusRepository;
    std::unique_ptr<X11WindowMover> windowMover;
    std::unique_ptr<WindowManager> windowManager;
    std::unique_ptr<DesktopUrlOpener> desktopUrlOpener;
    std::unique_ptr<DBusFileRevealer> desktopFileRevealer;
    std::unique_ptr<OpenFailureReporter> openFailureReporter; // the opener and revealer the application uses
    std::unique_ptr<XdgAutostartLoginItem> loginItem;
    std::unique_ptr<GioInstalledAppCatalog> appCatalog;
    // The catalog, icon provider and running-app monitor are filled only by appSearchManager, and
    // are declared ahead of it so they outlive the manager that borrows them.
    std::unique_ptr<QtAppIconProvider> appIcons;
    std::unique_ptr<X11RunningAppMonitor> runningApps;
    std::unique_ptr<AppSearchManager> appSearchManager;
    std::unique_ptr<EdsEventStore> eventStore;
    std::unique_ptr<CalendarManager> calendarManager;
    std::unique_ptr<InstallFlowCoordinatorHolder> installFlowCoordinatorHolder;
};

namespace {

// Start-up's emoji step: owns the manager that publishes the table.
class EmojiLoaderService final : public EmojiLoader {
public:
    // The manager is a member, so it is built with this loader in the constructor, before any
    // service of the container exists.
    void loadEmojis() override { m_manager.loadEmojis(); }

private:
    EmojiManager m_manager;
};

// Keeps the application hot keys for the life of the process.
class AppHotkeyService final : public StartupService {
public:
    explicit AppHotkeyService(std::unique_ptr<AppHotkeyManager> manager) : m_manager(std::move(manager)) {}
    // Hands back whatever list the manager's setup returns, each time start-up asks for a reload.
    QStringList reloadHotkeys() override { return m_manager->setupHotkeys(); }

private:
    std::unique_ptr<AppHotkeyManager> m_manager;
};

} // namespace

ServiceContainer::ServiceContainer() : ServiceContainer(Options{}) {}

namespace {

// Start-up and every show of the launcher start the scan through this slot.
class LaunchToolScanStartup final : public BackgroundToolScan {
public:
    explicit LaunchToolScanStartup(ServiceContainer &container) : m_container(container) {}
    // launchToolScan() is resolved at each call, not at construction, so the scan service and
    // everything it needs are built only when a scan is first asked for.
    bool startBackgroundScan() override { return m_container.launchToolScan().startBackgroundScan(); }

private:
    ServiceContainer &m_container;
};

// Start-up hands the loaded provider list to the install flow's holder.
class InstallFlowStartup final : public InstallFlowHolder {
public:
    explicit InstallFlowStartup(ServiceContainer &container) : m_container(container) {}
    void initialize(const QList<ProviderConfig> &providerConfigs) override
    {
        // As with the scan, the holder is built on the first initialize, not when start-up makes
        // this object.
        m_container.installFlowCoordinatorHolder().initialize(providerConfigs);
    }

private:
    ServiceContainer &m_container;
};

// A service that start-up makes and keeps for the life of the process.
template <typename Service>
class HeldService final : public StartupService {
public:
    // Forwards its arguments to the Service's constructor, so the service is built in place inside
    // this object and never moved.
    template <typename... Args>
    explicit HeldService(Args &&...args) : m_service(std::forward<Args>(args)...)
    {
    }

    QStringList reloadHotkeys() override
    {
        // The requires-expression picks at compile time: a Service with its own reloadHotkeys
        // reports through it, any other reports an empty list.
        if constexpr (requires(Service & service) { service.reloadHotkeys(); }) {
            return m_service.reloadHotkeys();
        } else {
            return {};
        }
    }

private:
    Service m_service;
};

} // namespace

// Only start-up hooks are set here: no core service is built, because each factory below resolves
// the container only when start-up calls it.
ServiceContainer::ServiceContainer(Options options) : m_options(std::move(options)), m_slots(std::make_unique<Slots>())
{
    m_startupServices.toolScan = std::make_unique<LaunchToolScanStartup>(*this);
    m_startupServices.installFlow = std::make_unique<InstallFlowStartup>(*this);
    m_startupServices.makeWindowHotkeyManager = [this]() -> std::unique_ptr<StartupService> {
        // The window manager is resolved when the hot-key manager is made; the position callback
        // keeps that pointer, not the container.
        WindowManager *windowManager = &this->windowManager();
        return std::make_unique<HeldService<WindowHotkeyManager>>(
            hotkeyRegistry(), settingsManager(),
            [windowManager](WindowPosition position) { windowManager->applyWindowPosition(position); });
    };
    m_startupServices.makeQuickLinkHotkeyManager = [this]() -> std::unique_ptr<StartupService> {
        return std::make_unique<HeldService<QuickLinkHotkeyManager>>(hotkeyRegistry(), settingsManager(), urlOpener());
    };
    m_startupServices.emojiLoader = std::make_unique<EmojiLoaderService>();
    m_startupServices.makeSettingsWindow = [this](SettingsWindowRequests requests) {
        return makeSettingsWindowHost(*this, std::move(requests));
    };
    m_startupServices.makeOnboardingWindow = [this](std::function<void()> onComplete, std::function<void()> onClosed) {
        return makeOnboardingWindowHost(*this, std::move(onComplete), std::move(onClosed));
    };
    m_startupServices.makeAppHotkeyManager = [this]() -> std::unique_ptr<StartupService> {
        // Each launch through an application hot key is recorded as an application use in the
        // usage tracker, which is the same tracker appSearchManager reads its usage scores from.
        return std::make_unique<AppHotkeyService>(std::make_unique<AppHotkeyManager>(
            hotkeyRegistry(), settingsManager(), appSearchManager(), toastManager(),
            [this](const QString &bundleId) { usageTracker().recordUsage(bundleId, UsageType::application); }));
    };
}

ServiceContainer::~ServiceContainer()
{
    // The start-up services may use the core services: they go first.
    m_startupServices = StartupServices{};
}

ServiceContainer &ServiceContainer::shared()
{
    // The static's initialization runs once even with concurrent first calls; since nothing
    // deletes it, the destructor never runs for the shared instance and its services are not torn
    // down at exit.
    static ServiceContainer *container = new ServiceContainer(); // lives until the process ends
    return *container;
}

namespace {

// Makes a slot's service on first use, under the container's lock.
template <typename Slot, typename Make>
auto &lazily(std::recursive_mutex &mutex, Slot &slot, Make &&make)
{
    // The mutex is recursive because a make function usually calls other accessors, which lock it
    // again on the same thread; a plain mutex would deadlock there.
    std::lock_guard lock(mutex);
    // A make that throws leaves the slot empty, so the next call tries to build the service again.
    if (!slot) {
        slot = make();
    }
    // The reference points into the slot's object, which stays in place as long as the slot is not
    // reset.
    return *slot;
}

} // namespace

const Clock &ServiceContainer::clock()
{
    return lazily(m_mutex, m_slots->clock, [] { return std::make_unique<SystemClock>(); });
}

Scheduler &ServiceContainer::scheduler()
{
    // An injected scheduler wins and is not owned; the scheduler slot then stays empty.
    if (m_options.scheduler != nullptr) {
        return *m_options.scheduler;
    }
    return lazily(m_mutex, m_slots->scheduler, [] { return std::make_unique<QtScheduler>(); });
}

NotificationCenter &ServiceContainer::notificationCenter()
{
    return lazily(m_mutex, m_slots->notificationCenter, [] { return std::make_unique<NotificationCenter>(); });
}

SecretStore &ServiceContainer::secretStore()
{
    return lazily(m_mutex, m_slots->secretStore, [this]() -> std::unique_ptr<SecretStore> {
        // The choice between the system keyring and an in-memory store is made once, on first
        // call; the keyring store gets a token from m_endWaitingCalls, so calls waiting on the
        // keyring can be ended.
        if (m_options.useSystemSecretStore) {
            return std::make_unique<LibsecretSecretStore>(m_endWaitingCalls.get_token());
        }
        return std::make_unique<MemorySecretStore>();
    });
}

SettingsManager &ServiceContainer::settingsManager()
{
    return lazily(m_mutex, m_slots->settingsManager, [this] {
        // Building the settings builds the secret store and the clock first, under the lock
        // already held.
        return std::make_unique<SettingsManager>(m_options.settingsLocations, secretStore(), clock());
    });
}

HotkeyBackend &ServiceContainer::hotkeyBackend()
{
    return lazily(m_mutex, m_slots->hotkeyBackend, [] { return std::make_unique<X11HotkeyBackend>(); });
}

HotkeyRegistry &ServiceContainer::hotkeyRegistry()
{
    // The context object is the first member of Slots, so it is destroyed after every service, the
    // registry included.
    return lazily(m_mutex, m_slots->hotkeyRegistry,
                  [this] { return std::make_unique<HotkeyRegistry>(hotkeyBackend(), &m_slots->context); });
}

FrontApplicationTracker &ServiceContainer::frontApplicationTracker()
{
    return lazily(m_mutex, m_slots->frontApplicationTracker,
                  [] { return std::make_unique<X11FrontApplicationTracker>(); });
}

GlobalClickMonitor &ServiceContainer::globalClickMonitor()
{
    // An injected monitor is used and not owned, and the X11 monitor is then never built.
    if (m_options.globalClickMonitor != nullptr) {
        return *m_options.globalClickMonitor;
    }
    return lazily(m_mutex, m_slots->globalClickMonitor, [] { return std::make_unique<X11GlobalClickMonitor>(); });
}

AccessibilityTrust &ServiceContainer::accessibilityTrust()
{
    return lazily(m_mutex, m_slots->accessibilityTrust, [] { return std::make_unique<X11AccessibilityTrust>(); });
}

PermissionManager &ServiceContainer::permissionManager()
{
    return lazily(m_mutex, m_slots->permissionManager, [this] {
        // Permission checks are given this process's id and the shared toast manager.
        return std::make_unique<PermissionManager>(frontApplicationTracker(), accessibilityTrust(),
                                                   QCoreApplication::applicationPid(), &toastManager());
    });
}

AppFocusObserver &ServiceContainer::appFocusObserver()
{
    return lazily(m_mutex, m_slots->appFocusObserver,
                  [this] { return std::make_unique<AppFocusObserver>(frontApplicationTracker(), scheduler()); });
}

ClipboardReadiness &ServiceContainer::clipboardReadiness()
{
    return lazily(m_mutex, m_slots->clipboardReadiness, [] { return std::make_unique<X11ClipboardReadiness>(); });
}

PasteboardWriting &ServiceContainer::pasteboard()
{
    // The readiness watches from before the clipboard is first taken.
    clipboardReadiness();
    // Made shared because pasteActionFactory hands copies of this pointer to the paste actions.
    return lazily(m_mutex, m_slots->pasteboard, [] { return std::make_shared<QtClipboardPasteboard>(); });
}

KeyStrokeSender &ServiceContainer::keyStrokeSender()
{
    return lazily(m_mutex, m_slots->keyStrokeSender, [] { return std::make_unique<XTestKeyStrokeSender>(); });
}

PasteSimulating &ServiceContainer::pasteSimulator()
{
    return lazily(m_mutex, m_slots->pasteSimulator,
                  [this] { return std::make_unique<DefaultPasteSimulator>(keyStrokeSender()); });
}

ToastNotifying &ServiceContainer::toastNotifier()
{
    // The toast manager is resolved before the lock and captured by reference for the make below;
    // the notifier is shared for the same reason as the pasteboard.
    ToastManager &toasts = toastManager();
    return lazily(m_mutex, m_slots->toastNotifier,
                  [&toasts] { return std::make_shared<DefaultToastNotifier>(toasts); });
}

PasteDelivery &ServiceContainer::pasteDelivery()
{
    // Calling pasteboard() first builds the clipboard readiness and the pasteboard in the order
    // pasteboard() keeps, before delivery is made.
    pasteboard();
    return lazily(m_mutex, m_slots->pasteDelivery, [this] {
        return std::make_unique<PasteDelivery>(pasteSimulator(), clipboardReadiness(), frontApplicationTracker(),
                                               toastNotifier(), scheduler());
    });
}

std::function<void()> ServiceContainer::pasteStep(std::optional<QString> pastedMessage)
{
    // The step binds the delivery now, building it if needed, and owns its copy of the message; it
    // may run only while the container lives.
    return [&delivery = pasteDelivery(), pastedMessage = std::move(pastedMessage)] {
        delivery.pasteIntoFront(pastedMessage);
    };
}

PasteActionFactory ServiceContainer::pasteActionFactory()
{
    // These two calls fill the shared slots read directly below; without them the defaults would
    // receive empty pointers.
    pasteboard();
    toastNotifier();
    PasteActionDefaults defaults;
    // The defaults hold shared_ptr copies, so the paste actions keep the pasteboard and notifier
    // alive on their own.
    defaults.pasteboard = m_slots->pasteboard;
    defaults.toastNotifier = m_slots->toastNotifier;
    // Every call makes a fresh checker over the one trust service, captured by reference.
    defaults.makePermissionChecker = [&trust = accessibilityTrust()] {
        return std::make_shared<DefaultAccessibilityPermissionChecker>(trust);
    };
    return makePasteActionFactory(std::move(defaults));
}

PanelWindowHints &ServiceContainer::panelWindowHints()
{
    return lazily(m_mutex, m_slots->panelWindowHints, [] { return std::make_unique<X11PanelWindowHints>(); });
}

ToastWindowPresenter &ServiceContainer::toastPresenter()
{
    return lazily(m_mutex, m_slots->toastPresenter,
                  [this] { return std::make_unique<ToastWindowPresenter>(scheduler()); });
}

ToastManager &ServiceContainer::toastManager()
{
    return lazily(m_mutex, m_slots->toastManager, [this] {
        // An injected presenter takes the place of the toast window, which is then never built.
        ToastPresenter &presenter = m_options.toastPresenter ? *m_options.toastPresenter : toastPresenter();
        return std::make_unique<ToastManager>(scheduler(), presenter);
    });
}

const ProviderTargetPaths &ServiceContainer::providerTargetPaths()
{
    return lazily(m_mutex, m_slots->providerTargetPaths, [this] {
        // The path rules run on worker threads: they read the settings' guarded copy of the root name.
        SettingsManager *settings = &settingsManager();
        return std::make_unique<ProviderTargetPaths>([settings] { return settings->threadSafeAntigravityRootName(); });
    });
}

ProviderConfigStore &ServiceContainer::providerConfigStore()
{
    return lazily(m_mutex, m_slots->providerConfigStore, [this] {
        // An empty option means the store's standard file; likewise an empty home option means the
        // user's home folder.
        const QString file = m_options.providersFilePath.isEmpty() ? ProviderConfigStore::standardFilePath()
                                                                   : m_options.providersFilePath;
        const QString home = m_options.homeDirectory.isEmpty() ? QDir::homePath() : m_options.homeDirectory;
        return std::make_unique<ProviderConfigStore>(file, clock(), home);
    });
}

ProjectRegistryStore &ServiceContainer::projectRegistryStore()
{
    return lazily(m_mutex, m_slots->projectRegistryStore, [this] {
        const QString file = m_options.projectsFilePath.isEmpty() ? ProjectRegistryStore::defaultProjectsFilePath()
                                                                  : m_options.projectsFilePath;
        // An empty option selects the registry's default projects file.
        return std::make_unique<ProjectRegistryStore>(file, clock());
    });
}

ProjectWorktreeSyncer &ServiceContainer::projectWorktreeSyncer()
{
    // Built on the one registry store, so that its saves and the user's edits share one lock; the quit ends its git.
    return lazily(m_mutex, m_slots->projectWorktreeSyncer, [this] {
        return std::make_unique<ProjectWorktreeSyncer>(projectRegistryStore(), nullptr, quitToken());
    });
}

Trash &ServiceContainer::trash()
{
    return lazily(m_mutex, m_slots->trash, [] { return std::make_unique<QtTrash>(); });
}

WindowMover &ServiceContainer::windowMover()
{
    return lazily(m_mutex, m_slots->windowMover, [] { return std::make_unique<X11WindowMover>(); });
}

WindowManager &ServiceContainer::windowManager()
{
    return lazily(m_mutex, m_slots->windowManager,
                  [this] { return std::make_unique<WindowManager>(windowMover(), permissionManager()); });
}

OpenFailureReporter &ServiceContainer::openFailureReporter()
{
    return lazily(m_mutex, m_slots->openFailureReporter, [this] {
        // The revealer opens a file's folder through the desktop's own opener: one failed reveal, one toast.
        DesktopUrlOpener &opener =
            lazily(m_mutex, m_slots->desktopUrlOpener, [] { return std::make_unique<DesktopUrlOpener>(); });
        // The opener and revealer have no accessors of their own: both are built here, under the
        // lock already held, and live in their own slots.
        DBusFileRevealer &revealer = lazily(m_mutex, m_slots->desktopFileRevealer,
                                            [&opener] { return std::make_unique<DBusFileRevealer>(opener); });
        return std::make_unique<OpenFailureReporter>(opener, revealer, toastManager());
    });
}

UrlOpener &ServiceContainer::urlOpener()
{
    // urlOpener and fileRevealer both return the reporter, so opens and reveals made through these
    // accessors go through its failure toasts.
    return openFailureReporter();
}

FileRevealer &ServiceContainer::fileRevealer()
{
    return openFailureReporter();
}

LoginItem &ServiceContainer::loginItem()
{
    return lazily(m_mutex, m_slots->loginItem, [] {
        // The autostart entry points at the running executable's path.
        return std::make_unique<XdgAutostartLoginItem>(XdgAutostartLoginItem::standardAutostartFolder(),
                                                       QCoreApplication::applicationFilePath());
    });
}

AppSearchManager &ServiceContainer::appSearchManager()
{
    // These three objects are built only once, inside this make, and the manager borrows them from
    // the slots; usage scores are fetched through the tracker each time the manager calls the
    // function.
    return lazily(m_mutex, m_slots->appSearchManager, [this] {
        m_slots->appCatalog = std::make_unique<GioInstalledAppCatalog>();
        m_slots->appIcons = std::make_unique<QtAppIconProvider>();
        m_slots->runningApps = std::make_unique<X11RunningAppMonitor>();
        AppSearchManager::Dependencies deps{*m_slots->appCatalog,
                                            scheduler(),
                                            m_slots->appIcons.get(),
                                            m_slots->runningApps.get(),
                                            [this] { return usageTracker().getAllUsageScores(); },
                                            AppConstants::bundleIdentifier()};
        return std::make_unique<AppSearchManager>(std::move(deps));
    });
}

EventStore &ServiceContainer::eventStore()
{
    // Where Evolution Data Server is not installed the store answers that there is no calendar access.
    return lazily(m_mutex, m_slots->eventStore, [] { return std::make_unique<EdsEventStore>(); });
}

CalendarManager &ServiceContainer::calendarManager()
{
    return lazily(m_mutex, m_slots->calendarManager,
                  [this] { return std::make_unique<CalendarManager>(eventStore(), clock()); });
}

QString ServiceContainer::hotkeysUnavailableReason() const
{
    return x11UnavailableReason();
}

UsageTracker &ServiceContainer::usageTracker()
{
    return lazily(m_mutex, m_slots->usageTracker, [this] {
        // The tracker keeps its data under the application's data folder and is built on first
        // use, not at start-up.
        return std::make_unique<UsageTracker>(AppConstants::appDataDirectory(), clock(), scheduler());
    });
}

void ServiceContainer::flushUsageData()
{
    // Flushes only a tracker that already exists, so this quit path never builds one just to flush
    // it.
    std::lock_guard lock(m_mutex);
    if (m_slots->usageTracker) {
        m_slots->usageTracker->flush();
    }
}

void ServiceContainer::tellSecretsLostWithQuit()
{
    // Like flushUsageData, this reaches the settings only when they were built; otherwise there is
    // nothing to tell.
    std::lock_guard lock(m_mutex);
    if (m_slots->settingsManager) {
        m_slots->settingsManager->tellSecretsLostWithQuit();
    }
}

ToolsManager &ServiceContainer::toolsManager()
{
    return lazily(m_mutex, m_slots->toolsManager, [] { return std::make_unique<ToolsManager>(); });
}

ToolsScanState &ServiceContainer::toolsScanState()
{
    return lazily(m_mutex, m_slots->toolsScanState, [] { return std::make_unique<ToolsScanState>(); });
}

LaunchToolScanService &ServiceContainer::launchToolScan()
{
    return lazily(m_mutex, m_slots->launchToolScan, [this] {
        LaunchToolScanService::Dependencies deps;
        deps.scanner = ToolScanner::makeDefault();
        // The config source is shared and reads providers through the one store that the Providers
        // tab also writes.
        deps.configSource = std::make_shared<StoreProviderConfigSource>(providerConfigStore(), m_options.homeDirectory);
        deps.toolsManager = &toolsManager();
        const ProjectRegistryStore *registry = &projectRegistryStore();
        // The lambda copies the target paths and keeps the registry pointer, so each scan reads
        // the registry as it is at that moment.
        deps.projectScan = [registry, paths = providerTargetPaths()] {
            return scanAllValidProjects(*registry, MultiProviderProjectScanner(paths));
        };
        deps.notificationCenter = &notificationCenter();
        deps.log = [](const QString &message) {
            qCInfo(AppLogger::logger(QStringLiteral("LaunchToolScanService"))).noquote() << message;
        };
        // The scan ends on its own thread; the state the launcher draws from changes on the GUI thread.
        ToolsScanState *state = &toolsScanState();
        deps.onScanStateChanged = [state](bool scanning) {
            // With the state as its context object, the call runs the update on the state's
            // thread, queued when the scan's thread is another one.
            QMetaObject::invokeMethod(state, [state, scanning] { state->setIsScanning(scanning); });
        };
        return std::make_unique<LaunchToolScanService>(std::move(deps));
    });
}

ProjectInstallStatusRepository &ServiceContainer::projectInstallStatusRepository()
{
    return lazily(m_mutex, m_slots->projectInstallStatusRepository, [this] {
        return std::make_unique<ProjectInstallStatusRepository>(projectRegistryStore(),
                                                                MultiProviderProjectScanner(providerTargetPaths()));
    });
}

InstallFlowCoordinatorHolder &ServiceContainer::installFlowCoordinatorHolder()
{
    return lazily(m_mutex, m_slots->installFlowCoordinatorHolder, [this] {
        InstallFlowServices services;
        // Hosts come from the install network option only when that option is set; otherwise the
        // services keep their own.
        if (m_options.installNetwork) {
            services.hosts = m_options.installNetwork->hosts;
        }
        // Made once: the coordinator keeps the provider list it was made with, and reads projects at every install.
        InstallNetworkSettings network = m_options.installNetwork.value_or(InstallNetworkSettings{});
        SettingsManager *settings = &settingsManager();
        // The token is read through the settings' guarded copy each time the client calls this, so
        // a token changed later is still seen.
        network.accessToken = [settings] { return settings->threadSafeGithubAccessToken(); };
        network.stop = quitToken();
        services.networkClient = std::make_shared<InstallNetworkClient>(std::move(network));
        // An empty unzip option leaves the extractor's own default path.
        if (!m_options.unzipPath.isEmpty()) {
            services.extractor.unzipPath = m_options.unzipPath;
        }
        services.extractor.stop = quitToken();
        services.trash = &trash();
        services.registry = &projectRegistryStore();
        services.paths = providerTargetPaths();
        ProjectInstallStatusRepository *status = &projectInstallStatusRepository();
        services.refreshInstallStatus = [status] { status->refresh(); };
        // The factory captures services by value, so each coordinator it makes depends on nothing
        // in this frame.
        return std::make_unique<InstallFlowCoordinatorHolder>([services](const QList<ProviderConfig> &configs) {
            return InstallFlowCoordinator::create(configs, services);
        });
    });
}

InstallActionFactory ServiceContainer::installActionFactory()
{
    // Every action factory made here shares the one holder, the scheduler and the quit token.
    return installFlowActionFactory(installFlowCoordinatorHolder(), scheduler(), quitToken());
}

} // namespace mivolk

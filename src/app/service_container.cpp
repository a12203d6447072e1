#include "app/service_container.h"

#include "base/app_constants.h"
#include "base/notification_center.h"
#include "base/scheduler.h"
#include "base/toast_manager.h"
#include "launcher/active_application_memory.h"
#include "launcher/focus_waiter.h"
#include "platform/linux/gio_installed_app_catalog.h"
#include "platform/linux/libsecret_secret_store.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_front_application_tracker.h"
#include "platform/linux/x11_global_click_monitor.h"
#include "platform/linux/x11_hotkey_backend.h"
#include "platform/linux/x11_panel_window_hints.h"
#include "platform/linux/x11_running_app_monitor.h"
#include "platform/memory_secret_store.h"
#include "platform/qt_trash.h"
#include "projects/project_registry_store.h"
#include "projects/project_worktree_syncer.h"
#include "projects/provider_target_paths.h"
#include "system/app_hotkey_manager.h"
#include "system/app_search_manager.h"
#include "system/emoji_manager.h"
#include "system/hotkey_registry.h"
#include "ui/shell/toast_window.h"

#include <QtCore/QCoreApplication>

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
    std::unique_ptr<ActiveApplicationMemory> activeApplications;
    std::unique_ptr<FocusWaiter> focusWaiter;
    std::unique_ptr<X11PanelWindowHints> panelWindowHints;
    std::unique_ptr<ToastWindowPresenter> toastPresenter;
    std::unique_ptr<ToastManager> toastManager;
    std::unique_ptr<ProviderTargetPaths> providerTargetPaths;
    std::unique_ptr<ProjectRegistryStore> projectRegistryStore;
    std::unique_ptr<ProjectWorktreeSyncer> projectWorktreeSyncer;
    std::unique_ptr<QtTrash> trash;
    std::unique_ptr<GioInstalledAppCatalog> appCatalog;
    std::unique_ptr<QtAppIconProvider> appIcons;
    std::unique_ptr<X11RunningAppMonitor> runningApps;
    std::unique_ptr<AppSearchManager> appSearchManager;
};

namespace {

// Start-up's emoji step: owns the manager that publishes the table.
class EmojiLoaderService final : public EmojiLoader {
public:
    void loadEmojis() override { m_manager.loadEmojis(); }

private:
    EmojiManager m_manager;
};

// Keeps the application hot keys for the life of the process.
class AppHotkeyService final : public StartupService {
public:
    explicit AppHotkeyService(std::unique_ptr<AppHotkeyManager> manager) : m_manager(std::move(manager)) {}

private:
    std::unique_ptr<AppHotkeyManager> m_manager;
};

} // namespace

ServiceContainer::ServiceContainer() : ServiceContainer(Options{}) {}

ServiceContainer::ServiceContainer(Options options) : m_options(std::move(options)), m_slots(std::make_unique<Slots>())
{
    m_startupServices.emojiLoader = std::make_unique<EmojiLoaderService>();
    m_startupServices.makeAppHotkeyManager = [this]() -> std::unique_ptr<StartupService> {
        return std::make_unique<AppHotkeyService>(std::make_unique<AppHotkeyManager>(
            hotkeyRegistry(), settingsManager(), appSearchManager(), toastManager(), [this](const QString &bundleId) {
                if (m_usageHooks.recordApplicationLaunch) {
                    m_usageHooks.recordApplicationLaunch(bundleId);
                }
            }));
    };
}

ServiceContainer::~ServiceContainer()
{
    // The start-up services may use the core services: they go first.
    m_startupServices = StartupServices{};
}

ServiceContainer &ServiceContainer::shared()
{
    static ServiceContainer *container = new ServiceContainer(); // lives until the process ends
    return *container;
}

namespace {

// Makes a slot's service on first use, under the container's lock.
template <typename Slot, typename Make>
auto &lazily(std::recursive_mutex &mutex, Slot &slot, Make &&make)
{
    std::lock_guard lock(mutex);
    if (!slot) {
        slot = make();
    }
    return *slot;
}

} // namespace

const Clock &ServiceContainer::clock()
{
    return lazily(m_mutex, m_slots->clock, [] { return std::make_unique<SystemClock>(); });
}

Scheduler &ServiceContainer::scheduler()
{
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
        if (m_options.useSystemSecretStore) {
            return std::make_unique<LibsecretSecretStore>();
        }
        return std::make_unique<MemorySecretStore>();
    });
}

SettingsManager &ServiceContainer::settingsManager()
{
    return lazily(m_mutex, m_slots->settingsManager, [this] {
        return std::make_unique<SettingsManager>(m_options.settingsLocations, secretStore(), clock());
    });
}

HotkeyBackend &ServiceContainer::hotkeyBackend()
{
    return lazily(m_mutex, m_slots->hotkeyBackend, [] { return std::make_unique<X11HotkeyBackend>(); });
}

HotkeyRegistry &ServiceContainer::hotkeyRegistry()
{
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
    if (m_options.globalClickMonitor != nullptr) {
        return *m_options.globalClickMonitor;
    }
    return lazily(m_mutex, m_slots->globalClickMonitor, [] { return std::make_unique<X11GlobalClickMonitor>(); });
}

ActiveApplicationMemory &ServiceContainer::activeApplications()
{
    return lazily(m_mutex, m_slots->activeApplications, [this] {
        return std::make_unique<ActiveApplicationMemory>(frontApplicationTracker(), QCoreApplication::applicationPid());
    });
}

FocusWaiter &ServiceContainer::focusWaiter()
{
    return lazily(m_mutex, m_slots->focusWaiter,
                  [this] { return std::make_unique<FocusWaiter>(frontApplicationTracker(), scheduler()); });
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
    return lazily(m_mutex, m_slots->toastManager,
                  [this] { return std::make_unique<ToastManager>(scheduler(), toastPresenter()); });
}

const ProviderTargetPaths &ServiceContainer::providerTargetPaths()
{
    return lazily(m_mutex, m_slots->providerTargetPaths, [this] {
        // The path rules run on worker threads: they read the settings' guarded copy of the root name.
        SettingsManager *settings = &settingsManager();
        return std::make_unique<ProviderTargetPaths>([settings] { return settings->threadSafeAntigravityRootName(); });
    });
}

ProjectRegistryStore &ServiceContainer::projectRegistryStore()
{
    return lazily(m_mutex, m_slots->projectRegistryStore, [this] {
        const QString file = m_options.projectsFilePath.isEmpty() ? ProjectRegistryStore::defaultProjectsFilePath()
                                                                  : m_options.projectsFilePath;
        return std::make_unique<ProjectRegistryStore>(file, clock());
    });
}

ProjectWorktreeSyncer &ServiceContainer::projectWorktreeSyncer()
{
    // Built on the one registry store, so that its saves and the user's edits share one lock.
    return lazily(m_mutex, m_slots->projectWorktreeSyncer,
                  [this] { return std::make_unique<ProjectWorktreeSyncer>(projectRegistryStore()); });
}

Trash &ServiceContainer::trash()
{
    return lazily(m_mutex, m_slots->trash, [] { return std::make_unique<QtTrash>(); });
}

AppSearchManager &ServiceContainer::appSearchManager()
{
    return lazily(m_mutex, m_slots->appSearchManager, [this] {
        m_slots->appCatalog = std::make_unique<GioInstalledAppCatalog>();
        m_slots->appIcons = std::make_unique<QtAppIconProvider>();
        m_slots->runningApps = std::make_unique<X11RunningAppMonitor>();
        AppSearchManager::Dependencies deps{
            *m_slots->appCatalog,
            scheduler(),
            m_slots->appIcons.get(),
            m_slots->runningApps.get(),
            [this] { return m_usageHooks.usageScores ? m_usageHooks.usageScores() : QHash<QString, double>{}; },
            AppConstants::bundleIdentifier()};
        return std::make_unique<AppSearchManager>(std::move(deps));
    });
}

QString ServiceContainer::hotkeysUnavailableReason() const
{
    return x11UnavailableReason();
}

} // namespace mivolk

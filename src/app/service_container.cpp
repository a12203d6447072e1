#include "app/service_container.h"

#include "base/hotkey_registry.h"
#include "base/notification_center.h"
#include "base/scheduler.h"
#include "base/toast_manager.h"
#include "launcher/active_application_memory.h"
#include "launcher/focus_waiter.h"
#include "platform/linux/libsecret_secret_store.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_front_application_tracker.h"
#include "platform/linux/x11_hotkey_backend.h"
#include "platform/linux/x11_panel_window_hints.h"
#include "platform/memory_secret_store.h"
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
    std::unique_ptr<ActiveApplicationMemory> activeApplications;
    std::unique_ptr<FocusWaiter> focusWaiter;
    std::unique_ptr<X11PanelWindowHints> panelWindowHints;
    std::unique_ptr<ToastWindowPresenter> toastPresenter;
    std::unique_ptr<ToastManager> toastManager;
};

ServiceContainer::ServiceContainer() : ServiceContainer(Options{}) {}

ServiceContainer::ServiceContainer(Options options) : m_options(std::move(options)), m_slots(std::make_unique<Slots>())
{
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

// Makes the slot's service on first use, under the container's lock.
#define MIVOLK_SLOT(member, ...)                                                                                       \
    std::lock_guard lock(m_mutex);                                                                                     \
    if (!m_slots->member) {                                                                                            \
        m_slots->member = __VA_ARGS__;                                                                                 \
    }                                                                                                                  \
    return *m_slots->member;

const Clock &ServiceContainer::clock(){MIVOLK_SLOT(clock, std::make_unique<SystemClock>())}

Scheduler &ServiceContainer::scheduler()
{
    if (m_options.scheduler != nullptr) {
        return *m_options.scheduler;
    }
    MIVOLK_SLOT(scheduler, std::make_unique<QtScheduler>())
}

NotificationCenter &ServiceContainer::notificationCenter(){
    MIVOLK_SLOT(notificationCenter, std::make_unique<NotificationCenter>())}

SecretStore &ServiceContainer::secretStore(){
    MIVOLK_SLOT(secretStore, m_options.useSystemSecretStore ? std::unique_ptr<SecretStore>(new LibsecretSecretStore)
                                                            : std::unique_ptr<SecretStore>(new MemorySecretStore))}

SettingsManager &ServiceContainer::settingsManager(){
    MIVOLK_SLOT(settingsManager,
                std::make_unique<SettingsManager>(m_options.settingsLocations, secretStore(), clock()))}

HotkeyBackend &ServiceContainer::hotkeyBackend(){MIVOLK_SLOT(hotkeyBackend, std::make_unique<X11HotkeyBackend>())}

HotkeyRegistry &ServiceContainer::hotkeyRegistry(){
    MIVOLK_SLOT(hotkeyRegistry, std::make_unique<HotkeyRegistry>(hotkeyBackend(), &m_slots->context))}

FrontApplicationTracker &ServiceContainer::frontApplicationTracker(){
    MIVOLK_SLOT(frontApplicationTracker, std::make_unique<X11FrontApplicationTracker>())}

ActiveApplicationMemory &ServiceContainer::activeApplications(){
    MIVOLK_SLOT(activeApplications, std::make_unique<ActiveApplicationMemory>(frontApplicationTracker(),
                                                                              QCoreApplication::applicationPid()))}

FocusWaiter &ServiceContainer::focusWaiter(){
    MIVOLK_SLOT(focusWaiter, std::make_unique<FocusWaiter>(frontApplicationTracker(), scheduler()))}

PanelWindowHints &ServiceContainer::panelWindowHints(){
    MIVOLK_SLOT(panelWindowHints, std::make_unique<X11PanelWindowHints>())}

ToastWindowPresenter &ServiceContainer::toastPresenter(){
    MIVOLK_SLOT(toastPresenter, std::make_unique<ToastWindowPresenter>(scheduler()))}

ToastManager &ServiceContainer::toastManager(){
    MIVOLK_SLOT(toastManager, std::make_unique<ToastManager>(scheduler(), toastPresenter()))}

#undef MIVOLK_SLOT

QString ServiceContainer::hotkeysUnavailableReason() const
{
    return x11UnavailableReason();
}

} // namespace mivolk

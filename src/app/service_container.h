#pragma once

#include "app/startup_services.h"
#include "config/settings_manager.h"
#include "install/network_client.h"
#include "providers/install_command_result_provider.h"
#include "system/paste_action.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

namespace mivolk {

class AccessibilityTrust;
class AppFocusObserver;
class AppSearchManager;
class CalendarManager;
class ClipboardReadiness;
class Clock;
class EventStore;
class FileRevealer;
class FrontApplicationTracker;
class GlobalClickMonitor;
class HotkeyBackend;
class HotkeyRegistry;
class InstallFlowCoordinatorHolder;
class LaunchToolScanService;
class NotificationCenter;
class OpenFailureReporter;
class PanelWindowHints;
class ProjectInstallStatusRepository;
class PasteDelivery;
class PasteSimulating;
class PasteboardWriting;
class KeyStrokeSender;
class LoginItem;
class PermissionManager;
class ProjectRegistryStore;
class ProjectWorktreeSyncer;
class ProviderConfigStore;
class ProviderTargetPaths;
class Scheduler;
class SecretStore;
class ToastManager;
class ToastNotifying;
class ToastPresenter;
class ToastWindowPresenter;
class ToolsManager;
class ToolsScanState;
class Trash;
class UsageTracker;
class UrlOpener;
class WindowManager;
class WindowMover;

// The process's services, each made on first use and kept. Made on the GUI thread; the first use of each slot
// is serialised. Releasing the container releases every service.
class ServiceContainer {
public:
    struct Options {
        SettingsManager::Locations settingsLocations = SettingsManager::Locations::standard();
        // The Secret Service of the desktop; false keeps secrets in memory (tests that need no keyring).
        bool useSystemSecretStore = true;
        QString providersFilePath;      // empty: the standard providers.json
        QString projectsFilePath;       // empty: the standard projects.json
        QString homeDirectory;          // empty: the user's home folder
        Scheduler *scheduler = nullptr; // none: timers of the event loop; tests hand in one they move by hand
        GlobalClickMonitor *globalClickMonitor = nullptr; // none: the X server's raw button events
        // none: the code host itself; tests reach a loopback server through their own hosts and certificates
        std::optional<InstallNetworkSettings> installNetwork;
        ToastPresenter *toastPresenter = nullptr; // none: the toast windows on screen; tests record them instead
        QString unzipPath; // the install flow's unzip tool; empty: the system's. Tests put a stand-in there.
    };

    ServiceContainer();
    explicit ServiceContainer(Options options);
    ~ServiceContainer();
    ServiceContainer(const ServiceContainer &) = delete;
    ServiceContainer &operator=(const ServiceContainer &) = delete;

    // The process-wide container of the application (made on first use with the standard options).
    static ServiceContainer &shared();

    const Options &options() const { return m_options; }

    const Clock &clock();
    Scheduler &scheduler();
    NotificationCenter &notificationCenter();
    SecretStore &secretStore();
    SettingsManager &settingsManager();
    HotkeyBackend &hotkeyBackend();
    HotkeyRegistry &hotkeyRegistry();
    FrontApplicationTracker &frontApplicationTracker();
    // Clicks in other applications, while the launcher is open.
    GlobalClickMonitor &globalClickMonitor();
    AccessibilityTrust &accessibilityTrust();
    // The application that was in front before this one, and the window-management test.
    PermissionManager &permissionManager();
    AppFocusObserver &appFocusObserver();
    PasteboardWriting &pasteboard();
    // Whether the front window can read what the pasteboard put on the clipboard; made with the pasteboard.
    ClipboardReadiness &clipboardReadiness();
    KeyStrokeSender &keyStrokeSender();
    // Sends the paste key stroke a window understands.
    PasteSimulating &pasteSimulator();
    // What a paste tells the user: toasts of four seconds.
    ToastNotifying &toastNotifier();
    // The paste from the front window's return to its key stroke; the launcher settles one still waiting before it
    // opens again.
    PasteDelivery &pasteDelivery();
    // The step the launcher runs once the previous application is in front again: the paste key stroke, sent once
    // the front window can read the clipboard; pastedMessage, when it has text, is the toast once the key went out.
    std::function<void()> pasteStep(std::optional<QString> pastedMessage);
    // Builds the component results' paste actions over this container's clipboard, trust test and toasts.
    PasteActionFactory pasteActionFactory();
    PanelWindowHints &panelWindowHints();
    ToastWindowPresenter &toastPresenter();
    ToastManager &toastManager();
    // The one store over providers.json: the Providers tab, the tool scan and the install flow all go through it.
    ProviderConfigStore &providerConfigStore();
    // The per-provider path rules, reading the Antigravity root name from the settings.
    const ProviderTargetPaths &providerTargetPaths();
    ProjectRegistryStore &projectRegistryStore();
    ProjectWorktreeSyncer &projectWorktreeSyncer();
    Trash &trash();
    // Usage counts of launcher results and hot keys (usage_data.json).
    UsageTracker &usageTracker();
    // Writes pending usage counts now, when the tracker exists; for quitting.
    void flushUsageData();
    // Logs the secret changes the keychain has not taken, which the quit loses, when the settings exist; for
    // quitting, once endWaitingCalls() ended the calls that wait for the keychain.
    void tellSecretsLostWithQuit();
    // The components of the last background scan, and whether a scan runs (made on the GUI thread).
    ToolsManager &toolsManager();
    ToolsScanState &toolsScanState();
    LaunchToolScanService &launchToolScan();
    // The install-status index of all registered projects, rebuilt after anything changes what they hold.
    ProjectInstallStatusRepository &projectInstallStatusRepository();
    WindowMover &windowMover();
    // Moves the front window to a placement; failures are shown as error toasts.
    WindowManager &windowManager();
    // Opens addresses with the desktop's applications; a failure shows a warning toast that says where it is.
    UrlOpener &urlOpener();
    // Shows files and folders in the desktop's file manager; a failure shows a warning toast, as for urlOpener().
    FileRevealer &fileRevealer();
    // Launch at login: the XDG autostart entry of the running binary.
    LoginItem &loginItem();
    // The installed applications (desktop entries), loaded in the background from the first use on.
    AppSearchManager &appSearchManager();
    // The desktop's calendars, and the cached events read from them.
    EventStore &eventStore();
    CalendarManager &calendarManager();
    // The one install-flow coordinator, made when start-up initialises the holder.
    InstallFlowCoordinatorHolder &installFlowCoordinatorHolder();
    // The install preview row's action: runs the flow on that coordinator.
    InstallActionFactory installActionFactory();

    // Services of later parts of the application; empty slots are reported as not available at start-up.
    StartupServices &startupServices() { return m_startupServices; }

    // Why global hot keys are unavailable here (empty when they work).
    QString hotkeysUnavailableReason() const;

    // As the quit begins: Secret Service calls that wait (on the settings' own thread) end now, and later ones end at
    // once; an archive being unpacked for an install is given up (its tool ended, its files removed); downloads and
    // model requests under way are aborted and later ones fail at once; an install row's action waiting for its flow
    // answers cancelled. So the quit waits for none of them. Any thread, without the container's lock.
    void endWaitingCalls() { m_endWaitingCalls.request_stop(); }
    // Requested by endWaitingCalls(): work that waits on something the quit ends takes it.
    std::stop_token quitToken() const { return m_endWaitingCalls.get_token(); }

private:
    struct Slots;

    OpenFailureReporter &openFailureReporter();

    Options m_options;
    std::recursive_mutex m_mutex;
    std::stop_source m_endWaitingCalls;
    std::unique_ptr<Slots> m_slots;
    StartupServices m_startupServices;
};

} // namespace mivolk

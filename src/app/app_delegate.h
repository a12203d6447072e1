#pragma once

#include "app/startup_services.h"
#include "base/key_codes.h"
#include "system/hotkey_manager.h"

#include <QtCore/QFuture>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <vector>

namespace mivolk {

class FocusObservationToken;
class IdleMemoryRelease;
class LauncherWindow;
class ServiceContainer;
class SingleInstance;
class StatusMenu;

// Leaves the application's event loop, and every loop nested in it, the way a quit goes: the windows are asked to
// close first, as for any quit, but one that refuses (a sheet whose close waits on its presenter) does not keep the
// application running. aboutToQuit follows as usual. GUI thread.
void quitApplication();

// Which windows the application shows in the task bar: none (accessory: a tray application), or the settings and
// welcome windows while one is open (regular).
enum class ActivationPolicy { accessory, regular };

// Starts the application and carries its user-facing operations: the tray menu, showing and hiding the launcher,
// the settings and welcome windows, the launcher hot key, and quitting. GUI thread only.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString releasePageUrl;                    // "Check for Updates"; empty: updates come from the package manager
        QString supportPageUrl;                    // "Report Issue"
        std::function<bool(const QUrl &)> openUrl; // default: the container's URL opener
        std::function<void()> terminate;           // default: quitApplication()
        // Starts a program detached from this one (a restart); default: a detached child process.
        std::function<std::expected<void, QString>(const QString &program, const QStringList &arguments)> startDetached;
    };

    // How long after the launcher shows the rescan of the components starts.
    static constexpr std::chrono::milliseconds kRescanDelayAfterShow{150};
    // How long the launcher waits at most, after a click elsewhere, for the window manager to make another window
    // active before it closes.
    static constexpr std::chrono::milliseconds kClickElsewhereWait{500};
    // How long a restart waits for the new instance to start before this one quits.
    static constexpr std::chrono::milliseconds kQuitDelayAfterRestart{200};

    explicit AppDelegate(ServiceContainer &container, QObject *parent = nullptr);
    AppDelegate(ServiceContainer &container, Options options, QObject *parent = nullptr);
    ~AppDelegate() override;

    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    // Another start of Mivolk asked this one to come forward.
    bool applicationShouldHandleReopen();
    // Asks the user unless the quit was asked for without confirmation; true: quit now.
    bool applicationShouldTerminate();

    void showLauncher();
    void toggleLauncher();
    void showSettings();
    void showOnboarding();
    void completeOnboarding();
    void triggerToolRescan();
    void checkForUpdates();
    void reportIssue();
    void quitFromMenu();
    void terminateWithoutConfirmation();
    // A termination request from outside the menu (the session ending, ...): confirmed first.
    void requestTermination();
    // Replaces the launcher hot key and stores it; on failure the previous key stays (the error says so) and
    // nothing is stored.
    std::expected<void, HotkeyError> updateHotkey(std::uint32_t keyCode, std::uint32_t modifiers);
    // After a settings import: the launcher key and every manager's keys follow the settings, releasing what they
    // replace; a launcher key that is refused leaves the previous one active and stored. Answers the keys that could
    // not be registered.
    QStringList reloadHotkeysAfterImport();
    // Starts this program again with its arguments and quits shortly after without asking. The single-instance name
    // and the key grabs go to the new instance first; when it cannot start, both are taken back and the error says
    // why.
    std::expected<void, QString> restartApplication();
    // The process's single-instance guard, handed over at a restart.
    void setSingleInstance(SingleInstance *instance) { m_singleInstance = instance; }
    // Applies showMenuBarIcon: adds or removes the tray icon.
    void settingsChanged();

    ActivationPolicy activationPolicy() const { return m_activationPolicy; }
    void setActivationPolicy(ActivationPolicy policy);
    void promoteToRegular();

    LauncherWindow *launcherWindow() const { return m_launcherWindow.get(); }
    StatusMenu *statusMenu() const { return m_statusMenu.get(); }
    HotkeyManager *hotkeyManager() const { return m_hotkeyManager.get(); }
    bool isMonitoringClicksOutside() const { return m_globalEventMonitor; }

    // The providers the install flow knows when providers.json cannot be read: five, all enabled.
    static QList<ProviderConfig> defaultProviderConfigsForInstall(const QString &homeDirectory);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupLauncherWindow();
    void setupHotkey();
    void setupMenuBar();
    void setupMenuBarMenu();
    void createHotkeyManagers();
    void triggerLauncherBackgroundScan();
    void startGlobalEventMonitoring();
    void stopGlobalEventMonitoring();
    // Ends a click elsewhere's wait to close the launcher, also one that ended inside its own start (its token stays
    // behind), so that the next click starts afresh.
    void endClickElsewhereWait();
    void initializeInstallFlow();
    void showLauncherWindow();
    // The rescan an opening starts, and telling the launcher whether one will answer.
    void startOpeningRescan();
    // The one rule for the policy: regular while the settings or the welcome window is open, else accessory.
    enum class RegularWindow { settings, onboarding };
    void setRegularWindowOpen(RegularWindow window, bool open);
    QString versionLine() const;
    // Deferred work and callbacks handed out hold the delegate weakly: once it is gone they do nothing.
    std::function<void()> guarded(std::function<void()> fn) const;

    ServiceContainer &m_container;
    Options m_options;
    std::unique_ptr<LauncherWindow> m_launcherWindow;
    std::unique_ptr<IdleMemoryRelease> m_idleMemoryRelease; // watches m_launcherWindow: goes before it
    std::unique_ptr<HotkeyManager> m_hotkeyManager;
    std::unique_ptr<StatusMenu> m_statusMenu;
    std::unique_ptr<SettingsWindowHost> m_settingsWindow;
    std::unique_ptr<OnboardingWindowHost> m_onboardingWindow;
    std::vector<std::unique_ptr<StartupService>> m_hotkeyManagers;
    bool m_globalEventMonitor = false;
    std::shared_ptr<FocusObservationToken> m_clickElsewhereWait; // a click elsewhere waiting to close the launcher
    // Where other applications' clicks cannot be seen: the application losing the focus stands in for them.
    QMetaObject::Connection m_activationLossMonitor;
    SingleInstance *m_singleInstance = nullptr;
    bool m_skipQuitConfirmation = false;
    bool m_launched = false;
    ActivationPolicy m_activationPolicy = ActivationPolicy::accessory;
    bool m_settingsWindowOpen = false;
    bool m_onboardingWindowOpen = false;
    QFuture<void> m_stagingSweep; // awaited on destruction: it uses the container's services
};

} // namespace mivolk

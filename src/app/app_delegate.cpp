#include "app/app_delegate.h"

#include "app/app_links.h"
#include "app/idle_memory_release.h"
#include "app/launcher_assembly.h"
#include "app/service_container.h"
#include "app/settings_shortcut.h"
#include "app/single_instance.h"
#include "app/startup_file_care.h"
#include "base/app_constants.h"
#include "base/app_logger.h"
#include "base/memory_tuning.h"
#include "base/notification_center.h"
#include "base/scheduler.h"
#include "base/toast_manager.h"
#include "config/category_folder.h"
#include "config/provider_config_store.h"
#include "launcher/launcher_view_model.h"
#include "platform/global_click_monitor.h"
#include "platform/url_opener.h"
#include "system/app_focus_observer.h"
#include "system/hotkey_bindings.h"
#include "system/hotkey_registry.h"
#include "system/permission_manager.h"
#include "ui/launcher/launcher_view.h"
#include "ui/launcher/launcher_window.h"
#include "ui/shell/status_menu.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QThreadPool>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QSystemTrayIcon>

#include <chrono>
#include <limits>

namespace mivolk {

namespace {

const QLoggingCategory &log()
{
    return AppLogger::appDelegate();
}

// How long a quit waits for work on the pool once everything that waits has been answered: time for an abort to
// land, on a loaded machine too, and for a write under way to finish. Answered work ends in milliseconds; work still
// running past it is left to the application object's own wait.
constexpr std::chrono::milliseconds kPoolWorkBound{5000};
constexpr int kPoolWaitSliceMs = 10;

// Lets the pool's work end while the application object still delivers its events: once the object is being torn
// down, a pool thread that waits in an event loop of its own (a request being aborted) is never woken, and the
// teardown waits for the pool for good. Calls queued to the application object will never run now; dropping them
// lets go of a pool task that waits for its call to be made (a clipboard write).
void finishPoolWork()
{
    QThreadPool *pool = QThreadPool::globalInstance();
    const QDeadlineTimer bound(kPoolWorkBound);
    do {
        QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    } while (!pool->waitForDone(kPoolWaitSliceMs) && !bound.hasExpired());
    if (pool->activeThreadCount() > 0) {
        qCWarning(log(), "⚠️ Quitting while background work still runs");
    }
}

AppDelegate::Options withDefaults(ServiceContainer &container, AppDelegate::Options options)
{
    if (options.supportPageUrl.isEmpty()) {
        options.supportPageUrl = AppLinks::supportPage();
    }
    if (!options.openUrl) {
        // The application's one opener: a page that nothing opens is named in a toast.
        options.openUrl = [&container](const QUrl &url) { return container.urlOpener().openUrl(url); };
    }
    if (!options.terminate) {
        options.terminate = quitApplication;
    }
    if (!options.startDetached) {
        options.startDetached = [](const QString &program,
                                   const QStringList &arguments) -> std::expected<void, QString> {
            QProcess process;
            process.setProgram(program);
            process.setArguments(arguments);
            process.setStandardInputFile(QProcess::nullDevice());
            if (!process.startDetached()) {
                return std::unexpected(process.errorString());
            }
            return {};
        };
    }
    return options;
}

} // namespace

void quitApplication()
{
    // Qt's quit closes the windows and stops at the first that ignores its close; the loops then end all the same.
    QCoreApplication::quit();
    QCoreApplication::exit(0);
}

AppDelegate::AppDelegate(ServiceContainer &container, QObject *parent)
    : AppDelegate(container, Options{AppLinks::releasePage(), {}, {}, {}, {}}, parent)
{
}

AppDelegate::AppDelegate(ServiceContainer &container, Options options, QObject *parent)
    : QObject(parent), m_container(container), m_options(withDefaults(container, std::move(options)))
{
}

AppDelegate::~AppDelegate()
{
    if (qApp != nullptr) {
        qApp->removeEventFilter(this);
    }
    stopGlobalEventMonitoring();
    stopTellingKeptAsideFiles();
    m_stagingSweep.waitForFinished();
    // The windows go before the services they use; the managers release their keys.
    m_onboardingWindow.reset();
    m_settingsWindow.reset();
    m_statusMenu.reset();
    m_hotkeyManagers.clear();
    m_hotkeyManager.reset();
    m_idleMemoryRelease.reset();
    m_launcherWindow.reset();
}

std::function<void()> AppDelegate::guarded(std::function<void()> fn) const
{
    return [self = QPointer(this), fn = std::move(fn)] {
        if (self) {
            fn();
        }
    };
}

void AppDelegate::applicationDidFinishLaunching()
{
    if (m_launched) {
        return;
    }
    m_launched = true;

    // 0. Files: one that can't be read is kept aside and the user told so; staging a killed earlier run left goes
    // to the Trash, and what its install fetches left in the temp folder is removed (anything changed since a second
    // before this start belongs to this run).
    tellKeptAsideFilesWithToasts(m_container.toastManager(), this);
    m_stagingSweep = startLeftoverStagingSweep(m_container, QDateTime::currentDateTimeUtc().addSecs(-1));
    startLeftoverFetchFolderSweep(QDateTime::currentDateTimeUtc().addSecs(-1));

    // 1. A tray application: no task-bar entry until a settings or welcome window opens.
    setActivationPolicy(ActivationPolicy::accessory);
    qCInfo(log(), "✅ Set app activation policy to .accessory (background app)");

    // 2. The hot-key registry installs the one handler for presses.
    HotkeyRegistry &registry = m_container.hotkeyRegistry();
    qCInfo(log(), "✅ HotkeyRegistry initialized");
    if (registry.eventHandlerStatus() != 0) {
        qCCritical(log(), "❌ %s; the launcher opens from the tray menu or by starting Mivolk again",
                   qUtf8Printable(m_container.hotkeysUnavailableReason()));
    }

    // 3. to 5.
    setupLauncherWindow();
    setupHotkey();
    setupMenuBar();

    // 6. and 7.
    createHotkeyManagers();
    if (EmojiLoader *emoji = m_container.startupServices().emojiLoader.get()) {
        emoji->loadEmojis();
        qCInfo(log(), "✅ EmojiManager initialized and loading emojis");
    } else {
        qCInfo(log(), "⚠️ EmojiManager is not available yet; skipping the emoji loader");
    }

    // 8.
    if (m_container.startupServices().toolScan) {
        triggerLauncherBackgroundScan();
        qCInfo(log(), "✅ LaunchToolScan started in background");
    } else {
        qCInfo(log(), "⚠️ LaunchToolScan is not available yet; skipping the background scan");
    }

    // 9.
    if (!m_container.settingsManager().settings().hasCompletedOnboarding) {
        showOnboarding();
    }

    // 10. Not awaited: the launcher is usable meanwhile.
    QMetaObject::invokeMethod(this, guarded([this] { initializeInstallFlow(); }), Qt::QueuedConnection);

    // 11. The tray icon follows showMenuBarIcon whenever the settings change.
    connect(&m_container.settingsManager(), &SettingsManager::settingsChanged, this, &AppDelegate::settingsChanged);

    // 12. Ctrl+comma opens Settings from any of the application's windows.
    qApp->installEventFilter(this);
}

void AppDelegate::setupLauncherWindow()
{
    m_idleMemoryRelease.reset();
    m_launcherWindow =
        makeLauncherWindow(m_container, {guarded([this] { showSettings(); }), guarded([this] { requestTermination(); }),
                                         guarded([this] { triggerLauncherBackgroundScan(); })});
    m_idleMemoryRelease = std::make_unique<IdleMemoryRelease>(*m_launcherWindow, m_container.toolsScanState(),
                                                              m_container.scheduler(), releaseFreedMemory);
}

void AppDelegate::setupHotkey()
{
    m_hotkeyManager = std::make_unique<HotkeyManager>(m_container.hotkeyRegistry());
    m_hotkeyManager->setOnHotkeyPressed(guarded([this] {
        qCDebug(log(), "🔑 Main hotkey pressed - toggling launcher");
        toggleLauncher();
    }));

    const MivolkSettings &settings = m_container.settingsManager().settings();
    constexpr std::int64_t kMax = std::numeric_limits<std::uint32_t>::max();
    if (settings.mainHotkeyKeyCode < 0 || settings.mainHotkeyKeyCode > kMax || settings.mainHotkeyModifiers < 0 ||
        settings.mainHotkeyModifiers > kMax) {
        qCCritical(log(), "❌ Failed to register hotkey: the stored key keyCode=%lld, modifiers=%lld is out of range",
                   static_cast<long long>(settings.mainHotkeyKeyCode),
                   static_cast<long long>(settings.mainHotkeyModifiers));
        return;
    }
    const auto keyCode = static_cast<std::uint32_t>(settings.mainHotkeyKeyCode);
    const auto modifiers = static_cast<std::uint32_t>(settings.mainHotkeyModifiers);
    qCInfo(log(), "🚀 Setting up main hotkey from settings: keyCode=%u, modifiers=%u", keyCode, modifiers);
    const auto registered = m_hotkeyManager->registerHotkey(keyCode, modifiers);
    if (registered) {
        qCInfo(log(), "✅ Main hotkey registered successfully");
    } else {
        qCCritical(log(), "❌ Failed to register hotkey: %s", qUtf8Printable(hotkeyErrorText(registered.error())));
    }
}

QString AppDelegate::versionLine() const
{
    return QStringLiteral("Version ") + AppConstants::version() + QStringLiteral(" (") + AppConstants::build() +
           QLatin1Char(')');
}

void AppDelegate::setupMenuBar()
{
    if (!m_container.settingsManager().settings().showMenuBarIcon) {
        return;
    }
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        qCWarning(log(),
                  "⚠️ The desktop has no system tray now; the launcher opens with its hot key or by starting "
                  "Mivolk again");
    }
    m_statusMenu = std::make_unique<StatusMenu>(versionLine());
    connect(m_statusMenu.get(), &StatusMenu::openLauncherRequested, this, &AppDelegate::showLauncher);
    connect(m_statusMenu.get(), &StatusMenu::settingsRequested, this, &AppDelegate::showSettings);
    connect(m_statusMenu.get(), &StatusMenu::checkForUpdatesRequested, this, &AppDelegate::checkForUpdates);
    connect(m_statusMenu.get(), &StatusMenu::reportIssueRequested, this, &AppDelegate::reportIssue);
    connect(m_statusMenu.get(), &StatusMenu::quitRequested, this, &AppDelegate::quitFromMenu);
    m_statusMenu->show();
}

void AppDelegate::setupMenuBarMenu()
{
    if (m_statusMenu) {
        m_statusMenu->rebuildMenu(versionLine());
    }
}

void AppDelegate::settingsChanged()
{
    const bool show = m_container.settingsManager().settings().showMenuBarIcon;
    if (!show && m_statusMenu) {
        m_statusMenu->hide();
        m_statusMenu.reset();
    } else if (show && !m_statusMenu) {
        setupMenuBar();
    } else if (show) {
        setupMenuBarMenu();
    }
}

void AppDelegate::createHotkeyManagers()
{
    StartupServices &services = m_container.startupServices();
    const std::pair<const char *, std::function<std::unique_ptr<StartupService>()> *> factories[] = {
        {"WindowHotkeyManager", &services.makeWindowHotkeyManager},
        {"AppHotkeyManager", &services.makeAppHotkeyManager},
        {"QuickLinkHotkeyManager", &services.makeQuickLinkHotkeyManager},
    };
    for (const auto &[name, factory] : factories) {
        if (*factory) {
            if (auto manager = (*factory)()) {
                m_hotkeyManagers.push_back(std::move(manager));
            }
        } else {
            qCInfo(log(), "⚠️ %s is not available yet; its saved hot keys are not registered", name);
        }
    }
}

void AppDelegate::showLauncherWindow()
{
    // Until this opening's rescan has answered, keys that act on the rows wait for the rows over what it finds: a
    // component written while the launcher was closed is then the one they run.
    if (LauncherView *view = m_launcherWindow->view()) {
        view->viewModel().awaitOpeningRescan();
    }
    m_launcherWindow->show();
    startGlobalEventMonitoring();
    // The panel and the catalog of the components already known get the machine first; the rescan that refreshes
    // them starts once they are on screen.
    m_container.scheduler().schedule(kRescanDelayAfterShow, guarded([this] { startOpeningRescan(); }));
}

void AppDelegate::startOpeningRescan()
{
    triggerLauncherBackgroundScan();
    // A scan started or already running ends with its completion; without a scan service none will.
    const bool answers = m_container.startupServices().toolScan != nullptr;
    if (LauncherView *view = m_launcherWindow ? m_launcherWindow->view() : nullptr) {
        view->viewModel().openingRescanAsked(answers);
    }
}

void AppDelegate::showLauncher()
{
    // The application to return to is the one in front before the launcher takes the focus.
    m_container.permissionManager().updateLastActiveApplication();
    if (m_launcherWindow) {
        qCDebug(log(), "Showing launcher window from menu/statusbar");
    } else {
        qCCritical(log(), "⚠️ LauncherWindow is nil in showLauncher - recreating window");
        setupLauncherWindow();
    }
    showLauncherWindow();
}

void AppDelegate::toggleLauncher()
{
    if (m_launcherWindow && m_launcherWindow->isLauncherVisible()) {
        qCDebug(log(), "Hiding launcher window");
        m_launcherWindow->hide(true);
        stopGlobalEventMonitoring();
        return;
    }
    if (m_launcherWindow) {
        qCDebug(log(), "Showing launcher window");
    } else {
        qCCritical(log(), "⚠️ LauncherWindow is nil in toggleLauncher - recreating window");
        setupLauncherWindow();
    }
    m_container.permissionManager().updateLastActiveApplication();
    showLauncherWindow();
}

void AppDelegate::triggerLauncherBackgroundScan()
{
    if (BackgroundToolScan *scan = m_container.startupServices().toolScan.get()) {
        scan->startBackgroundScan();
    }
}

void AppDelegate::triggerToolRescan()
{
    triggerLauncherBackgroundScan();
}

void AppDelegate::startGlobalEventMonitoring()
{
    // Armed afresh at every showing, also when still running from the last one (closing with Escape or Return
    // leaves it on): a click made before this showing, but read after it, must not close it.
    stopGlobalEventMonitoring();
    m_globalEventMonitor = true;
    const auto closeLauncher = guarded([this] {
        endClickElsewhereWait(); // over already when it called this; not yet when a later click did
        if (m_launcherWindow && !m_launcherWindow->preventAutoClose()) {
            m_launcherWindow->hide(false);
            stopGlobalEventMonitoring();
        }
    });
    const auto onClick = [this, self = QPointer(this), closeLauncher](ClickTarget target) {
        if (!self) {
            return;
        }
        if (target == ClickTarget::ownWindow) {
            // Back into the launcher: a click elsewhere still waiting to close it no longer does.
            endClickElsewhereWait();
            return;
        }
        if (!m_launcherWindow || m_launcherWindow->preventAutoClose()) {
            return;
        }
        // A click the window manager answers with no activation (the background, a panel) closes it at once, also
        // when one on a window still waits: nothing would end that wait but its bound.
        if (target == ClickTarget::nothingActivated) {
            qCDebug(log(), "Click outside on nothing the window manager makes active: hiding the launcher");
            closeLauncher();
            return;
        }
        if (m_clickElsewhereWait) {
            return;
        }
        qCDebug(log(), "Click outside on another window: hiding the launcher once it is active");
        // The launcher goes once the window manager has made the window clicked active (at once when it already
        // has): kwin gives the keyboard of an active window that goes to the window before it, not to the one
        // clicked. The bound is for a window manager that does not.
        OtherWindowsAdapter elsewhere(m_container.frontApplicationTracker(),
                                      static_cast<std::uint32_t>(m_launcherWindow->winId()));
        m_clickElsewhereWait = m_container.appFocusObserver().waitUntilActive(elsewhere, kClickElsewhereWait,
                                                                              closeLauncher, closeLauncher);
    };
    if (m_container.globalClickMonitor().start(onClick)) {
        return;
    }
    // Another window has the focus by then: the wait ends at once.
    m_activationLossMonitor =
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [onClick](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive) {
                onClick(ClickTarget::activatedWindow);
            }
        });
}

void AppDelegate::endClickElsewhereWait()
{
    if (const std::shared_ptr<FocusObservationToken> wait = std::exchange(m_clickElsewhereWait, nullptr)) {
        wait->cancel();
    }
}

void AppDelegate::stopGlobalEventMonitoring()
{
    endClickElsewhereWait(); // a later showing starts afresh
    if (!m_globalEventMonitor) {
        return;
    }
    m_globalEventMonitor = false;
    if (m_activationLossMonitor) {
        disconnect(m_activationLossMonitor);
        m_activationLossMonitor = {};
    } else {
        m_container.globalClickMonitor().stop();
    }
}

void AppDelegate::showSettings()
{
    if (m_launcherWindow) {
        m_launcherWindow->hide(false);
        stopGlobalEventMonitoring();
    }
    StartupServices &services = m_container.startupServices();
    if (!m_settingsWindow && !services.makeSettingsWindow) {
        qCWarning(log(), "⚠️ The settings window is not available yet");
        return;
    }
    setRegularWindowOpen(RegularWindow::settings, true);
    if (!m_settingsWindow) {
        SettingsWindowRequests requests;
        requests.onClosed = guarded([this] { setRegularWindowOpen(RegularWindow::settings, false); });
        // The window lives no longer than the delegate, which releases it first.
        requests.updateLauncherHotkey = [this](KeyCombination key) { return updateHotkey(key.keyCode, key.modifiers); };
        requests.reloadHotkeys = [this] { return reloadHotkeysAfterImport(); };
        requests.restart = [this] { return restartApplication(); };
        m_settingsWindow = services.makeSettingsWindow(std::move(requests));
    }
    if (m_settingsWindow) {
        m_settingsWindow->show();
        qCInfo(log(), "✅ Settings window shown");
    }
}

void AppDelegate::showOnboarding()
{
    StartupServices &services = m_container.startupServices();
    if (!services.makeOnboardingWindow) {
        qCInfo(log(), "⚠️ The welcome window is not available yet");
        return;
    }
    setRegularWindowOpen(RegularWindow::onboarding, true);
    m_onboardingWindow =
        services.makeOnboardingWindow(guarded([this] { completeOnboarding(); }),
                                      guarded([this] { setRegularWindowOpen(RegularWindow::onboarding, false); }));
    if (m_onboardingWindow) {
        m_onboardingWindow->show();
        qCInfo(log(), "✅ Onboarding window shown for first-time user");
    }
}

void AppDelegate::completeOnboarding()
{
    m_container.settingsManager().updateOnboardingCompleted(true);
    if (m_onboardingWindow) {
        m_onboardingWindow->hide();
        setRegularWindowOpen(RegularWindow::onboarding, false);
    }
    m_onboardingWindow.reset();
    qCInfo(log(), "✅ Onboarding completed");
    m_container.scheduler().schedule(std::chrono::milliseconds(500), guarded([this] { showLauncher(); }));
}

std::expected<void, HotkeyError> AppDelegate::updateHotkey(std::uint32_t keyCode, std::uint32_t modifiers)
{
    if (m_hotkeyManager) {
        const auto registered = m_hotkeyManager->registerHotkey(keyCode, modifiers);
        if (!registered) {
            qCWarning(log(), "❌ Failed to update hotkey: %s", qUtf8Printable(hotkeyErrorText(registered.error())));
            return registered;
        }
    }
    m_container.settingsManager().updateMainHotkey(keyCode, modifiers);
    return {};
}

QStringList AppDelegate::reloadHotkeysAfterImport()
{
    QStringList failed;
    const QString launcherKeyOwner = QStringLiteral("Quick Launch");
    if (m_hotkeyManager) {
        SettingsManager &settings = m_container.settingsManager();
        const std::int64_t keyCode = settings.settings().mainHotkeyKeyCode;
        const std::int64_t modifiers = settings.settings().mainHotkeyModifiers;
        const std::optional<KeyCombination> previous = m_hotkeyManager->registeredKey();
        const auto stored = storedKeyCombination(keyCode, modifiers);
        std::optional<KeyCombination> active = previous;
        if (!stored) {
            failed.append(failedHotkeyText(keyCode, modifiers, QString(), launcherKeyOwner));
        } else if (previous != *stored) {
            const auto registered = m_hotkeyManager->registerHotkey(stored->keyCode, stored->modifiers);
            if (registered) {
                active = *stored;
            } else {
                qCWarning(log(), "❌ Failed to update hotkey: %s", qUtf8Printable(hotkeyErrorText(registered.error())));
                failed.append(failedHotkeyText(keyCode, modifiers, QString(), launcherKeyOwner));
                active = registered.error().previousKeyKept;
            }
        }
        // The settings keep describing the key that works.
        if (active && (!stored || *active != *stored)) {
            settings.updateMainHotkey(active->keyCode, active->modifiers);
        }
    }
    for (const auto &manager : m_hotkeyManagers) {
        failed += manager->reloadHotkeys();
    }
    return failed;
}

std::expected<void, QString> AppDelegate::restartApplication()
{
    const QString program = QCoreApplication::applicationFilePath();
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    qCInfo(log(), "🔄 Restarting %s", qUtf8Printable(program));
    // The new instance must find the name free and the keys ungrabbed.
    if (m_singleInstance != nullptr) {
        m_singleInstance->release();
    }
    HotkeyRegistry &registry = m_container.hotkeyRegistry();
    registry.releaseGrabs();
    const auto started = m_options.startDetached(program, arguments);
    if (!started) {
        qCCritical(log(), "❌ Restart failed: %s", qUtf8Printable(started.error()));
        registry.restoreGrabs();
        if (m_singleInstance != nullptr && !m_singleInstance->reclaim()) {
            qCWarning(log(), "⚠️ The single-instance name could not be taken back");
        }
        return started;
    }
    m_container.scheduler().schedule(kQuitDelayAfterRestart, guarded([this] { terminateWithoutConfirmation(); }));
    return {};
}

void AppDelegate::checkForUpdates()
{
    if (m_options.releasePageUrl.isEmpty()) {
        m_container.toastManager().showInfo(QStringLiteral("Updates to Mivolk come through your package manager."));
        return;
    }
    const QUrl url(m_options.releasePageUrl, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || !m_options.openUrl(url)) {
        qCWarning(log(), "❌ Could not open the release page %s", qUtf8Printable(m_options.releasePageUrl));
    }
}

void AppDelegate::reportIssue()
{
    const QUrl url(m_options.supportPageUrl, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        qCCritical(log(), "Failed to create GitHub issues URL");
        return;
    }
    qCInfo(log(), "Opening GitHub issues page for bug reports");
    m_options.openUrl(url);
}

void AppDelegate::quitFromMenu()
{
    terminateWithoutConfirmation();
}

void AppDelegate::terminateWithoutConfirmation()
{
    m_skipQuitConfirmation = true;
    requestTermination();
}

void AppDelegate::requestTermination()
{
    if (applicationShouldTerminate()) {
        m_options.terminate();
    }
}

bool AppDelegate::applicationShouldTerminate()
{
    if (m_skipQuitConfirmation) {
        m_skipQuitConfirmation = false;
        return true;
    }
    std::unique_ptr<QMessageBox> alert = StatusMenu::makeQuitConfirmationAlert();
    alert->exec();
    QAbstractButton *clicked = alert->clickedButton();
    return clicked != nullptr && alert->buttonRole(clicked) == QMessageBox::DestructiveRole;
}

bool AppDelegate::applicationShouldHandleReopen()
{
    showLauncher();
    return true;
}

void AppDelegate::applicationWillTerminate()
{
    // The quit is under way: nothing it leaves behind may wait on the keyring, an unpacking, a server or a flow.
    m_container.endWaitingCalls();
    // The container lives until the process ends, and the settings with it: the quit says what it loses.
    m_container.tellSecretsLostWithQuit();
    if (m_hotkeyManager) {
        m_hotkeyManager->unregisterHotkey();
    }
    stopGlobalEventMonitoring();
    m_container.flushUsageData();
    finishPoolWork();
}

void AppDelegate::setActivationPolicy(ActivationPolicy policy)
{
    m_activationPolicy = policy;
}

void AppDelegate::setRegularWindowOpen(RegularWindow window, bool open)
{
    (window == RegularWindow::settings ? m_settingsWindowOpen : m_onboardingWindowOpen) = open;
    // Closing one of the two windows keeps the taskbar entry while the other is still open.
    if (m_settingsWindowOpen || m_onboardingWindowOpen) {
        promoteToRegular();
    } else {
        setActivationPolicy(ActivationPolicy::accessory);
    }
}

void AppDelegate::promoteToRegular()
{
    if (m_activationPolicy != ActivationPolicy::regular) {
        setActivationPolicy(ActivationPolicy::regular);
        qCDebug(log(), "Promoted app to .regular activation policy");
    }
}

void AppDelegate::initializeInstallFlow()
{
    const ServiceContainer::Options &options = m_container.options();
    const QString home = options.homeDirectory.isEmpty() ? QDir::homePath() : options.homeDirectory;

    QList<ProviderConfig> configs;
    ProviderConfigStore &store = m_container.providerConfigStore();
    auto failed = [](ProviderStoreError error) {
        qCCritical(log(), "Failed to load provider configs: %s", qUtf8Printable(providerStoreErrorText(error)));
    };
    if (auto first = store.load(); !first) {
        failed(first.error());
        configs = defaultProviderConfigsForInstall(home);
    } else if (auto merged = store.mergeNewDefaultProviders(); !merged) {
        failed(merged.error());
        configs = defaultProviderConfigsForInstall(home);
    } else if (auto second = store.load(); !second) {
        failed(second.error());
        configs = defaultProviderConfigsForInstall(home);
    } else {
        configs = *second;
        qCInfo(log(), "Loaded %lld provider configs from store", static_cast<long long>(configs.size()));
    }

    if (InstallFlowHolder *holder = m_container.startupServices().installFlow.get()) {
        holder->initialize(configs);
        qCInfo(log(), "✅ InstallFlowCoordinatorHolder initialized with %lld providers",
               static_cast<long long>(configs.size()));
    }
}

QList<ProviderConfig> AppDelegate::defaultProviderConfigsForInstall(const QString &homeDirectory)
{
    const std::pair<const char *, std::pair<const char *, const char *>> providers[] = {
        {"claude", {"Claude Code", ".claude"}},  {"codex", {"Codex", ".codex"}},
        {"cursor", {"Cursor", ".cursor"}},       {"antigravity", {"Antigravity", ".gemini"}},
        {"opencode", {"OpenCode", ".opencode"}},
    };
    QList<ProviderConfig> configs;
    for (const auto &[id, details] : providers) {
        ProviderConfig config;
        config.id = QString::fromLatin1(id);
        config.name = QString::fromLatin1(details.first);
        config.isEnabled = true;
        for (ToolCategory category : kAllToolCategories) {
            config.categoryPaths.insert(category,
                                        {homeDirectory + QLatin1Char('/') + QString::fromLatin1(details.second) +
                                         QLatin1Char('/') + categoryFolderName(category)});
        }
        configs.append(config);
    }
    return configs;
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // A key event passes the filter first on its way into the window, then once per widget: act on the first.
        // A shortcut recorder holding the keyboard takes every combination, this one too.
        if (watched->isWindowType() && QWidget::keyboardGrabber() == nullptr &&
            isSettingsShortcut(key->key(), key->modifiers(), key->nativeModifiers())) {
            showSettings();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace mivolk

#pragma once

#include "config/tool_model.h"
#include "system/hotkey_manager.h"

#include <QtCore/QList>
#include <QtCore/QStringList>

#include <expected>
#include <functional>
#include <memory>

namespace mivolk {

// Start-up reaches the services of the other parts of the application through these small interfaces. A slot
// stays empty until its part exists; the delegate then logs that the service is not available and goes on.

// Something start-up makes and keeps for the life of the process (the hot-key managers register their saved
// keys while they are made).
class StartupService {
public:
    virtual ~StartupService() = default;
    // After a settings import: registers the stored hot keys again, releasing what they replace; answers the keys
    // that could not be registered. A service without hot keys has nothing to do.
    virtual QStringList reloadHotkeys() { return {}; }
};

class BackgroundToolScan {
public:
    virtual ~BackgroundToolScan() = default;
    // Starts a scan in the background; false when one is already running.
    virtual bool startBackgroundScan() = 0;
};

class EmojiLoader {
public:
    virtual ~EmojiLoader() = default;
    // Returns at once; the list is built in the background.
    virtual void loadEmojis() = 0;
};

class InstallFlowHolder {
public:
    virtual ~InstallFlowHolder() = default;
    virtual void initialize(const QList<ProviderConfig> &providerConfigs) = 0;
};

class SettingsWindowHost {
public:
    virtual ~SettingsWindowHost() = default;
    // Centres the window, raises and focuses it.
    virtual void show() = 0;
};

// What the settings window asks of the application delegate.
struct SettingsWindowRequests {
    // The user closed the window (the application goes back to the accessory policy).
    std::function<void()> onClosed;
    // Registers a new launcher key, then stores it; a refused key is not stored and the previous one stays.
    std::function<std::expected<void, HotkeyError>(KeyCombination)> updateLauncherHotkey;
    // After a settings import: every hot key follows the settings; answers the keys that could not be registered.
    std::function<QStringList()> reloadHotkeys;
    // Starts Mivolk again and quits; the error says why it could not start.
    std::function<std::expected<void, QString>()> restart;
};

class OnboardingWindowHost {
public:
    virtual ~OnboardingWindowHost() = default;
    virtual void show() = 0;
    virtual void hide() = 0;
};

struct StartupServices {
    std::function<std::unique_ptr<StartupService>()> makeWindowHotkeyManager;
    std::function<std::unique_ptr<StartupService>()> makeAppHotkeyManager;
    std::function<std::unique_ptr<StartupService>()> makeQuickLinkHotkeyManager;
    std::unique_ptr<EmojiLoader> emojiLoader;
    std::unique_ptr<BackgroundToolScan> toolScan;
    std::unique_ptr<InstallFlowHolder> installFlow;
    // Made the first time Settings opens, and kept.
    std::function<std::unique_ptr<SettingsWindowHost>(SettingsWindowRequests requests)> makeSettingsWindow;
    // onComplete: the user finished the welcome steps; onClosed: the window was closed.
    std::function<std::unique_ptr<OnboardingWindowHost>(std::function<void()> onComplete,
                                                        std::function<void()> onClosed)>
        makeOnboardingWindow;
};

} // namespace mivolk

#include "app/onboarding_window_assembly.h"

#include "app/service_container.h"
#include "ui/preferences/onboarding_window.h"

#include <QtCore/QPointer>

#include <limits>

namespace mivolk {

namespace {

class OnboardingWindowService final : public OnboardingWindowHost {
public:
    OnboardingWindowService(KeyCombination launcherKey, std::function<void()> onComplete,
                            std::function<void()> onClosed)
        : m_window(new OnboardingWindow(launcherKey, std::move(onComplete), std::move(onClosed)))
    {
    }
    ~OnboardingWindowService() override
    {
        // Finishing releases the host from inside the window's own button or key handler: the window goes once
        // that handler has returned.
        if (m_window) {
            m_window->hideWindow();
            m_window->deleteLater();
        }
    }
    void show() override { m_window->showWindow(); }
    void hide() override { m_window->hideWindow(); }

private:
    QPointer<OnboardingWindow> m_window;
};

} // namespace

std::unique_ptr<OnboardingWindowHost>
makeOnboardingWindowHost(ServiceContainer &container, std::function<void()> onComplete, std::function<void()> onClosed)
{
    const MivolkSettings &settings = container.settingsManager().settings();
    constexpr std::int64_t kMax = std::numeric_limits<std::uint32_t>::max();
    KeyCombination launcherKey = kDefaultLauncherKey;
    // A stored key out of range is never registered: the window then shows the default.
    if (settings.mainHotkeyKeyCode >= 0 && settings.mainHotkeyKeyCode <= kMax && settings.mainHotkeyModifiers >= 0 &&
        settings.mainHotkeyModifiers <= kMax) {
        launcherKey = {static_cast<std::uint32_t>(settings.mainHotkeyKeyCode),
                       static_cast<std::uint32_t>(settings.mainHotkeyModifiers)};
    }
    return std::make_unique<OnboardingWindowService>(launcherKey, std::move(onComplete), std::move(onClosed));
}

} // namespace mivolk

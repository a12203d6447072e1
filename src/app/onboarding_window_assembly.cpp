#include "app/onboarding_window_assembly.h"

#include "app/service_container.h"
#include "preferences/general_settings_model.h"
#include "ui/preferences/onboarding_window.h"

#include <QtCore/QPointer>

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
    // The key as the General tab shows it: the default for a stored value that names no key.
    const MivolkSettings &settings = container.settingsManager().settings();
    const KeyCombination launcherKey =
        GeneralSettingsModel::shownLauncherKey(settings.mainHotkeyKeyCode, settings.mainHotkeyModifiers);
    return std::make_unique<OnboardingWindowService>(launcherKey, std::move(onComplete), std::move(onClosed));
}

} // namespace mivolk

#include "preferences/onboarding_view_model.h"

namespace mivolk {

OnboardingViewModel::OnboardingViewModel(KeyCombination launcherKey, std::function<void()> onComplete, QObject *parent)
    : QObject(parent), m_hotkeyCaps(KeyCodes::combinationParts(launcherKey)), m_onComplete(std::move(onComplete))
{
    // The key the settings hold, not a fixed one: a window shown again after another key was recorded must not
    // teach a key that does nothing.
    m_steps = {
        {QStringLiteral("terminal.fill"), QStringLiteral("What Mivolk Does"),
         QStringLiteral("Your AI coding tools launcher. Invoke skills, agents, commands, and workflows instantly."),
         QStringLiteral("blue")},
        {QStringLiteral("keyboard"), QStringLiteral("Your Hotkey"),
         QStringLiteral("Press %1 anywhere to open Mivolk.").arg(KeyCodes::combinationText(launcherKey)),
         QStringLiteral("green")},
    };
}

QString OnboardingViewModel::windowTitle()
{
    return QStringLiteral("Welcome to Mivolk");
}

QString OnboardingViewModel::primaryButtonTitle() const
{
    return isLastStep() ? QStringLiteral("Get Started") : QStringLiteral("Next");
}

QList<OnboardingDot> OnboardingViewModel::dots() const
{
    QList<OnboardingDot> dots;
    for (int i = 0; i < m_steps.size(); ++i) {
        dots.append({i <= m_currentStep, i == m_currentStep ? 1.2 : 1.0});
    }
    return dots;
}

double OnboardingViewModel::borderOpacity(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? 0.2 : 0.15;
}

void OnboardingViewModel::next()
{
    if (!isLastStep()) {
        moveTo(m_currentStep + 1);
    }
}

void OnboardingViewModel::back()
{
    if (canGoBack()) {
        moveTo(m_currentStep - 1);
    }
}

void OnboardingViewModel::finish()
{
    // Escape pressed again before the window has gone must not finish twice.
    if (m_finished) {
        return;
    }
    m_finished = true;
    if (m_onComplete) {
        m_onComplete();
    }
}

void OnboardingViewModel::moveTo(int step)
{
    m_currentStep = step;
    Q_EMIT currentStepChanged(step);
}

} // namespace mivolk

#pragma once

#include "base/key_codes.h"
#include "launcher/launcher_keys.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace mivolk {

// One step of the welcome window.
struct OnboardingStep {
    QString icon; // symbol name
    QString title;
    QString description;  // shown verbatim, except on the hot-key step, which shows the hot-key block instead
    QString primaryColor; // a named system colour: the icon's and the filled dots' colour

    bool operator==(const OnboardingStep &) const = default;
};

// How one progress dot is drawn.
struct OnboardingDot {
    bool filled = false; // in the current step's colour; otherwise the secondary colour at 0.3
    double scale = 1.0;  // 1.2 for the current step

    bool operator==(const OnboardingDot &) const = default;
};

// The welcome window's state: two steps, moved through with next() and back(), finished once with finish() ("Get
// Started", or Escape on either step). Nothing of it is saved: every window starts on the first step. GUI thread.
class OnboardingViewModel final : public QObject {
    Q_OBJECT
public:
    static constexpr int kHotkeyStep = 1;

    // launcherKey: the launcher hot key the settings hold, which the hot-key step teaches. onComplete runs at the
    // first finish() only.
    OnboardingViewModel(KeyCombination launcherKey, std::function<void()> onComplete, QObject *parent = nullptr);

    static QString windowTitle();

    const QList<OnboardingStep> &steps() const { return m_steps; }
    int currentStep() const { return m_currentStep; }
    const OnboardingStep &step() const { return m_steps.at(m_currentStep); }
    bool showsHotkeyBlock() const { return m_currentStep == kHotkeyStep; }
    // One cap per key, as the keyboard names them ("Ctrl", "Shift", "Space").
    const QStringList &hotkeyCaps() const { return m_hotkeyCaps; }

    bool canGoBack() const { return m_currentStep > 0; }
    bool isLastStep() const { return m_currentStep == m_steps.size() - 1; }
    // "Next", or "Get Started" on the last step.
    QString primaryButtonTitle() const;
    QList<OnboardingDot> dots() const;
    // The window's outline: the primary colour at this opacity.
    static double borderOpacity(ColorScheme scheme);

    // Each stays inside the steps: next() on the last step and back() on the first do nothing.
    void next();
    void back();
    void finish();
    bool isFinished() const { return m_finished; }

Q_SIGNALS:
    void currentStepChanged(int step);

private:
    void moveTo(int step);

    QList<OnboardingStep> m_steps;
    QStringList m_hotkeyCaps;
    int m_currentStep = 0;
    bool m_finished = false;
    std::function<void()> m_onComplete;
};

} // namespace mivolk

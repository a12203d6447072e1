#pragma once

#include "base/key_codes.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <memory>

namespace mivolk {

class OnboardingView;
class OnboardingViewModel;

// The welcome window, "Welcome to Mivolk": a normal window of fixed size with only a close button, holding the
// welcome view: 500 x 400, or as much larger as the view needs at the font in use. Finishing the steps calls
// onComplete; the close button does not finish, it calls onClosed. Its maker hides and releases it once onComplete has
// run. GUI thread only.
class OnboardingWindow : public QWidget {
    Q_OBJECT
public:
    // How far below the centre of the screen the window sits.
    static constexpr int kOffsetBelowCentre = 50;

    // launcherKey: the launcher hot key the settings hold, which the second step shows.
    OnboardingWindow(KeyCombination launcherKey, std::function<void()> onComplete, std::function<void()> onClosed,
                     QWidget *parent = nullptr);
    ~OnboardingWindow() override;

    // Places the window, shows it in front and gives it the focus.
    void showWindow();
    void hideWindow();

    OnboardingView *view() const { return m_view; }
    OnboardingViewModel &model() const { return *m_model; }

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void centerWithOffset();

    std::unique_ptr<OnboardingViewModel> m_model;
    OnboardingView *m_view = nullptr;
    std::function<void()> m_onClosed;
    bool m_placedWithFrame = false;
};

} // namespace mivolk

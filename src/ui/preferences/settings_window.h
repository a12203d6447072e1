#pragma once

#include "ui/preferences/settings_view.h"

#include <QtWidgets/QWidget>

#include <functional>

namespace mivolk {

// The settings window, "Mivolk Settings": a normal window with only a close button, holding the tab host. It opens
// at kWidth x kHeight and may be made larger, never smaller. Where a tab needs more at the font in use, the window
// opens at what the largest tab needs (all of them are built at the first opening), and no longer goes below it; a
// tab that needs more later grows it about its middle, within the screen's free area. Made once and kept: closing it
// only hides it, so the next opening shows it as it was left. Every opening centres it again on the primary screen. GUI
// thread only.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 720;
    static constexpr int kHeight = 650;

    // onClosed runs each time the user closes the window.
    SettingsWindow(SettingsTabFactories factories, std::function<void()> onClosed, QWidget *parent = nullptr);
    ~SettingsWindow() override;

    // Centres the window, shows it in front and gives it the focus.
    void showWindow();
    // How showWindow() asks the window manager for the keyboard (see FrontApplicationTracker::activateOwnWindow);
    // when unset or answering false, the toolkit asks.
    void setActivation(std::function<bool(WId)> activate) { m_activate = std::move(activate); }
    void hideWindow();

    SettingsView *settingsView() const { return m_view; }

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void positionWindow();
    // The larger of the opening size and what the tabs need, within the screen; a window smaller than that grows.
    void updateMinimumSize();

    SettingsView *m_view = nullptr;
    std::function<void()> m_onClosed;
    std::function<bool(WId)> m_activate;
};

} // namespace mivolk

// Settings as a person uses it: opened from the tray menu and with Ctrl+comma, a new launcher key recorded on the
// General tab and pressed through XTest, and a key another program holds refused while the old one goes on working.
#include "e2e/running_app.h"
#include "support/key_press_recorder.h"
#include "support/widget_clicks.h"
#include "support/x11_clients.h"
#include "ui/preferences/general_settings_view.h"
#include "ui/preferences/settings_form.h"
#include "ui/preferences/shortcut_recorder_button.h"
#include "ui/shell/status_menu.h"

#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <optional>

using namespace mivolk;

namespace {

class SettingsEndToEndTest : public test::RunningAppTest {
protected:
    void SetUp() override
    {
        if (!onXServer()) {
            GTEST_SKIP() << kNeedsX;
        }
        startApp();
        // Alerts run their own event loop: they are answered from a timer, as a person would click.
        QObject::connect(&m_alertAnswerer, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box == nullptr) {
                return;
            }
            m_alerts.append(box->text());
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == QLatin1String("Later") || button->text() == QLatin1String("OK")) {
                    button->click();
                    return;
                }
            }
        });
        m_alertAnswerer.start(20);
    }

    QWidget *settingsWindow() const
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->windowTitle() == QLatin1String("Mivolk Settings")) {
                return widget;
            }
        }
        return nullptr;
    }

    // Clicks the launcher key's recorder and presses a combination on the X server; returns once the recorder has
    // taken it.
    void record(const QString &keys)
    {
        // A focus change still owed from before would end the recording before the key arrives, and the key would
        // then go to whoever grabs it.
        ASSERT_TRUE(waitUntilKeysGoTo(settingsWindow()));
        auto *view = settingsWindow()->findChild<GeneralSettingsView *>();
        ShortcutRecorderButton *recorder = view->controls().quickLaunch;
        ASSERT_TRUE(test::clickWhenPlaced(recorder));
        ASSERT_TRUE(view->model().isRecording(ShortcutRecorderKind::quickLaunch));
        ASSERT_EQ(QWidget::keyboardGrabber(), recorder);
        test::KeyPressRecorder presses;
        test::runXdotool({QStringLiteral("key"), keys});
        ASSERT_TRUE(test::runEventsUntil([&] { return presses.total() > 0; })) << "the key did not reach Mivolk";
        ASSERT_TRUE(test::runEventsUntil([&] {
            return !view->model().isRecording(ShortcutRecorderKind::quickLaunch) &&
                   QWidget::keyboardGrabber() == nullptr;
        }));
    }

    // Presses the launcher key; answers whether the launcher came and took the keyboard. A key pressed while the
    // launcher is still on its way would meet a showing the window manager has not finished.
    ::testing::AssertionResult pressLauncherKey(const QString &keys)
    {
        // The recorder's ungrab and the hot key's grab go out on Qt's connection, xdotool's key on its own: without
        // a round trip first the server may take the key while the keyboard is still grabbed by the recorder.
        if (const std::optional<X11Connection> x11 = qtX11Connection()) {
            test::x11RoundTrip(x11->connection);
        }
        test::runXdotool({QStringLiteral("key"), keys});
        if (!test::runEventsUntil([&] { return launcher().isLauncherVisible(); })) {
            return ::testing::AssertionFailure() << "the launcher did not open";
        }
        return waitUntilKeysGoTo(&launcher());
    }

    QTimer m_alertAnswerer;
    QStringList m_alerts;
};

TEST_F(SettingsEndToEndTest, RecordANewLauncherKeyPressItAndATakenKeyIsRefused)
{
    m_delegate->statusMenu()->action(QStringLiteral("Settings..."))->trigger();
    ASSERT_TRUE(test::runEventsUntil([&] { return settingsWindow() && settingsWindow()->isActiveWindow(); }));
    settingsWindow()->close();
    // The window manager's focus fallback for the closed window must be done, and Qt must have let go of its focus
    // window (it does so only a moment after that window lost the keyboard): a launcher shown before either is
    // deactivated by it, and hides as if clicked away.
    ASSERT_TRUE(test::windowManagerRoundTrip());
    ASSERT_TRUE(test::runEventsUntil([] { return QGuiApplication::focusWindow() == nullptr; }));

    // Ctrl+comma from the launcher brings the same window back.
    ASSERT_TRUE(openLauncher());
    ASSERT_TRUE(waitUntilKeysGoTo(&launcher()));
    QWidget *window = settingsWindow();
    test::runXdotool({QStringLiteral("key"), QStringLiteral("ctrl+comma")});
    ASSERT_TRUE(test::runEventsUntil([&] { return window->isActiveWindow(); }));
    EXPECT_FALSE(launcher().isLauncherVisible());

    record(QStringLiteral("ctrl+alt+m"));
    const MivolkSettings &stored = m_container->settingsManager().settings();
    EXPECT_EQ(stored.mainHotkeyKeyCode, 46);
    EXPECT_EQ(stored.mainHotkeyModifiers, 0x900);
    EXPECT_TRUE(test::runEventsUntil([&] { return m_alerts.contains(QStringLiteral("Restart Required")); }));
    // The alert has gone and the settings window has the keyboard back before the launcher takes it: a focus
    // change still to come would hide the launcher again.
    ASSERT_TRUE(test::runEventsUntil([] { return QApplication::activeModalWidget() == nullptr; }));
    ASSERT_TRUE(waitUntilKeysGoTo(window));
    ASSERT_TRUE(pressLauncherKey(QStringLiteral("ctrl+alt+m")));
    test::runXdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+m")}); // the key toggles it closed again
    ASSERT_TRUE(test::runEventsUntil([&] { return !launcher().isLauncherVisible(); }));

    // Another program holds Ctrl+Alt+J: recording it is refused, said in red, and Ctrl+Alt+M still opens Mivolk.
    test::OtherX11Client other;
    ASSERT_EQ(other.grab(other.keycode('j'), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1), 0);
    m_delegate->showSettings();
    ASSERT_TRUE(test::runEventsUntil([&] { return window->isActiveWindow(); }));
    const int alertsBefore = int(m_alerts.size());
    record(QStringLiteral("ctrl+alt+j"));
    auto *view = window->findChild<GeneralSettingsView *>();
    EXPECT_TRUE(view->controls().quickLaunchError->isVisible());
    EXPECT_EQ(view->controls().quickLaunch->accessibleName(), QStringLiteral("Ctrl+Alt+M"));
    EXPECT_EQ(stored.mainHotkeyKeyCode, 46);
    EXPECT_TRUE(pressLauncherKey(QStringLiteral("ctrl+alt+m")));
    EXPECT_EQ(m_alerts.size(), alertsBefore);
}

} // namespace

// The real program's launcher under the window managers people run, each on its X server: openbox (the test
// desktop's) and kwin, started here on an X server of its own at the focus-stealing setting a test asks for. Every
// opening keeps the launcher off the task bar and the pager, on every desktop; and under kwin's strict setting the
// launcher and the settings window it opens still take the keyboard, so what is typed reaches them and Return pastes
// into the terminal that was in front. A click on another window while the launcher is open leaves that window the
// keyboard, under kwin at its default and its high setting as under openbox; one on the background or a panel closes
// the launcher at once and leaves the keyboard where it was before. And Return pressed right after the query, before
// its rows are shown, pastes the row of the text typed; right after the hot key, the row over what the opening's
// rescan found.
#include "config/settings_manager.h"
#include "platform/memory_secret_store.h"
#include "support/event_loop.h"
#include "support/manual_scheduler.h"
#include "support/mivolk_process.h"
#include "support/temp_home.h"
#include "support/x11_clients.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <memory>
#include <string_view>
#include <unistd.h>

using namespace mivolk;

namespace {

// An X display with its window manager, and the X tools run on it.
class Desktop {
public:
    explicit Desktop(QString display) : m_display(std::move(display)) {}
    virtual ~Desktop() = default;

    // The environment of the test with this display.
    const QString &display() const { return m_display; }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        return environment;
    }
    // What the program printed, trimmed.
    QString run(const QString &program, const QStringList &arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(program, arguments);
        process.waitForFinished(10000);
        return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    }
    QString xdotool(const QStringList &arguments) const { return run(QStringLiteral("xdotool"), arguments); }
    void pressKey(const QString &key) const
    {
        xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), key});
    }
    // A mapped window of the process (with the exact title, when one is given); 0 when there is none.
    quint32 visibleWindow(qint64 pid, const QString &title = {}) const
    {
        QStringList arguments{QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                              QStringLiteral("--pid"), QString::number(pid)};
        if (!title.isEmpty()) {
            arguments << QStringLiteral("--name")
                      << QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$');
        }
        return xdotool(arguments).section(QLatin1Char('\n'), 0, 0).toUInt();
    }
    // The window typing reaches now.
    quint32 inputFocus() const { return xdotool({QStringLiteral("getwindowfocus")}).toUInt(); }
    // The window the window manager has active (_NET_ACTIVE_WINDOW); 0 when none.
    quint32 activeWindow() const { return xdotool({QStringLiteral("getactivewindow")}).toUInt(); }
    // The window's property as xprop prints it ("NAME(TYPE) = values"), or how it is missing.
    QString property(quint32 window, const QString &name) const
    {
        return run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), name});
    }

private:
    QString m_display;
};

// kwin on an X server of its own, with its own settings and session bus: focus-stealing prevention at the level
// given (0 none, 1 low: kwin's default, 2 medium, 3 high, 4 extreme).
class KwinDesktop final : public Desktop {
public:
    static std::unique_ptr<KwinDesktop> start(int focusStealingPreventionLevel)
    {
        auto server = std::make_unique<QProcess>();
        // The display's number, on the server's standard output once it accepts connections.
        server->start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("1440x900x24"), QStringLiteral("-nolisten"),
                       QStringLiteral("tcp")});
        QString number;
        test::runEventsUntil(
            [&] {
                number += QString::fromLatin1(server->readAllStandardOutput());
                return number.contains(QLatin1Char('\n'));
            },
            30000);
        if (!number.contains(QLatin1Char('\n'))) {
            return nullptr;
        }
        std::unique_ptr<KwinDesktop> desktop(new KwinDesktop(QLatin1Char(':') + number.trimmed(), std::move(server)));
        if (!desktop->m_settings.isValid()) {
            return nullptr;
        }
        QFile rc(desktop->m_settings.filePath(QStringLiteral("kwinrc")));
        if (!rc.open(QIODevice::WriteOnly) ||
            rc.write(QStringLiteral("[Windows]\nFocusStealingPreventionLevel=%1\n[Compositing]\nEnabled=false\n")
                         .arg(focusStealingPreventionLevel)
                         .toUtf8()) < 0) {
            return nullptr;
        }
        rc.close();
        QProcessEnvironment environment = desktop->environment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), desktop->m_settings.path());
        desktop->m_manager.setProcessEnvironment(environment);
        // Its own session: kwin, its bus and what the bus starts for it all end with one signal to the group.
        desktop->m_manager.setChildProcessModifier([] { ::setsid(); });
        // The services kwin's bus starts (its global shortcuts) go to kwin's display, never to the test desktop.
        desktop->m_manager.start(QStringLiteral("dbus-run-session"),
                                 {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                                  QStringLiteral("dbus-update-activation-environment DISPLAY XDG_CONFIG_HOME; "
                                                 "exec kwin_x11")});
        const bool managing = test::runEventsUntil(
            [&] {
                return desktop
                    ->run(QStringLiteral("xprop"),
                          {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                    .contains(QLatin1String("window id"));
            },
            30000);
        return managing ? std::move(desktop) : nullptr;
    }

    ~KwinDesktop() override
    {
        if (m_manager.processId() > 0) {
            ::kill(-static_cast<pid_t>(m_manager.processId()), SIGTERM);
            m_manager.waitForFinished(10000);
        }
        m_server->kill();
        m_server->waitForFinished(5000);
    }

private:
    KwinDesktop(QString display, std::unique_ptr<QProcess> server)
        : Desktop(std::move(display)), m_server(std::move(server))
    {
    }

    std::unique_ptr<QProcess> m_server;
    QTemporaryDir m_settings; // kwin's own XDG_CONFIG_HOME
    QProcess m_manager;
};

// xterm running a raw receiver: what the terminal sends, key by key, lands in the file unchanged.
class ReceivingTerminal {
public:
    ReceivingTerminal(const Desktop &desktop, QString output, const QString &geometry = QStringLiteral("40x10+10+10"))
        : m_desktop(desktop), m_output(std::move(output))
    {
        m_process.setProcessEnvironment(desktop.environment());
        m_process.start(QStringLiteral("xterm"),
                        {QStringLiteral("-geometry"), geometry, QStringLiteral("-e"), QStringLiteral("sh"),
                         QStringLiteral("-c"), QStringLiteral("stty raw -echo; exec cat > '%1'").arg(m_output)});
        test::runEventsUntil([&] { return (m_window = desktop.visibleWindow(m_process.processId())) != 0; });
    }
    ~ReceivingTerminal()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    ReceivingTerminal(const ReceivingTerminal &) = delete;
    ReceivingTerminal &operator=(const ReceivingTerminal &) = delete;

    quint32 window() const { return m_window; }
    // In front, as a click on it would put it; answers whether it got there.
    bool bringToFront() const
    {
        m_desktop.xdotool({QStringLiteral("windowactivate"), QString::number(m_window)});
        return test::runEventsUntil([&] { return m_desktop.inputFocus() == m_window; });
    }
    QString received() const
    {
        QFile file(m_output);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    const Desktop &m_desktop;
    QString m_output;
    QProcess m_process;
    quint32 m_window = 0;
};

// What the window manager and a program do, in the order the X server did it: the window manager's active window
// changing, and the program taking its window off the screen (the notice a program sends the window manager as it
// withdraws a window; kwin's own hiding of a window sends none). Watched from a connection of its own from the moment
// it is made.
class ActivationBeforeWithdrawalWatch {
public:
    ActivationBeforeWithdrawalWatch(const Desktop &desktop, quint32 window)
        : m_connection(xcb_connect(desktop.display().toLocal8Bit().constData(), nullptr)), m_window(window)
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        // Asked of this server: each X server numbers its atoms its own way.
        constexpr std::string_view active = "_NET_ACTIVE_WINDOW";
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, active.size(), active.data()), nullptr);
        if (atom != nullptr) {
            m_activeAtom = atom->atom;
            std::free(atom);
        }
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, root, XCB_CW_EVENT_MASK, &mask);
        // Once answered, the server reports to this connection what happens next.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    ~ActivationBeforeWithdrawalWatch() { xcb_disconnect(m_connection); }
    ActivationBeforeWithdrawalWatch(const ActivationBeforeWithdrawalWatch &) = delete;
    ActivationBeforeWithdrawalWatch &operator=(const ActivationBeforeWithdrawalWatch &) = delete;

    // Whether the active window had changed when the program withdrew the window (reads what happened up to now).
    bool activationCameFirst()
    {
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            const auto type = event->response_type & 0x7f;
            const bool sent = (event->response_type & 0x80) != 0;
            if (type == XCB_PROPERTY_NOTIFY &&
                reinterpret_cast<xcb_property_notify_event_t *>(event)->atom == m_activeAtom) {
                m_activated = m_activated || !m_withdrawn;
            } else if (type == XCB_UNMAP_NOTIFY && sent &&
                       reinterpret_cast<xcb_unmap_notify_event_t *>(event)->window == m_window) {
                m_withdrawn = true;
            }
            std::free(event);
        }
        return m_withdrawn && m_activated;
    }

private:
    xcb_connection_t *m_connection;
    quint32 m_window;
    std::uint32_t m_activeAtom = 0;
    bool m_activated = false; // before the window was withdrawn
    bool m_withdrawn = false;
};

class LauncherWindowManagersTest : public ::testing::Test {
protected:
    // One kwin per focus-stealing level for the tests that need it: it takes a few seconds to start.
    static KwinDesktop *kwin(int focusStealingPreventionLevel)
    {
        if (!s_kwins.contains(focusStealingPreventionLevel)) {
            s_kwins[focusStealingPreventionLevel] = KwinDesktop::start(focusStealingPreventionLevel);
        }
        return s_kwins[focusStealingPreventionLevel].get();
    }
    static void TearDownTestSuite() { s_kwins.clear(); }

    void SetUp() override
    {
        if (const char *reason = test::mivolkCannotRun()) {
            GTEST_SKIP() << reason;
        }
        MemorySecretStore secrets;
        test::ManualScheduler clock;
        SettingsManager settings(SettingsManager::Locations::standard(), secrets, clock);
        settings.updateOnboardingCompleted(true);
        settings.updateAutoPasteEnabled(true);
        ASSERT_TRUE(test::writeFile(m_home.path(QStringLiteral(".claude/skills/review-code/SKILL.md")),
                                    "---\nname: review-code\ndescription: Reviews the change\n---\nBody.\n"));
    }

    // The real program on the desktop, once it has its launcher key.
    std::unique_ptr<test::MivolkProcess> startProgram(const Desktop &desktop)
    {
        auto mivolk = std::make_unique<test::MivolkProcess>(test::withDetailedLog(desktop.environment()));
        if (!test::runEventsUntil([&] { return mivolk->logged(QStringLiteral("Main hotkey registered")); }, 30000)) {
            ADD_FAILURE() << mivolk->log().toStdString();
            return nullptr;
        }
        return mivolk;
    }

    static constexpr int kDefaultFocusStealingPrevention = 1;
    static constexpr int kHighFocusStealingPrevention = 3;
    static inline std::map<int, std::unique_ptr<KwinDesktop>> s_kwins; // none where one did not start
    test::TempHome m_home;
};

// What a Return sent reaches the terminal once, and nothing else does: once the terminal has the keyboard back, a key
// typed there arrives after anything the Return sent. `arrived` is what the terminal has received so far.
void expectArrivedAlone(const Desktop &desktop, const ReceivingTerminal &terminal, test::MivolkProcess &mivolk,
                        const QString &pasted, QString &arrived)
{
    arrived += pasted;
    EXPECT_TRUE(test::runEventsUntil([&] { return terminal.received() == arrived; }))
        << terminal.received().toStdString() << "\n"
        << mivolk.log().toStdString();
    ASSERT_TRUE(test::runEventsUntil([&] { return desktop.inputFocus() == terminal.window(); }));
    desktop.xdotool({QStringLiteral("type"), QStringLiteral("|")});
    arrived += QLatin1Char('|');
    ASSERT_TRUE(test::runEventsUntil([&] { return terminal.received().endsWith(QLatin1Char('|')); }));
    ASSERT_EQ(terminal.received(), arrived);
}

bool kwinInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("kwin_x11")).isEmpty();
}

} // namespace

// Window managers drop a window's states and desktop when it is hidden: each opening sets them again, so the launcher
// never shows in a task bar or pager and stays on every desktop.
TEST_F(LauncherWindowManagersTest, EveryOpeningKeepsTheLauncherOffTheTaskBarAndOnEveryDesktop)
{
    // What each manager shows of the marks. openbox keeps a window on every desktop as the desktop "all", and keeps
    // no sticky state; kwin keeps the sticky state, but puts a window the toolkit makes transient for its
    // application's group (as it makes a tool window) on the current desktop, whatever desktop the window asks for.
    struct Case {
        const char *manager;
        const Desktop *desktop;
        QStringList states;
        bool onEveryDesktop;
    };
    const QStringList offTheTaskBar{QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR"),
                                    QStringLiteral("_NET_WM_STATE_SKIP_PAGER")};
    const Desktop openbox(QProcessEnvironment::systemEnvironment().value(QStringLiteral("DISPLAY")));
    std::vector<Case> cases{{"openbox", &openbox, offTheTaskBar, true}};
    if (kwinInstalled()) {
        KwinDesktop *desktop = kwin(kHighFocusStealingPrevention);
        ASSERT_NE(desktop, nullptr) << "kwin_x11 did not start";
        cases.push_back({"kwin", desktop, offTheTaskBar + QStringList{QStringLiteral("_NET_WM_STATE_STICKY")}, false});
    }
    for (const Case &each : cases) {
        SCOPED_TRACE(each.manager);
        const std::unique_ptr<test::MivolkProcess> mivolk = startProgram(*each.desktop);
        ASSERT_TRUE(mivolk);
        for (int opening = 1; opening <= 3; ++opening) {
            SCOPED_TRACE(opening);
            each.desktop->pressKey(QStringLiteral("ctrl+shift+space"));
            quint32 launcher = 0;
            ASSERT_TRUE(test::runEventsUntil([&] {
                return (launcher = each.desktop->visibleWindow(mivolk->pid(), QStringLiteral("Mivolk"))) != 0;
            })) << mivolk->log().toStdString();
            const QString states = each.desktop->property(launcher, QStringLiteral("_NET_WM_STATE"));
            for (const QString &state : each.states) {
                EXPECT_TRUE(states.contains(state)) << state.toStdString() << " missing: " << states.toStdString();
            }
            if (each.onEveryDesktop) {
                EXPECT_EQ(each.desktop->property(launcher, QStringLiteral("_NET_WM_DESKTOP")),
                          QStringLiteral("_NET_WM_DESKTOP(CARDINAL) = 4294967295"));
            }
            // The launcher key again closes it.
            each.desktop->pressKey(QStringLiteral("ctrl+shift+space"));
            ASSERT_TRUE(test::runEventsUntil(
                [&] { return each.desktop->visibleWindow(mivolk->pid(), QStringLiteral("Mivolk")) == 0; }));
        }
    }
}

// kwin at its high focus-stealing prevention turns down an application's own request for the keyboard while another
// application's window has it. The launcher and the settings window ask as a pager does, which it grants: what is
// typed reaches the launcher, Return pastes into the terminal that was in front (and nothing typed reaches it), and
// the settings window the launcher opens comes to front with the keyboard.
TEST_F(LauncherWindowManagersTest, UnderKwinsHighFocusStealingPreventionTheLauncherAndSettingsTakeTheKeyboard)
{
    if (!kwinInstalled()) {
        GTEST_SKIP() << "needs kwin_x11 (scripts/install-deps.sh installs it)";
    }
    const KwinDesktop *desktop = kwin(kHighFocusStealingPrevention);
    ASSERT_NE(desktop, nullptr) << "kwin_x11 did not start";
    const ReceivingTerminal terminal(*desktop, m_home.path(QStringLiteral("received")));
    ASSERT_NE(terminal.window(), 0u);
    const std::unique_ptr<test::MivolkProcess> mivolk = startProgram(*desktop);
    ASSERT_TRUE(mivolk);

    const auto openLauncher = [&] {
        quint32 launcher = 0;
        desktop->pressKey(QStringLiteral("ctrl+shift+space"));
        return test::runEventsUntil([&] {
            launcher = desktop->visibleWindow(mivolk->pid(), QStringLiteral("Mivolk"));
            return launcher != 0 && desktop->inputFocus() == launcher;
        });
    };

    // The query, and Return once its one result is shown: the invocation, and only it, reaches the terminal.
    ASSERT_TRUE(terminal.bringToFront());
    ASSERT_TRUE(openLauncher()) << mivolk->log().toStdString();
    desktop->xdotool(
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("review")});
    ASSERT_TRUE(test::runEventsUntil([&] { return mivolk->logged(QStringLiteral("(results: 1)")); }))
        << mivolk->log().toStdString();
    desktop->pressKey(QStringLiteral("Return"));
    EXPECT_TRUE(test::runEventsUntil([&] { return terminal.received() == QLatin1String("/review-code"); }))
        << terminal.received().toStdString();

    // The settings window the launcher opens.
    ASSERT_TRUE(terminal.bringToFront());
    ASSERT_TRUE(openLauncher()) << mivolk->log().toStdString();
    desktop->pressKey(QStringLiteral("ctrl+comma"));
    EXPECT_TRUE(test::runEventsUntil([&] {
        const quint32 settings = desktop->visibleWindow(mivolk->pid(), QStringLiteral("Mivolk Settings"));
        return settings != 0 && desktop->inputFocus() == settings;
    })) << mivolk->log().toStdString();
    EXPECT_EQ(terminal.received(), QLatin1String("/review-code"));
}

// A practised typist presses Return within the pause after the last letter, or over the rows of the text before:
// what arrives in the terminal is the first row of the text typed, once, whenever Return comes.
TEST_F(LauncherWindowManagersTest, AReturnRightAfterTheQueryPastesTheRowOfTheTextTyped)
{
    for (const char *name : {"webapp-testing", "frontend-design", "mcp-builder", "claude-api"}) {
        ASSERT_TRUE(test::writeFile(m_home.path(QStringLiteral(".claude/skills/%1/SKILL.md").arg(QLatin1String(name))),
                                    QByteArray("---\nname: ") + name + "\ndescription: A skill\n---\nBody.\n"));
    }
    const Desktop desktop(QProcessEnvironment::systemEnvironment().value(QStringLiteral("DISPLAY")));
    const ReceivingTerminal terminal(desktop, m_home.path(QStringLiteral("received")));
    ASSERT_NE(terminal.window(), 0u);
    const std::unique_ptr<test::MivolkProcess> mivolk = startProgram(desktop);
    ASSERT_TRUE(mivolk);

    struct Case {
        const char *name;
        QString before;      // typed first, and its rows waited for
        QStringList replace; // the keys that then take it away
        QString typed;       // 40 ms between letters
        int returnAfterMs;   // after the last letter, in the same stream of keys
        QString pasted;
    };
    const QStringList backSpaces(3, QStringLiteral("BackSpace"));
    const Case cases[] = {
        {"Return at once", {}, {}, QStringLiteral("webapp"), 0, QStringLiteral("/webapp-testing")},
        {"Return 60 ms after", {}, {}, QStringLiteral("webapp"), 60, QStringLiteral("/webapp-testing")},
        {"Return 300 ms after", {}, {}, QStringLiteral("webapp"), 300, QStringLiteral("/webapp-testing")},
        {"front replaced by claude",
         QStringLiteral("front"),
         {QStringLiteral("ctrl+a")},
         QStringLiteral("claude"),
         50,
         QStringLiteral("/claude-api")},
        {"mcp emptied, then claude", QStringLiteral("mcp"), backSpaces, QStringLiteral("claude"), 0,
         QStringLiteral("/claude-api")},
    };
    // The window's height follows the rows the launcher shows.
    const QRegularExpression kRowsShown(QStringLiteral("\\(results: [1-9]"));
    // Keys 40 ms apart, for one stream of keys whose pace is xdotool's alone: "type" would take the rest of the stream
    // as text, "key" takes key names (the texts here are lower-case letters, each its own key name).
    const auto keysOf = [](const QStringList &names) {
        return QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")} + names;
    };
    const auto letters = [&](const QString &text) {
        QStringList names;
        for (const QChar letter : text) {
            names << QString(letter);
        }
        return keysOf(names);
    };
    QString arrived;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(terminal.bringToFront());
        desktop.pressKey(QStringLiteral("ctrl+shift+space"));
        // The launcher has the keyboard (the toast of the case before, also named so, never takes it).
        ASSERT_TRUE(test::runEventsUntil([&] {
            return desktop.xdotool({QStringLiteral("getwindowfocus"), QStringLiteral("getwindowname")}) ==
                   QLatin1String("Mivolk");
        })) << mivolk->log().toStdString();
        QStringList keys;
        if (!c.before.isEmpty()) {
            const qsizetype shown = mivolk->log().count(kRowsShown);
            desktop.xdotool(letters(c.before));
            ASSERT_TRUE(test::runEventsUntil([&] { return mivolk->log().count(kRowsShown) > shown; }))
                << mivolk->log().toStdString();
            keys << keysOf(c.replace);
        }
        keys << letters(c.typed);
        if (c.returnAfterMs > 0) {
            keys << QStringLiteral("sleep") << QString::number(c.returnAfterMs / 1000.0);
        }
        desktop.xdotool(keys << QStringLiteral("key") << QStringLiteral("Return"));
        expectArrivedAlone(desktop, terminal, *mivolk, c.pasted, arrived);
    }
}

// A skill written while the launcher is closed, its name typed right after the hot key and Return at once: what
// arrives is that skill, found by the rescan the opening starts, never a row of the components known before it (nor
// nothing). A library of some thousands of components makes the rescan outlast the typing whatever the machine's pace.
TEST_F(LauncherWindowManagersTest, AReturnRightAfterTheHotKeyRunsAComponentWrittenWhileTheLauncherWasClosed)
{
    for (int i = 0; i < 20000; ++i) {
        const QString name = QStringLiteral("filler-%1").arg(i, 5, 10, QLatin1Char('0'));
        ASSERT_TRUE(test::writeFile(m_home.path(QStringLiteral(".claude/skills/%1/SKILL.md").arg(name)),
                                    "---\nname: " + name.toUtf8() + "\ndescription: A skill\n---\n"));
    }
    const Desktop desktop(QProcessEnvironment::systemEnvironment().value(QStringLiteral("DISPLAY")));
    const ReceivingTerminal terminal(desktop, m_home.path(QStringLiteral("received")));
    ASSERT_NE(terminal.window(), 0u);
    const std::unique_ptr<test::MivolkProcess> mivolk = startProgram(desktop);
    ASSERT_TRUE(mivolk);
    const QString scanned = QStringLiteral("[LaunchToolScan] Scan complete");

    QString arrived;
    // zq2 after zq1: the one known before the opening is the row its search finds first.
    for (const QString &name : {QStringLiteral("zq1"), QStringLiteral("zq2")}) {
        SCOPED_TRACE(name.toStdString());
        // Every scan so far, the start-up's among them, has ended: the skill is new to the launcher.
        ASSERT_TRUE(test::runEventsUntil([&] {
            const qsizetype ended = mivolk->log().count(scanned);
            return ended > 0 &&
                   ended == mivolk->log().count(QStringLiteral("[LaunchToolScan] Background scan started"));
        })) << mivolk->log().toStdString();
        ASSERT_TRUE(test::writeFile(m_home.path(QStringLiteral(".claude/skills/%1/SKILL.md").arg(name)),
                                    "---\nname: " + name.toUtf8() + "\ndescription: Written while closed\n---\n"));
        ASSERT_TRUE(terminal.bringToFront());
        const qsizetype scansBefore = mivolk->log().count(scanned);
        desktop.pressKey(QStringLiteral("ctrl+shift+space"));
        ASSERT_TRUE(test::runEventsUntil([&] {
            return desktop.xdotool({QStringLiteral("getwindowfocus"), QStringLiteral("getwindowname")}) ==
                   QLatin1String("Mivolk");
        })) << mivolk->log().toStdString();
        QStringList keys{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")};
        for (const QChar letter : name) {
            keys << QString(letter);
        }
        desktop.xdotool(keys << QStringLiteral("Return"));
        EXPECT_EQ(mivolk->log().count(scanned), scansBefore) << "the rescan answered before the Return was typed";
        expectArrivedAlone(desktop, terminal, *mivolk, QLatin1Char('/') + name, arrived);
    }
}

// A click on another window while the launcher is open gives that window the keyboard. kwin, when the window it has
// active goes, gives the keyboard to the window before it: here the terminal that was in front when the launcher
// opened, if the launcher went before kwin had made the clicked terminal active. So each round checks both that the
// launcher left only after the window manager's active window had changed (under every manager: a race lost only now
// and then is caught every time that way) and where the typing lands. A click that no window manager answers with an
// activation, on the bare background or on a panel, closes the launcher at once, leaving the keyboard with the window
// that had it before; the launcher key then opens it again with the keyboard (the next round).
TEST_F(LauncherWindowManagersTest, AClickElsewhereLeavesTheKeyboardWhereTheWindowManagerPutsIt)
{
    struct Case {
        const char *manager;
        const Desktop *desktop;
        // openbox answers a click on its background by taking the keyboard from every window, unless the launcher
        // went first and openbox gave the keyboard back already; kwin leaves it where it gives it.
        bool backgroundMayTakeTheKeyboard;
    };
    const Desktop openbox(QProcessEnvironment::systemEnvironment().value(QStringLiteral("DISPLAY")));
    std::vector<Case> cases{{"openbox", &openbox, true}};
    if (kwinInstalled()) {
        for (const auto &[name, level] : {std::pair{"kwin at its default", kDefaultFocusStealingPrevention},
                                          std::pair{"kwin at high", kHighFocusStealingPrevention}}) {
            const KwinDesktop *desktop = kwin(level);
            ASSERT_NE(desktop, nullptr) << name << ": kwin_x11 did not start";
            cases.push_back({name, desktop, false});
        }
    }
    enum class Clicked { window, background, panel };
    struct Row {
        const char *name;
        Clicked clicked;
        int rounds;
    };
    const Row rows[] = {{"another window", Clicked::window, 5},
                        {"the background", Clicked::background, 2},
                        {"a panel", Clicked::panel, 2}};
    for (const Case &each : cases) {
        SCOPED_TRACE(each.manager);
        const Desktop &desktop = *each.desktop;
        // Side by side, both clear of the launcher in the middle of the screen; the panel along the bottom left, and
        // bare background above it.
        const QString name = QString::fromLatin1(each.manager).replace(QLatin1Char(' '), QLatin1Char('-'));
        const ReceivingTerminal before(desktop, m_home.path(name + QStringLiteral("-before")));
        const ReceivingTerminal clicked(desktop, m_home.path(name + QStringLiteral("-clicked")),
                                        QStringLiteral("40x10+1150+10"));
        const test::ForeignWindow panel({"_NET_WM_WINDOW_TYPE_DOCK", std::nullopt, false, false},
                                        QRect(0, 850, 300, 40), desktop.display());
        ASSERT_NE(before.window(), 0u);
        ASSERT_NE(clicked.window(), 0u);
        ASSERT_NE(panel.window(), 0u);
        const std::unique_ptr<test::MivolkProcess> mivolk = startProgram(desktop);
        ASSERT_TRUE(mivolk);
        const auto openLauncher = [&] {
            quint32 launcher = 0;
            desktop.pressKey(QStringLiteral("ctrl+shift+space"));
            const bool opened = test::runEventsUntil([&] {
                launcher = desktop.visibleWindow(mivolk->pid(), QStringLiteral("Mivolk"));
                return launcher != 0 && desktop.inputFocus() == launcher;
            });
            return opened ? launcher : 0;
        };
        const QString kClickOnNothing = QStringLiteral("Click outside on nothing the window manager makes active");
        qsizetype clicksOnNothing = 0;
        QString typedBefore;
        QString typedClicked;
        for (const Row &row : rows) {
            SCOPED_TRACE(row.name);
            for (int round = 1; round <= row.rounds; ++round) {
                SCOPED_TRACE(round);
                ASSERT_TRUE(before.bringToFront());
                const quint32 launcher = openLauncher();
                ASSERT_NE(launcher, 0u) << mivolk->log().toStdString();
                ActivationBeforeWithdrawalWatch order(desktop, launcher);

                QStringList click{QStringLiteral("mousemove")};
                switch (row.clicked) {
                case Clicked::window:
                    click << QStringLiteral("--window") << QString::number(clicked.window()) << QStringLiteral("20")
                          << QStringLiteral("20");
                    break;
                case Clicked::background:
                    click << QStringLiteral("100") << QStringLiteral("600");
                    break;
                case Clicked::panel:
                    click << QStringLiteral("--window") << QString::number(panel.window()) << QStringLiteral("150")
                          << QStringLiteral("20");
                    break;
                }
                desktop.xdotool(click << QStringLiteral("click") << QStringLiteral("1"));
                // Settled: the launcher gone, and the window manager's active window the one that has the keyboard
                // (none, where the window manager took it from every window).
                const bool mayBeTaken = row.clicked == Clicked::background && each.backgroundMayTakeTheKeyboard;
                ASSERT_TRUE(test::runEventsUntil([&] {
                    const quint32 focus = desktop.inputFocus();
                    const quint32 active = desktop.activeWindow();
                    return desktop.visibleWindow(mivolk->pid(), QStringLiteral("Mivolk")) == 0 &&
                           ((mayBeTaken && active == 0) ||
                            ((focus == before.window() || focus == clicked.window()) && active == focus));
                })) << mivolk->log().toStdString();
                if (row.clicked == Clicked::window) {
                    EXPECT_TRUE(order.activationCameFirst());
                } else {
                    // Closed by the click itself, not by the bound a click on a window waits for at most.
                    ++clicksOnNothing;
                    EXPECT_TRUE(test::runEventsUntil([&] {
                        return mivolk->log().count(kClickOnNothing) == clicksOnNothing;
                    })) << mivolk->log().toStdString();
                }
                if (mayBeTaken && desktop.activeWindow() == 0) {
                    continue; // typing reaches no window
                }
                const QString text = QStringLiteral("r%1").arg(round);
                desktop.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
                ASSERT_TRUE(test::runEventsUntil([&] {
                    return before.received().size() + clicked.received().size() ==
                           typedBefore.size() + typedClicked.size() + text.size();
                }));
                (row.clicked == Clicked::window ? typedClicked : typedBefore) += text;
                ASSERT_EQ(clicked.received(), typedClicked)
                    << "the terminal in front before got " << before.received().toStdString();
                ASSERT_EQ(before.received(), typedBefore);
            }
        }
    }
}

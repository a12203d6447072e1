// The paste as a person meets it with the real program: the hot key over a window, a query, Return, and the text
// arriving there once, as soon as that window can read the clipboard; the launcher asked for again before the paste
// went out; and what the toast then says. Real terminals read the paste raw (a stray or doubled key would show).
#include "e2e/running_app.h"
#include "search/tools_manager.h"
#include "support/log_capture.h"
#include "support/toast_recorder.h"
#include "system/paste_simulator.h"

#include <QtCore/QFile>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <csignal>

using namespace mivolk;

namespace {

const QString kPasted = QStringLiteral("/review-code copied and pasted");

// A terminal command that writes every byte it receives to a file as it arrives; the file appears once the terminal
// is set up that way.
QStringList rawReceiver(const QString &file)
{
    return {QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("stty raw -echo; exec cat > '%1'").arg(file)};
}

class LauncherPasteTest : public test::RunningAppTest {
protected:
    void SetUp() override
    {
        if (!onXServer()) {
            GTEST_SKIP() << kNeedsX;
        }
        ASSERT_TRUE(test::writeFile(m_home.path(QStringLiteral(".claude/skills/review-code/SKILL.md")),
                                    "---\nname: review-code\ndescription: Reviews the change\n---\nBody.\n"));
        ServiceContainer::Options options;
        options.toastPresenter = &m_toasts;
        startApp(options, [](ServiceContainer &services) { services.settingsManager().updateAutoPasteEnabled(true); });
        ASSERT_TRUE(test::runEventsUntil([&] { return !m_container->toolsManager().tools().isEmpty(); }, 10000))
            << "the start-up scan did not find the skill";
    }

    QString received() const
    {
        QFile file(m_output);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    bool receiverStarted() const
    {
        return test::runEventsUntil([&] { return QFile::exists(m_output); });
    }

    // The launcher opened by its hot key over whatever is in front, "review" typed, and its row first.
    bool openWithReview()
    {
        if (!openLauncher()) {
            return false;
        }
        typeText(QStringLiteral("review"));
        return test::runEventsUntil([&] {
            return model().searchText() == QLatin1String("review") && model().hasResults() &&
                   model().results().first().title == QLatin1String("review-code");
        });
    }
    static void pressReturn() { test::runXdotool({QStringLiteral("key"), QStringLiteral("Return")}); }

    // Nothing of a paste is left to come: no wait for the window's return or for the clipboard, no toast queued.
    bool pasteIsOver()
    {
        return test::runEventsUntil([&] {
            return !launcher().isLauncherVisible() && !m_container->pasteDelivery().isWaiting() &&
                   !m_toasts.made().isEmpty() && m_container->toastManager().queuedCount() == 0;
        });
    }

    test::ToastRecorder m_toasts;
    QString m_output = m_home.path(QStringLiteral("received.txt"));
};

// A window the paste goes into, and whether its terminal is busy (stopped, as a terminal flooded with output or a
// loaded machine is) from just before Return until a moment after.
struct Receiver {
    const char *name;
    bool busy;
    bool busyFirst = false; // busy at the first paste too, when nothing is known of it yet
};

void PrintTo(const Receiver &receiver, std::ostream *out)
{
    *out << receiver.name << (receiver.busyFirst ? " (busy from the first)" : receiver.busy ? " (busy)" : "");
}

std::string receiverName(const ::testing::TestParamInfo<Receiver> &info)
{
    std::string name = info.param.name;
    std::ranges::replace(name, '-', '_');
    return info.param.busyFirst ? name + "_busyFromTheFirst" : info.param.busy ? name + "_busy" : name;
}

class LauncherPasteIntoReceiverTest : public LauncherPasteTest, public ::testing::WithParamInterface<Receiver> {
protected:
    // The terminal running the receiver; nothing when it is not installed. mate-terminal's window belongs to the
    // process started, gnome-terminal's to its server, started as the process.
    std::unique_ptr<test::ClientWindow> startReceiver()
    {
        const QString name = QString::fromLatin1(GetParam().name);
        if (name == QLatin1String("xterm")) {
            return std::make_unique<test::XtermWindow>(rawReceiver(m_output));
        }
        if (name == QLatin1String("gnome-terminal")) {
            return test::GnomeTerminalWindow::isInstalled()
                       ? std::make_unique<test::GnomeTerminalWindow>(rawReceiver(m_output))
                       : nullptr;
        }
        if (QStandardPaths::findExecutable(name).isEmpty()) {
            return nullptr;
        }
        return std::make_unique<test::ClientWindow>(
            name, QStringList{QStringLiteral("--disable-factory"), QStringLiteral("-x")} + rawReceiver(m_output));
    }
};

// Lets a stopped process go on, also when the test ends early.
class Stopped {
public:
    explicit Stopped(qint64 pid) : m_pid(pid) { ::kill(static_cast<pid_t>(m_pid), SIGSTOP); }
    ~Stopped() { resume(); }
    bool resumed() const { return m_pid == 0; }
    Stopped(const Stopped &) = delete;
    Stopped &operator=(const Stopped &) = delete;
    void resume()
    {
        if (std::exchange(m_pid, 0) != 0) {
            ::kill(static_cast<pid_t>(m_pid), SIGCONT);
        }
    }

private:
    qint64 m_pid;
};

} // namespace

// The first paste into a window teaches whether its client asks for the clipboard's formats at a change of owner; the
// second goes by that: a window that never asks (xterm) gets the key as soon as it is in front again, one that asks
// gets it once it has been answered, also when it was busy at the change and asks late. Each arrives once.
TEST_P(LauncherPasteIntoReceiverTest, EachPasteArrivesOnceAndAKnownWindowIsWaitedForOnlyAsItNeeds)
{
    const std::unique_ptr<test::ClientWindow> terminal = startReceiver();
    if (!terminal) {
        GTEST_SKIP() << GetParam().name << " is not installed";
    }
    ASSERT_NE(terminal->window(), 0u);
    ASSERT_TRUE(receiverStarted());
    terminal->activate();
    ASSERT_TRUE(test::runEventsUntil([&] { return terminal->isActive(); }));

    // Stopped from just before Return until 0.3 s later, as a terminal busy with output is.
    QObject whileThisTestRuns;
    std::optional<Stopped> busy;
    const auto pressReturnWhileBusy = [&](bool stopped) {
        if (stopped) {
            busy.emplace(terminal->pid());
            QTimer::singleShot(300, &whileThisTestRuns, [&busy] { busy->resume(); });
        }
        pressReturn();
    };

    ASSERT_TRUE(openWithReview());
    pressReturnWhileBusy(GetParam().busyFirst);
    if (GetParam().busyFirst) {
        // Nothing is known of it yet: the key goes at the short bound, and the terminal may drop it; its late answer
        // to the change tells that it asks.
        ASSERT_TRUE(pasteIsOver());
        ASSERT_TRUE(test::runEventsUntil([&] { return busy->resumed(); }));
        // A key typed now arrives after anything the terminal made of the paste.
        test::runXdotool({QStringLiteral("type"), QStringLiteral("|")});
        ASSERT_TRUE(test::runEventsUntil([&] { return received().endsWith(QLatin1Char('|')); }))
            << received().toStdString();
    } else {
        EXPECT_TRUE(test::runEventsUntil([&] { return received() == QLatin1String("/review-code"); }, 5000))
            << received().toStdString();
        ASSERT_TRUE(pasteIsOver());
    }
    EXPECT_EQ(m_toasts.messages(), QStringList{kPasted});
    const QString first = received();
    EXPECT_TRUE(first == QLatin1String("/review-code") ||
                (GetParam().busyFirst && (first == QLatin1String("|") || first == QLatin1String("/review-code|"))))
        << first.toStdString();

    test::LogCapture log;
    ASSERT_TRUE(openWithReview());
    pressReturnWhileBusy(GetParam().busy);
    EXPECT_TRUE(test::runEventsUntil([&] { return received() == first + QStringLiteral("/review-code"); }, 5000))
        << received().toStdString();
    const QString known = QString::fromLatin1(GetParam().name) == QLatin1String("xterm")
                              ? QStringLiteral("it does not ask")
                              : QStringLiteral("it asked and was answered");
    EXPECT_TRUE(log.contains(known)) << log.joined().toStdString();
    test::runXdotool({QStringLiteral("type"), QStringLiteral(".")});
    EXPECT_TRUE(test::runEventsUntil([&] { return received() == first + QStringLiteral("/review-code."); }))
        << received().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Terminals, LauncherPasteIntoReceiverTest,
                         ::testing::Values(Receiver{"xterm", false}, Receiver{"gnome-terminal", false},
                                           Receiver{"gnome-terminal", true}, Receiver{"mate-terminal", false},
                                           Receiver{"mate-terminal", true}, Receiver{"gnome-terminal", true, true}),
                         receiverName);

// The launcher asked for again right after Return, before the paste went out: the paste goes first, into the window
// it was meant for, or not at all (the toast says which), and never into the launcher's own field.
TEST_F(LauncherPasteTest, AQuickReopenPastesFirstIntoTheWindowOrNotAtAllNeverIntoTheLauncher)
{
    test::XtermWindow terminal(rawReceiver(m_output));
    ASSERT_TRUE(receiverStarted());
    terminal.activate();
    ASSERT_TRUE(test::runEventsUntil([&] { return terminal.isActive(); }));

    test::LogCapture log;
    ASSERT_TRUE(openWithReview());
    pressReturn();
    ASSERT_TRUE(test::runEventsUntil([&] { return !launcher().isLauncherVisible(); }));
    ASSERT_TRUE(openLauncher());
    // The paste was decided: its key went out (or it was given up) by the time anything typed now arrives.
    ASSERT_TRUE(test::runEventsUntil([&] {
        return log.contains(QStringLiteral("for the front window")) ||
               m_toasts.messages().contains(kPasteManuallyMessage);
    }));
    typeText(QStringLiteral("x"));
    EXPECT_TRUE(test::runEventsUntil([&] { return model().searchText().endsWith(QLatin1Char('x')); }));
    EXPECT_EQ(model().searchText(), QStringLiteral("x"));
    ASSERT_FALSE(m_toasts.made().isEmpty());
    if (m_toasts.messages().first() == kPasted) {
        EXPECT_TRUE(test::runEventsUntil([&] { return received() == QLatin1String("/review-code"); }))
            << received().toStdString();
    } else {
        EXPECT_EQ(m_toasts.messages().first(), kPasteManuallyMessage);
        EXPECT_EQ(received(), QString());
    }
    EXPECT_EQ(m_toasts.made().size() + m_container->toastManager().queuedCount(), 1u)
        << m_toasts.messages().join(QLatin1String(", ")).toStdString();
}

// No window to paste into: the text is on the clipboard, and the only toast asks to paste it by hand.
TEST_F(LauncherPasteTest, OnAnEmptyDesktopTheToastAsksToPasteByHand)
{
    ASSERT_TRUE(openWithReview());
    pressReturn();
    ASSERT_TRUE(pasteIsOver());
    EXPECT_EQ(m_toasts.messages(), QStringList{kPasteManuallyMessage});
}

TEST_F(LauncherPasteTest, WhenTheWindowInFrontClosedMeanwhileTheToastAsksToPasteByHand)
{
    qint64 pid = 0;
    {
        test::XtermWindow terminal;
        pid = terminal.pid();
        terminal.activate();
        ASSERT_TRUE(test::runEventsUntil([&] { return terminal.isActive(); }));
        ASSERT_TRUE(openWithReview());
    }
    ASSERT_TRUE(test::runEventsUntil([&] {
        return std::ranges::none_of(m_container->frontApplicationTracker().runningApplications(),
                                    [&](const RunningApplication &app) { return app.processId == pid; });
    }));
    pressReturn();
    ASSERT_TRUE(pasteIsOver());
    EXPECT_EQ(m_toasts.messages(), QStringList{kPasteManuallyMessage});
}

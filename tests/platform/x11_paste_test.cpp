#include "base/scheduler.h"
#include "platform/linux/qt_clipboard_pasteboard.h"
#include "platform/linux/x11_accessibility_trust.h"
#include "platform/linux/x11_clipboard_readiness.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_front_application_tracker.h"
#include "platform/linux/xtest_key_stroke_sender.h"
#include "support/event_loop.h"
#include "support/x11_clients.h"
#include "system/accessibility_permission_checker.h"
#include "system/app_focus_observer.h"
#include "system/paste_action.h"
#include "system/paste_simulator.h"
#include "system/permission_manager.h"
#include "system/toast_notifier.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <algorithm>

using namespace mivolk;
using namespace std::chrono_literals;

namespace {

// The launcher waits 0.3 s; a busy test machine can take longer to hand the focus over, and what these tests check
// is the key stroke reaching the window.
constexpr std::chrono::milliseconds kFocusTimeout{5000};

// A terminal command that writes every byte it receives to a file as it arrives (a raw terminal: no line buffering,
// no echo, no key taken by the terminal driver, so a stray control key shows). The file appears once the terminal is
// set up that way: text typed before would wait in the line buffer.
QString recordingShellCommand(const QString &file)
{
    return QStringLiteral("stty raw -echo; exec cat > '%1'").arg(file);
}

// The paste as the application runs it: the launcher stand-in is in front, the text goes on the clipboard, the
// launcher hides, focus goes back to the remembered application, and once that is active the key stroke is sent.
class X11PasteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qtX11Connection()) {
            GTEST_SKIP() << x11UnavailableReason().toStdString();
        }
        ASSERT_TRUE(m_dir.isValid());
        // Made before the clipboard is taken, as the application makes it with its pasteboard.
        m_readiness = std::make_unique<X11ClipboardReadiness>(readinessBound());
        m_delivery = std::make_unique<PasteDelivery>(m_simulator, *m_readiness, m_tracker, m_toasts, m_scheduler);
    }
    void TearDown() override
    {
        m_delivery.reset();
        m_readiness.reset();
    }

    // How long the paste waits for a window nothing is known of before it sends the key.
    virtual std::chrono::milliseconds readinessBound() const { return X11ClipboardReadiness::kUnknownBound; }

    QString outputFile() const { return m_dir.filePath(QStringLiteral("received.txt")); }

    // The recording command in the terminal has started.
    bool recorderStarted() const
    {
        return test::runEventsUntil([&] { return QFile::exists(outputFile()); });
    }

    QString received() const
    {
        QFile file(outputFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Answers whether the key stroke was sent.
    bool pasteInto(test::ClientWindow &target, const QString &text)
    {
        if (target.window() == 0) {
            ADD_FAILURE() << "the target window did not appear";
            return false;
        }
        target.activate();
        const bool inFront = test::runEventsUntil([&] {
            const auto front = m_tracker.frontApplication();
            return front && front->processId == target.pid();
        });
        if (!inFront) {
            ADD_FAILURE() << "the target did not come to the front";
            return false;
        }
        m_permissions.updateLastActiveApplication();

        QWidget launcher;
        launcher.setWindowTitle(QStringLiteral("launcher"));
        launcher.resize(300, 80);
        launcher.show();
        if (!test::runEventsUntil([&] { return launcher.windowHandle()->isExposed(); })) {
            ADD_FAILURE() << "the launcher stand-in was not shown";
            return false;
        }
        test::runXdotool(
            {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(launcher.winId())});

        m_pasteboard.clearContents();
        m_pasteboard.setString(text, PasteboardType::string);
        launcher.hide();

        const std::optional<RunningApplication> previous = m_permissions.lastActiveApplication();
        if (!previous || !m_tracker.activate(*previous)) {
            ADD_FAILURE() << "nothing to hand the focus back to";
            return false;
        }
        // Shared with the callbacks: a wait that outlives this call must not write to it once it is gone.
        auto focused = std::make_shared<std::optional<bool>>();
        m_toasts.toasts.clear();
        m_focus.waitUntilActive(
            *previous, kFocusTimeout,
            [this, focused] {
                *focused = true;
                m_delivery->pasteIntoFront(QStringLiteral("pasted"));
            },
            [focused] { *focused = false; });
        test::runEventsUntil([&] { return focused->has_value() && !m_delivery->isWaiting(); });
        return m_toasts.toasts == QList<std::pair<QString, ToastType>>{{QStringLiteral("pasted"), ToastType::success}};
    }

    // What the paste told the user.
    class RecordingToasts final : public ToastNotifying {
    public:
        void showToast(const QString &message, ToastType type) override { toasts.append({message, type}); }
        QList<std::pair<QString, ToastType>> toasts;
    };

    QTemporaryDir m_dir;
    X11FrontApplicationTracker m_tracker;
    X11AccessibilityTrust m_trust;
    PermissionManager m_permissions{m_tracker, m_trust, QCoreApplication::applicationPid()};
    QtScheduler m_scheduler;
    AppFocusObserver m_focus{m_tracker, m_scheduler};
    QtClipboardPasteboard m_pasteboard;
    XTestKeyStrokeSender m_sender;
    DefaultPasteSimulator m_simulator{m_sender};
    RecordingToasts m_toasts;
    std::unique_ptr<X11ClipboardReadiness> m_readiness;
    std::unique_ptr<PasteDelivery> m_delivery;
};

// A terminal that asks for the clipboard's formats at every change of its owner and drops a paste key that comes
// before the owner's answer.
struct AskingTerminal {
    const char *name;
    bool typedFirst; // the person had typed something before opening the launcher
};

void PrintTo(const AskingTerminal &terminal, std::ostream *out)
{
    *out << terminal.name << (terminal.typedFirst ? " after typed text" : "");
}

std::string testName(const ::testing::TestParamInfo<AskingTerminal> &info)
{
    std::string name = info.param.name;
    std::ranges::replace(name, '-', '_');
    return info.param.typedFirst ? name + "_afterTypedText" : name;
}

class X11PasteIntoAskingTerminalTest : public X11PasteTest, public ::testing::WithParamInterface<AskingTerminal> {
protected:
    // Far beyond the wait for the key stroke: only the window's own request, answered, lets the key out in time.
    std::chrono::milliseconds readinessBound() const override { return std::chrono::minutes(1); }

    // The terminal running the recording command; nothing when it is not installed.
    std::unique_ptr<test::ClientWindow> startTerminal(const QString &name)
    {
        const QString command = recordingShellCommand(outputFile());
        if (name == QLatin1String("mate-terminal")) {
            if (QStandardPaths::findExecutable(name).isEmpty()) {
                return nullptr;
            }
            return std::make_unique<test::ClientWindow>(name, QStringList{QStringLiteral("--disable-factory"),
                                                                          QStringLiteral("-x"), QStringLiteral("sh"),
                                                                          QStringLiteral("-c"), command});
        }
        if (!test::GnomeTerminalWindow::isInstalled()) {
            return nullptr;
        }
        return std::make_unique<test::GnomeTerminalWindow>(
            QStringList{QStringLiteral("sh"), QStringLiteral("-c"), command});
    }

    // Types into the front window and waits until the recorder has it all.
    bool typeAndWait(const QString &text, const QString &expected)
    {
        test::runXdotool({QStringLiteral("type"), text});
        return test::runEventsUntil([&] { return received() == expected; });
    }
};

// The readiness alone, over a terminal that asks for the clipboard's formats: only its answer ends a wait.
class X11ClipboardReadinessTest : public X11PasteTest {
protected:
    std::chrono::milliseconds readinessBound() const override { return std::chrono::minutes(1); }
};

} // namespace

TEST_F(X11PasteTest, TheDesktopIsTrustedWithXTestAndAnEwmhWindowManager)
{
    EXPECT_TRUE(m_trust.isProcessTrusted());
    EXPECT_EQ(m_trust.notTrustedReason(), QString());
}

TEST_F(X11PasteTest, XtermReceivesTheTextThroughShiftInsert)
{
    test::XtermWindow xterm({QStringLiteral("sh"), QStringLiteral("-c"), recordingShellCommand(outputFile())});
    ASSERT_TRUE(recorderStarted());
    ASSERT_TRUE(pasteInto(xterm, QStringLiteral("/review-code")));
    EXPECT_TRUE(test::runEventsUntil([&] { return received() == QLatin1String("/review-code"); }))
        << received().toStdString();
}

TEST_F(X11PasteTest, LxterminalReceivesTheTextThroughCtrlShiftV)
{
    if (QStandardPaths::findExecutable(QStringLiteral("lxterminal")).isEmpty()) {
        GTEST_SKIP() << "lxterminal is not installed";
    }
    test::ClientWindow lxterminal(QStringLiteral("lxterminal"),
                                  {QStringLiteral("--no-remote"), QStringLiteral("--geometry=40x10"),
                                   QStringLiteral("--command=sh -c \"%1\"").arg(recordingShellCommand(outputFile()))});
    ASSERT_TRUE(recorderStarted());
    ASSERT_TRUE(pasteInto(lxterminal, QStringLiteral("@architect")));
    EXPECT_TRUE(test::runEventsUntil([&] { return received() == QLatin1String("@architect"); }))
        << received().toStdString();
}

TEST_F(X11PasteTest, AQtTextWindowReceivesTheTextThroughCtrlV)
{
    test::ClientWindow editor(QStringLiteral(MIVOLK_PASTE_TARGET_WINDOW), {outputFile()});
    ASSERT_TRUE(pasteInto(editor, QStringLiteral("/plan ünïcode")));
    EXPECT_TRUE(test::runEventsUntil([&] { return received() == QStringLiteral("/plan ünïcode"); }))
        << received().toStdString();
    // Both selections hold the text after the launcher has hidden: this application still owns them.
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard), QStringLiteral("/plan ünïcode"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Selection), QStringLiteral("/plan ünïcode"));
}

TEST_F(X11PasteTest, APasteActionOnThePoolPutsTheTextOnBothSelections)
{
    PasteActionDefaults defaults;
    defaults.pasteboard = std::make_shared<QtClipboardPasteboard>();
    defaults.makePermissionChecker = [this] {
        return std::make_shared<DefaultAccessibilityPermissionChecker>(m_trust);
    };
    const std::shared_ptr<CommandAction> action =
        makePasteActionFactory(defaults)(QStringLiteral(" /from-the-pool\n"), true);
    // Actions run on the thread pool; the clipboard is the GUI thread's, which keeps turning meanwhile.
    QFuture<ActionResult> result = QtConcurrent::run([action] { return action->execute(); });
    ASSERT_TRUE(test::runEventsUntil([&] { return result.isFinished(); }));
    EXPECT_EQ(result.result().kind, ActionResult::Kind::successNeedsPaste);
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard), QStringLiteral("/from-the-pool"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Selection), QStringLiteral("/from-the-pool"));
}

TEST_P(X11PasteIntoAskingTerminalTest, TheTerminalReceivesTheTextOnceThroughCtrlShiftV)
{
    const QString name = QString::fromLatin1(GetParam().name);
    const std::unique_ptr<test::ClientWindow> terminal = startTerminal(name);
    if (!terminal) {
        GTEST_SKIP() << GetParam().name << " is not installed";
    }
    ASSERT_TRUE(recorderStarted());
    QString expected;
    if (GetParam().typedFirst) {
        terminal->activate();
        expected = QStringLiteral("git log ");
        ASSERT_TRUE(typeAndWait(expected, expected)) << received().toStdString();
    }
    ASSERT_TRUE(pasteInto(*terminal, QStringLiteral("/review-code")));
    expected += QStringLiteral("/review-code");
    EXPECT_TRUE(test::runEventsUntil([&] { return received() == expected; })) << received().toStdString();
    // A key typed after the paste arrives after anything the paste made: nothing came twice, nothing stray.
    EXPECT_TRUE(typeAndWait(QStringLiteral("."), expected + QLatin1Char('.'))) << received().toStdString();
}

INSTANTIATE_TEST_SUITE_P(GnomeAndMate, X11PasteIntoAskingTerminalTest,
                         ::testing::Values(AskingTerminal{"gnome-terminal", false},
                                           AskingTerminal{"gnome-terminal", true},
                                           AskingTerminal{"mate-terminal", false},
                                           AskingTerminal{"mate-terminal", true}),
                         testName);

// The clipboard taken again, and the news of it not read yet (the window's return can be seen first, on another
// connection): the window's answer to the last change does not count for this one, which it has not been told of.
TEST_F(X11ClipboardReadinessTest, AnAnswerToTheLastChangeDoesNotCountForATakeNotReportedYet)
{
    if (!test::GnomeTerminalWindow::isInstalled()) {
        GTEST_SKIP() << "gnome-terminal is not installed";
    }
    test::GnomeTerminalWindow terminal(
        {QStringLiteral("sh"), QStringLiteral("-c"), recordingShellCommand(outputFile())});
    ASSERT_TRUE(recorderStarted());
    terminal.activate();
    const QString application = QStringLiteral("gnome-terminal-server");
    for (const char *text : {"one", "two"}) {
        SCOPED_TRACE(text);
        std::optional<bool> readable;
        m_pasteboard.setString(QString::fromLatin1(text), PasteboardType::string);
        m_readiness->whenReadable(terminal.window(), application, [&readable](bool now) { readable = now; });
        EXPECT_FALSE(readable.has_value());
        EXPECT_TRUE(test::runEventsUntil([&] { return readable.has_value(); }));
        EXPECT_TRUE(readable.value_or(false));
    }
}

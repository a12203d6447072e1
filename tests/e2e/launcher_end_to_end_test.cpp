// The launcher as a person uses it: a terminal in front, the hot key, a query, Return, and the invocation arriving
// in the terminal. Everything is real: the X server with its window manager, the key grab, XTest, the scan of a
// provider tree in the temp home, the search, the paste into xterm.
#include "e2e/running_app.h"
#include "search/tools_manager.h"

#include <QtCore/QFile>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

QByteArray skill(const QString &name, const QString &description)
{
    return ("---\nname: " + name + "\ndescription: " + description + "\n---\nBody.\n").toUtf8();
}

class LauncherEndToEndTest : public test::RunningAppTest {
protected:
    void SetUp() override
    {
        if (!onXServer()) {
            GTEST_SKIP() << kNeedsX;
        }
        ASSERT_TRUE(test::writeFile(m_home.path(QStringLiteral(".claude/skills/review-code/SKILL.md")),
                                    skill(QStringLiteral("review-code"), QStringLiteral("Reviews the change"))));
        ASSERT_TRUE(test::writeFile(m_home.path(QStringLiteral(".claude/skills/deploy-app/SKILL.md")),
                                    skill(QStringLiteral("deploy-app"), QStringLiteral("Ships the build"))));
        startApp({}, [](ServiceContainer &services) { services.settingsManager().updateAutoPasteEnabled(true); });
        ASSERT_TRUE(test::runEventsUntil([&] { return m_container->toolsManager().tools().size() >= 2; }, 10000))
            << "the start-up scan did not find the skills";
    }

    QString received() const
    {
        QFile file(m_output);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The terminal in front, then the launcher key; answers whether the launcher took the keyboard.
    bool openLauncherOver(const test::ClientWindow &terminal)
    {
        terminal.activate();
        return test::runEventsUntil([&] { return terminal.isActive(); }, 5000) && openLauncher();
    }
    void pressKey(const QString &key) { test::runXdotool({QStringLiteral("key"), key}); }

    QString m_output = m_home.path(QStringLiteral("received.txt"));
};

} // namespace

TEST_F(LauncherEndToEndTest, HotKeyQueryAndReturnPasteTheInvocationIntoTheTerminalInFront)
{
    test::XtermWindow terminal({QStringLiteral("sh"), QStringLiteral("-c"),
                                QStringLiteral("stty -icanon -echo min 1; exec cat > '%1'").arg(m_output)});
    ASSERT_NE(terminal.window(), 0u);

    // A query: the matching skill is the first row; Return pastes its invocation once the terminal is in front.
    ASSERT_TRUE(openLauncherOver(terminal));
    typeText(QStringLiteral("review"));
    ASSERT_TRUE(test::runEventsUntil([&] {
        return model().searchText() == QLatin1String("review") && model().hasResults() &&
               model().results().first().title == QLatin1String("review-code");
    }));
    pressKey(QStringLiteral("Return"));
    EXPECT_TRUE(test::runEventsUntil([&] { return !launcher().isLauncherVisible(); }));
    EXPECT_TRUE(test::runEventsUntil([&] { return received() == QLatin1String("/review-code"); }, 5000))
        << received().toStdString();
    EXPECT_TRUE(model().searchText().isEmpty()); // the next opening starts afresh

    // The empty query: the catalog; Return runs its first row.
    ASSERT_TRUE(openLauncherOver(terminal));
    ASSERT_TRUE(test::runEventsUntil([&] { return !model().catalogSections().isEmpty(); }, 10000));
    const QString first = model().flattenedCatalogResults().first().title;
    pressKey(QStringLiteral("Return"));
    EXPECT_TRUE(test::runEventsUntil([&] { return !launcher().isLauncherVisible(); }));
    EXPECT_TRUE(test::runEventsUntil([&] { return received() == QStringLiteral("/review-code/") + first; }, 5000))
        << received().toStdString();

    // A query that finds nothing: Return runs nothing and the launcher stays; Escape closes it, nothing pasted.
    const QString before = received();
    ASSERT_TRUE(openLauncherOver(terminal));
    typeText(QStringLiteral("zqxjv"));
    bool published = false;
    QObject::connect(&model(), &LauncherViewModel::resultsPublished, [&] { published = true; });
    ASSERT_TRUE(test::runEventsUntil([&] { return published && model().searchText() == QLatin1String("zqxjv"); }));
    EXPECT_TRUE(model().hasEmptyResults());
    pressKey(QStringLiteral("Return"));
    test::runEventsUntil([] { return false; }, 300);
    EXPECT_TRUE(launcher().isLauncherVisible());
    pressKey(QStringLiteral("Escape"));
    EXPECT_TRUE(test::runEventsUntil([&] { return !launcher().isLauncherVisible(); }));
    EXPECT_TRUE(test::runEventsUntil([&] { return terminal.isActive(); }));
    test::runEventsUntil([] { return false; }, 300);
    EXPECT_EQ(received(), before);
}

// gnome-terminal asks for the clipboard's formats at every change of its owner and drops a paste key that comes before
// Mivolk has answered. The receiver is raw (a stray key would show); the key typed last shows nothing came twice.
TEST_F(LauncherEndToEndTest, ReturnPastesTheInvocationOnceIntoGnomeTerminalAfterWhatWasTyped)
{
    if (!test::GnomeTerminalWindow::isInstalled()) {
        GTEST_SKIP() << "gnome-terminal is not installed";
    }
    test::GnomeTerminalWindow terminal(
        {QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("stty raw -echo; exec cat > '%1'").arg(m_output)});
    ASSERT_NE(terminal.window(), 0u);
    ASSERT_TRUE(test::runEventsUntil([&] { return QFile::exists(m_output); }));
    terminal.activate();
    typeText(QStringLiteral("git log "));
    ASSERT_TRUE(test::runEventsUntil([&] { return received() == QLatin1String("git log "); }))
        << received().toStdString();

    ASSERT_TRUE(openLauncherOver(terminal));
    typeText(QStringLiteral("review"));
    ASSERT_TRUE(test::runEventsUntil(
        [&] { return model().hasResults() && model().results().first().title == QLatin1String("review-code"); }));
    pressKey(QStringLiteral("Return"));
    EXPECT_TRUE(test::runEventsUntil([&] { return received() == QLatin1String("git log /review-code"); }))
        << received().toStdString();
    typeText(QStringLiteral("."));
    EXPECT_TRUE(test::runEventsUntil([&] { return received() == QLatin1String("git log /review-code."); }))
        << received().toStdString();
}

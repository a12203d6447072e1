/*
 * Tests the path helpers (tilde expansion, root containment, link reading, existence checks), the
 * app directory locations, the per-component logging categories and the test ManualScheduler.
 * Fixture tests run inside the temporary home from TempHomeTest, so expected paths are built from
 * m_home rather than the real home.
 */
#include "base/app_constants.h"
#include "base/app_logger.h"
#include "base/path_utils.h"
#include "support/manual_scheduler.h"
#include "support/temp_home.h"

#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>

#include <gtest/gtest.h>

#include <cerrno>

using namespace mivolk;

// Adds nothing; it exists so TEST_F tests get TempHomeTest's temporary home.
class PathUtilsTest : public test::TempHomeTest {};

TEST_F(PathUtilsTest, ExpandTildeReplacesOnlyALeadingTilde)
{
    const QString home = m_home.home();
    // A bare ~ becomes home with no trailing slash; a tilde later in the path is left as is.
    EXPECT_EQ(expandTilde(QStringLiteral("~")), home);
    EXPECT_EQ(expandTilde(QStringLiteral("~/.claude/skills")), home + QStringLiteral("/.claude/skills"));
    EXPECT_EQ(expandTilde(QStringLiteral("/opt/~x")), QStringLiteral("/opt/~x"));
    EXPECT_EQ(expandTilde(QString()), QString());
}

TEST(PathInsideRoot, ComparesStandardizedComponents)
{
    struct Row {
        const char *path;
        const char *root;
        bool inside;
    };
    // Paths are compared by standardized components. "/a/b/../c" becomes "/a/c" and falls outside.
    // "/a/bc" is outside "/a/b" despite the shared prefix. The root "/a/b/.." becomes "/a" and so
    // holds "/a/b". An empty path is never inside.
    const Row rows[] = {
        {"/a/b", "/a/b", true},       {"/a/b/c", "/a/b", true}, {"/a/bc", "/a/b", false}, {"/a/b/../c", "/a/b", false},
        {"/a/b/./c/", "/a/b/", true}, {"/a", "/a/b", false},    {"", "/a", false},        {"/x/y", "/", true},
        {"/a/b", "/a/b/..", true},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(isPathInsideRoot(QString::fromUtf8(row.path), QString::fromUtf8(row.root)), row.inside)
            << row.path << " in " << row.root;
    }
}

TEST_F(PathUtilsTest, AppDataDirectoryFollowsXdgConfigHomeAndIsNotCreated)
{
    EXPECT_EQ(AppConstants::appDataDirectory(), m_home.configHome() + QStringLiteral("/Mivolk/"));
    EXPECT_EQ(AppConstants::legacyProviderDirectory(), m_home.configHome() + QStringLiteral("/Pexil/"));
    // Asking for the directory must not create it on disk.
    EXPECT_FALSE(QFileInfo::exists(AppConstants::appDataDirectory()));
}

TEST_F(PathUtilsTest, LinkTargetsAreReadAsStoredAndDanglingLinksExist)
{
    ASSERT_TRUE(test::writeFile(m_home.path(QStringLiteral("file.md")), "x"));
    // Creates a link whose target does not exist.
    ASSERT_TRUE(QFile::link(QStringLiteral("../gone.md"), m_home.path(QStringLiteral("dangling"))));

    // Returns the stored target bytes, unresolved.
    EXPECT_EQ(readLinkTarget(m_home.path(QStringLiteral("dangling"))), QByteArray("../gone.md"));
    // Failures carry errno: EINVAL when the entry is not a link, ENOENT when nothing is there.
    EXPECT_EQ(readLinkTarget(m_home.path(QStringLiteral("file.md"))), std::unexpected(EINVAL));
    EXPECT_EQ(readLinkTarget(m_home.path(QStringLiteral("missing"))), std::unexpected(ENOENT));

    // A dangling link still counts as existing, so the check looks at the entry itself and not at
    // its target.
    EXPECT_TRUE(entryExists(m_home.path(QStringLiteral("dangling"))));
    EXPECT_TRUE(entryExists(m_home.path(QStringLiteral("file.md"))));
    EXPECT_FALSE(entryExists(m_home.path(QStringLiteral("missing"))));
}

TEST(AppLoggerTest, OneCategoryPerComponentUnderTheBundleIdentifier)
{
    // Repeated calls return the same object, so categories are made once per name.
    EXPECT_EQ(&AppLogger::appDelegate(), &AppLogger::appDelegate());
    EXPECT_STREQ(AppLogger::appDelegate().categoryName(), "com.ostrane.mivolk.AppDelegate");
    EXPECT_EQ(&AppLogger::logger(QStringLiteral("EmojiManager")), &AppLogger::logger(QStringLiteral("EmojiManager")));
    EXPECT_STREQ(AppLogger::logger(QStringLiteral("EmojiManager")).categoryName(), "com.ostrane.mivolk.EmojiManager");
}

TEST(AppLoggerTest, ExpectedEventsAreQuietUntilTheDetailedLogRuleTurnsThemOn)
{
    // Rules set in the environment would override the defaults this test relies on.
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES")) {
        GTEST_SKIP() << "QT_LOGGING_RULES is set";
    }
    const QLoggingCategory &category = AppLogger::logger(QStringLiteral("QuietByDefault"));
    EXPECT_FALSE(category.isDebugEnabled());
    EXPECT_FALSE(category.isInfoEnabled());
    EXPECT_TRUE(category.isWarningEnabled());
    EXPECT_TRUE(category.isCriticalEnabled());

    QLoggingCategory::setFilterRules(AppLogger::detailedLogRule());
    EXPECT_TRUE(category.isDebugEnabled());
    EXPECT_TRUE(category.isInfoEnabled());
    EXPECT_TRUE(AppLogger::appDelegate().isDebugEnabled());
    // Clearing the rules brings back the quiet default.
    QLoggingCategory::setFilterRules(QString());
    EXPECT_FALSE(AppLogger::appDelegate().isInfoEnabled());
}

TEST(ManualSchedulerTest, RunsDueTasksInOrderAndHonoursCancel)
{
    test::ManualScheduler scheduler;
    QStringList ran;
    scheduler.schedule(std::chrono::milliseconds(300), [&] { ran << QStringLiteral("b"); });
    const auto cancelled = scheduler.schedule(std::chrono::milliseconds(200), [&] { ran << QStringLiteral("x"); });
    scheduler.schedule(std::chrono::milliseconds(100), [&] {
        ran << QStringLiteral("a");
        // Scheduled from inside a running task at 100 ms, this one is due at 200 ms and runs
        // within the same advance to 250 ms. Cancelled x never runs, and b at 300 waits for the
        // next advance.
        scheduler.schedule(std::chrono::milliseconds(100), [&] { ran << QStringLiteral("a2"); });
    });
    scheduler.cancel(cancelled);
    scheduler.advance(std::chrono::milliseconds(250));
    EXPECT_EQ(ran, (QStringList{QStringLiteral("a"), QStringLiteral("a2")}));
    scheduler.advance(std::chrono::milliseconds(50));
    EXPECT_EQ(ran.last(), QStringLiteral("b"));
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

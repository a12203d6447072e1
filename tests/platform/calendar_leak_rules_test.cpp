// The LeakSanitizer rules that let Evolution Data Server's own leaks through reach only the calendar store's tests,
// and only what the library leaks by itself: a leak of Mivolk's, even of memory a calendar call made, is reported.
#include "support/child_test.h"

#include <QtCore/QProcessEnvironment>

#include <gtest/gtest.h>

#include <libedataserver/libedataserver.h>

using namespace mivolk;

namespace {

const QString kRules = QStringLiteral(MIVOLK_SOURCE_DIR "/tests/platform/lsan_suppressions.txt");

bool sanitized()
{
#ifdef __SANITIZE_ADDRESS__
    return true;
#else
    return false;
#endif
}

} // namespace

// Run by AMivolkLeakOfMemoryACalendarCallMadeIsReported in a process of its own: forgets a string that the calendar
// library made, as a missing g_free in Mivolk would.
TEST(CalendarLeakRules, DISABLED_ForgetsAStringTheCalendarLibraryMade)
{
    const gchar *made = e_util_utf8_make_valid("Mivolk");
    EXPECT_STREQ(made, "Mivolk");
}

TEST(CalendarLeakRules, AMivolkLeakOfMemoryACalendarCallMadeIsReported)
{
    if (!sanitized()) {
        GTEST_SKIP() << "needs a build with AddressSanitizer";
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The calendar tests' own options.
    environment.insert(QStringLiteral("LSAN_OPTIONS"),
                       QStringLiteral("suppressions=") + kRules + QStringLiteral(":fast_unwind_on_malloc=0"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const test::ChildTestRun run = test::startChildTest(
        QStringLiteral("CalendarLeakRules.DISABLED_ForgetsAStringTheCalendarLibraryMade"), environment);
    ASSERT_TRUE(run.finished) << run.output.constData();
    EXPECT_NE(run.exitCode, 0) << run.output.constData();
    EXPECT_TRUE(run.output.contains("detected memory leaks")) << run.output.constData();
    // The calendar library's frame is on the leak's stack.
    EXPECT_TRUE(run.output.contains("e_util_utf8_")) << run.output.constData();
}

TEST(CalendarLeakRules, OtherPlatformTestsRunWithoutThem)
{
    if (!sanitized()) {
        GTEST_SKIP() << "needs a build with AddressSanitizer";
    }
    EXPECT_FALSE(qEnvironmentVariable("LSAN_OPTIONS").contains(QStringLiteral("lsan_suppressions")));
}

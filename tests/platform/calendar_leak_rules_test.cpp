// The LeakSanitizer rules that let Evolution Data Server's own leaks through reach only the calendar store's tests,
// and only what the library leaks by itself: a leak of Mivolk's, even of memory a calendar call made, is reported.
#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>

#include <gtest/gtest.h>

#include <libedataserver/libedataserver.h>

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
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The calendar tests' own options.
    environment.insert(QStringLiteral("LSAN_OPTIONS"),
                       QStringLiteral("suppressions=") + kRules + QStringLiteral(":fast_unwind_on_malloc=0"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=CalendarLeakRules.DISABLED_ForgetsAStringTheCalendarLibraryMade"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    EXPECT_NE(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("detected memory leaks")) << output.constData();
    // The calendar library's frame is on the leak's stack.
    EXPECT_TRUE(output.contains("e_util_utf8_")) << output.constData();
}

TEST(CalendarLeakRules, OtherPlatformTestsRunWithoutThem)
{
    if (!sanitized()) {
        GTEST_SKIP() << "needs a build with AddressSanitizer";
    }
    EXPECT_FALSE(qEnvironmentVariable("LSAN_OPTIONS").contains(QStringLiteral("lsan_suppressions")));
}

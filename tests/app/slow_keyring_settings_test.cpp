// The General tab over the desktop's Secret Service while the keyring starts slowly, as at login: the token field
// says the keyring has not answered yet, then shows the token it answers with, without the window being opened
// again; a token typed meanwhile wins and is stored once the keyring answers, and one typed and erased leaves the
// stored one.
#include "config/settings_manager.h"
#include "platform/linux/libsecret_secret_store.h"
#include "preferences/secrets_note.h"
#include "support/child_test.h"
#include "support/event_loop.h"
#include "support/general_settings_fixture.h"
#include "support/stuck_secret_service.h"
#include "ui/preferences/general_settings_view.h"
#include "ui/preferences/settings_form.h"

#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include <memory>
#include <stop_token>

namespace mivolk::test {
namespace {

// The keyring starts this long after the first call; and the longest it may take to answer on a loaded machine.
constexpr int kTabKeyringDelayMs = 12000;
constexpr int kTabKeyringAnswersMs = kTabKeyringDelayMs + 30000;

// Run in a child process on the bus of a keyring that starts slowly and holds "ghp_stored" for the token.
class SlowKeyringSettingsTest : public GeneralSettingsFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SecretServiceBus::thisProcessIsOnOne()) << "runs on a SecretServiceBus";
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X server";
        }
    }
    void TearDown() override
    {
        // As the application quits: the waits end, then the tab and the settings go.
        m_quit.request_stop();
        m_view.reset();
        m_settings.reset();
    }

    // The General tab on screen over settings whose secrets go to the bus's keyring.
    GeneralSettingsView &open()
    {
        m_settings = std::make_unique<SettingsManager>(
            SettingsManager::Locations{m_home.configHome() + QStringLiteral("/Mivolk/"), documents()}, m_keyring,
            m_scheduler);
        m_view = std::make_unique<GeneralSettingsView>(services(), &m_dialogs);
        m_view->model().tabShown();
        m_view->show();
        EXPECT_TRUE(runEventsUntil([&] { return m_view->isVisible(); }));
        return *m_view;
    }
    const GeneralSettingsView::Controls &controls() const { return m_view->controls(); }
    bool noteShown() const { return controls().tokenNote->isVisibleTo(m_view.get()); }

    std::stop_source m_quit;
    LibsecretSecretStore m_keyring{m_quit.get_token()};
    std::unique_ptr<GeneralSettingsView> m_view;
};

TEST_F(SlowKeyringSettingsTest, DISABLED_TheTokenFieldShowsTheTokenOnceTheKeyringAnswers)
{
    open();
    EXPECT_TRUE(noteShown());
    EXPECT_EQ(
        controls().tokenNote->text(),
        QStringLiteral("The Secret Service has not answered yet; Mivolk holds this while it runs and stores it once it "
                       "answers, but a quit before then loses it."));
    EXPECT_EQ(controls().githubToken->text(), QString());

    ASSERT_TRUE(runEventsUntil([&] { return controls().githubToken->text() == QStringLiteral("ghp_stored"); },
                               kTabKeyringAnswersMs));
    EXPECT_FALSE(noteShown());
    EXPECT_EQ(settings().threadSafeGithubAccessToken(), QStringLiteral("ghp_stored"));
}

TEST_F(SlowKeyringSettingsTest, DISABLED_ATokenTypedMeanwhileWinsAndIsStoredOnceTheKeyringAnswers)
{
    open();
    controls().githubToken->setFocus();
    QTest::keyClicks(controls().githubToken, QStringLiteral("ghp_typed"));
    EXPECT_EQ(settings().threadSafeGithubAccessToken(), QStringLiteral("ghp_typed"));
    EXPECT_EQ(controls().tokenNote->text(), secretsWaitingText());

    ASSERT_TRUE(runEventsUntil([&] { return !noteShown(); }, kTabKeyringAnswersMs));
    ASSERT_TRUE(waitForSecretAnswers(settings(), kTabKeyringAnswersMs));
    EXPECT_EQ(controls().githubToken->text(), QStringLiteral("ghp_typed"));
    EXPECT_EQ(settings().threadSafeGithubAccessToken(), QStringLiteral("ghp_typed"));
    EXPECT_EQ(m_keyring.readSecret(SettingsManager::githubTokenAccount()).value(), QStringLiteral("ghp_typed"));
}

// Typed and erased while the keyring still starts: the field is left as it was shown, so the stored token is neither
// written over nor deleted; it is read and shown once the keyring answers.
TEST_F(SlowKeyringSettingsTest, DISABLED_ATokenTypedAndErasedMeanwhileLeavesTheStoredOne)
{
    open();
    controls().githubToken->setFocus();
    QTest::keyClicks(controls().githubToken, QStringLiteral("x"));
    QTest::keyClick(controls().githubToken, Qt::Key_Backspace);
    EXPECT_EQ(controls().githubToken->text(), QString());
    EXPECT_EQ(controls().tokenNote->text(), secretsWaitingText());

    ASSERT_TRUE(runEventsUntil([&] { return controls().githubToken->text() == QStringLiteral("ghp_stored"); },
                               kTabKeyringAnswersMs));
    ASSERT_TRUE(waitForSecretAnswers(settings(), kTabKeyringAnswersMs));
    EXPECT_EQ(m_keyring.readSecret(SettingsManager::githubTokenAccount()).value(), QStringLiteral("ghp_stored"));
}

// Each case in a process of its own on a bus whose keyring holds the token and then starts slowly.
TEST(SlowKeyringSettings, TheTokenFieldFollowsAKeyringThatStartsSlowly)
{
    for (const char *name : {"DISABLED_TheTokenFieldShowsTheTokenOnceTheKeyringAnswers",
                             "DISABLED_ATokenTypedMeanwhileWinsAndIsStoredOnceTheKeyringAnswers",
                             "DISABLED_ATokenTypedAndErasedMeanwhileLeavesTheStoredOne"}) {
        SCOPED_TRACE(name);
        SecretServiceBus bus(SecretServiceProgram::keyring);
        ASSERT_FALSE(bus.address().isEmpty()) << "no private bus: " << bus.why().toStdString();
        ASSERT_TRUE(bus.storeSecret(SettingsManager::githubTokenAccount(), "ghp_stored"));
        bus.stopService();
        ASSERT_TRUE(bus.setStartDelay(kTabKeyringDelayMs));
        EXPECT_TRUE(runChildTest(QStringLiteral("SlowKeyringSettingsTest.") + QLatin1String(name), bus.environment(),
                                 2 * kTabKeyringAnswersMs));
    }
}

} // namespace
} // namespace mivolk::test

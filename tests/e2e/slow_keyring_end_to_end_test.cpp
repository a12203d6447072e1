// The real program on a session bus whose keyring (a real gnome-keyring) starts only seconds after it is first asked,
// as at login: the first window comes while the keyring still starts, the stored token is read once it answers, and a
// token waiting in settings.json moves into the keyring then.
#include "config/settings_manager.h"
#include "support/event_loop.h"
#include "support/mivolk_process.h"
#include "support/stuck_secret_service.h"
#include "support/temp_home.h"
#include "support/x11_clients.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

// The keyring starts this long after the first call: longer than the first window may take to come.
constexpr int kLoginKeyringDelayMs = 12000;
constexpr int kWindowWithinMs = 10000;
// Longest the keyring may take to answer on a loaded machine.
constexpr int kLoginKeyringAnswersMs = kLoginKeyringDelayMs + 30000;

class SlowKeyringEndToEndTest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        if (const char *reason = test::mivolkCannotRun()) {
            GTEST_SKIP() << reason;
        }
        ASSERT_FALSE(m_bus.address().isEmpty()) << "no private bus: " << m_bus.why().toStdString();
    }

    // The keyring holds the token, then stops: the program's first call starts it again, slowly.
    void storeTokenAndStopTheKeyring()
    {
        ASSERT_TRUE(m_bus.storeSecret(SettingsManager::githubTokenAccount(), "ghp_stored"));
        m_bus.stopService();
        ASSERT_TRUE(m_bus.setStartDelay(kLoginKeyringDelayMs));
    }

    QString settingsPath() const { return m_home.configHome() + QStringLiteral("/Mivolk/settings.json"); }
    QString tokenInTheFile() const
    {
        return QJsonDocument::fromJson(test::readFile(settingsPath()))
            .object()
            .value(QStringLiteral("githubAccessToken"))
            .toString();
    }

    test::SecretServiceBus m_bus{test::SecretServiceProgram::keyring}; // outlives the program started on it
};

} // namespace

TEST_F(SlowKeyringEndToEndTest, TheFirstWindowComesWhileTheKeyringStartsAndTheTokenIsReadOnceItAnswers)
{
    storeTokenAndStopTheKeyring();
    test::MivolkProcess mivolk(test::withDetailedLog(m_bus.environment()));
    EXPECT_TRUE(test::runEventsUntil(
        [&] { return test::visibleWindow(mivolk.pid(), QStringLiteral("Welcome to Mivolk")) != 0; }, kWindowWithinMs))
        << mivolk.log().toStdString();
    EXPECT_FALSE(mivolk.logged(QStringLiteral("Read githubAccessToken from the keychain")))
        << "the keyring answered before the window came: the test proves nothing";
    EXPECT_TRUE(m_bus.serviceStarted()) << "the program never asked the Secret Service";

    EXPECT_TRUE(test::runEventsUntil(
        [&] { return mivolk.logged(QStringLiteral("🔑 Read githubAccessToken from the keychain")); },
        kLoginKeyringAnswersMs))
        << mivolk.log().toStdString();
    // A keyring that was slow is never taken for none.
    EXPECT_FALSE(mivolk.logged(QStringLiteral("secrets are kept in memory for this session only")))
        << mivolk.log().toStdString();
    mivolk.terminate();
    EXPECT_EQ(mivolk.finish(), 0) << mivolk.log().toStdString();
    EXPECT_EQ(m_bus.lookUpSecret(SettingsManager::githubTokenAccount()), QByteArray("ghp_stored"));
}

TEST_F(SlowKeyringEndToEndTest, ATokenWaitingInSettingsJsonMovesIntoTheKeyringOnceItAnswers)
{
    ASSERT_TRUE(m_bus.setStartDelay(kLoginKeyringDelayMs));
    ASSERT_TRUE(test::writeFile(settingsPath(), R"({"githubAccessToken":"ghp_from_file"})"));
    test::MivolkProcess mivolk(test::withDetailedLog(m_bus.environment()));
    EXPECT_TRUE(test::runEventsUntil(
        [&] { return test::visibleWindow(mivolk.pid(), QStringLiteral("Welcome to Mivolk")) != 0; }, kWindowWithinMs))
        << mivolk.log().toStdString();
    EXPECT_EQ(tokenInTheFile(), QStringLiteral("ghp_from_file")); // until the keyring holds it

    EXPECT_TRUE(test::runEventsUntil([&] { return tokenInTheFile().isEmpty(); }, kLoginKeyringAnswersMs))
        << mivolk.log().toStdString();
    EXPECT_TRUE(test::readFile(settingsPath()).contains("\"mainHotkeyKeyCode\"")) << "the file is whole";
    EXPECT_EQ(m_bus.lookUpSecret(SettingsManager::githubTokenAccount()), QByteArray("ghp_from_file"));
    mivolk.terminate();
    EXPECT_EQ(mivolk.finish(), 0) << mivolk.log().toStdString();
}

// The real program on a session bus whose Secret Service can be started but never answers, as a stuck keyring: its
// first window comes within seconds, it waits for the keyring without taking it for none, a token waiting in
// settings.json for the keychain stays there, and SIGTERM quits it while it still waits.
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

// Longest a start may take: a few seconds, where the bus alone would hold it for 25.
constexpr int kFewSecondsMs = 10000;

class StuckSecretServiceEndToEndTest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        if (const char *reason = test::mivolkCannotRun()) {
            GTEST_SKIP() << reason;
        }
        ASSERT_FALSE(m_bus.address().isEmpty()) << "no private bus: " << m_bus.why().toStdString();
        ASSERT_TRUE(test::writeFile(settingsPath(), R"({"githubAccessToken":"ghp_waiting_for_the_keychain"})"));
    }

    QString settingsPath() const { return m_home.configHome() + QStringLiteral("/Mivolk/settings.json"); }
    bool tokenWaitsInTheFile() const
    {
        return QJsonDocument::fromJson(test::readFile(settingsPath()))
                   .object()
                   .value(QStringLiteral("githubAccessToken")) == QStringLiteral("ghp_waiting_for_the_keychain");
    }

    test::StuckSecretServiceBus m_bus; // outlives the program started on it
};

} // namespace

TEST_F(StuckSecretServiceEndToEndTest, TheWelcomeWindowComesWithinSecondsAndTheWaitingTokenStaysInTheFile)
{
    test::MivolkProcess mivolk(test::withDetailedLog(m_bus.environment()));
    EXPECT_TRUE(test::runEventsUntil(
        [&] { return test::visibleWindow(mivolk.pid(), QStringLiteral("Welcome to Mivolk")) != 0; }, kFewSecondsMs))
        << mivolk.log().toStdString();
    EXPECT_TRUE(m_bus.serviceStarted()) << "the program never asked the Secret Service";
    // It waits for the keyring: a keyring that is slow is not taken for none.
    EXPECT_FALSE(mivolk.logged(QStringLiteral("secrets are kept in memory for this session only")))
        << mivolk.log().toStdString();
    EXPECT_TRUE(tokenWaitsInTheFile());
    mivolk.terminate();
    EXPECT_EQ(mivolk.finish(), 0) << mivolk.log().toStdString();
    EXPECT_TRUE(tokenWaitsInTheFile());
}

TEST_F(StuckSecretServiceEndToEndTest, SigtermWhileItWaitsOnTheServiceQuitsAtOnce)
{
    test::MivolkProcess mivolk(test::withDetailedLog(m_bus.environment()));
    // The bus has started the service for the program's first secret call, which now waits on it.
    ASSERT_TRUE(test::runEventsUntil([&] { return m_bus.serviceStarted(); }, kFewSecondsMs))
        << mivolk.log().toStdString();
    mivolk.terminate();
    EXPECT_EQ(mivolk.finish(kFewSecondsMs), 0) << mivolk.log().toStdString();
    // The quit ended the wait: the program did not sit out its own bound first.
    EXPECT_TRUE(mivolk.logged(QStringLiteral("ended unanswered: the application is quitting")))
        << mivolk.log().toStdString();
    EXPECT_TRUE(tokenWaitsInTheFile());
}

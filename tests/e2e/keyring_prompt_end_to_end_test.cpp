// The real program on a session bus whose login keyring (a real gnome-keyring) is locked, with the desktop's prompter
// showing the unlock prompt the start asks: SIGTERM ends the program within seconds, and the keyring goes on running
// and answering for every other program (gnome-keyring aborts when a prompt that shows is dismissed).
#include "config/settings_manager.h"
#include "support/event_loop.h"
#include "support/mivolk_process.h"
#include "support/stuck_secret_service.h"
#include "support/temp_home.h"

#include <QtCore/QString>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

// Longest the keyring and the prompter may take to show the prompt on a loaded machine.
constexpr int kPromptShowsMs = 30000;
// Longest a quit may take: a few seconds.
constexpr int kFewSecondsMs = 10000;

class KeyringPromptEndToEndTest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        if (const char *reason = test::mivolkCannotRun()) {
            GTEST_SKIP() << reason;
        }
        ASSERT_FALSE(m_bus.address().isEmpty()) << "no private bus: " << m_bus.why().toStdString();
    }

    test::SecretServiceBus m_bus{test::SecretServiceProgram::keyring}; // outlives the program started on it
};

} // namespace

TEST_F(KeyringPromptEndToEndTest, SigtermWhileTheUnlockPromptShowsLeavesTheKeyringRunning)
{
    ASSERT_TRUE(m_bus.storeSecret(SettingsManager::githubTokenAccount(), "ghp_stored"));
    // Locked while it runs, its items stay known to a search: the start asks to unlock the token's.
    ASSERT_TRUE(m_bus.lockKeyring());
    ASSERT_TRUE(m_bus.addPrompter(QStringLiteral(MIVOLK_COUNTING_PROMPTER)));
    ASSERT_TRUE(m_bus.setPromptAnswer("hold"));
    const QString keyring = m_bus.serviceOwner();
    ASSERT_FALSE(keyring.isEmpty());

    test::MivolkProcess mivolk(test::withDetailedLog(m_bus.environment()));
    ASSERT_TRUE(test::runEventsUntil([&] { return !m_bus.promptsShown().isEmpty(); }, kPromptShowsMs))
        << mivolk.log().toStdString();
    mivolk.terminate();
    EXPECT_EQ(mivolk.finish(kFewSecondsMs), 0) << mivolk.log().toStdString();

    // The keyring that showed the prompt answers another program still: one that ended would be started anew.
    EXPECT_TRUE(m_bus.lockKeyring());
    EXPECT_EQ(m_bus.serviceOwner(), keyring);
    EXPECT_EQ(m_bus.promptsAsked(), 1);
}

#include "providers/system_command_provider.h"
#include "search/command_action.h"
#include "search/usage_tracker.h"

#include "support/event_loop.h"
#include "support/manual_scheduler.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

namespace mivolk {
namespace {

const QString kSettings = QStringLiteral("com.ostrane.mivolk.command.settings");
const QString kQuit = QStringLiteral("com.ostrane.mivolk.command.quit");

class SystemCommandProviderTest : public test::TempHomeTest {
protected:
    SystemCommandProvider::Callbacks callbacks()
    {
        const auto note = [this](const char *what) {
            return [this, what] { m_calls.append(QString::fromLatin1(what)); };
        };
        return {note("clearSearch"), note("onClose"), note("showSettings"), note("terminate")};
    }

    // The provider is handed the lower-cased query, as the coordinator does.
    QMap<QString, double> scores(const QString &typed)
    {
        SystemCommandProvider provider(callbacks());
        QMap<QString, double> byId;
        for (const auto &[result, score] : provider.getResults(typed.toLower(), context(typed))) {
            byId.insert(*result.commandId, score);
        }
        return byId;
    }
    SearchContext context(const QString &typed) { return SearchContext(typed, &m_tracker, {}, nullptr); }

    test::ManualScheduler m_time;
    UsageTracker m_tracker{m_home.path(QStringLiteral(".config/Mivolk")), m_time, m_time};
    QStringList m_calls;
};

TEST_F(SystemCommandProviderTest, ScoresFromTheTermsWalk)
{
    // 0.8 x match while nothing was used yet.
    const struct {
        const char *query;
        std::optional<double> settings;
        std::optional<double> quit;
    } rows[] = {
        {"settings", 0.8, std::nullopt},    // equals a later term
        {"quit", std::nullopt, 0.8 * 0.95}, // "quit mivolk" starts with it first
        {"Mivolk", 0.8 * 0.95, 0.8 * 0.8},  // prefix of the first settings term, inside the first quit term
        {"q", std::nullopt, 0.8 * 0.95},    // too short for a fuzzy score elsewhere
        {"", 0.8 * 0.95, 0.8 * 0.95},       // every term starts with the empty text
        {"zzzz", std::nullopt, std::nullopt},
    };
    for (const auto &row : rows) {
        const QMap<QString, double> found = scores(QString::fromLatin1(row.query));
        EXPECT_EQ(found.contains(kSettings), row.settings.has_value()) << row.query;
        EXPECT_EQ(found.contains(kQuit), row.quit.has_value()) << row.query;
        if (row.settings) {
            EXPECT_NEAR(found.value(kSettings), *row.settings, 1e-9) << row.query;
        }
        if (row.quit) {
            EXPECT_NEAR(found.value(kQuit), *row.quit, 1e-9) << row.query;
        }
    }
}

TEST_F(SystemCommandProviderTest, RowsCarryTheirFixedTexts)
{
    SystemCommandProvider provider(callbacks());
    const QList<ScoredResult> results = provider.getResults(QString(), context(QString()));
    ASSERT_EQ(results.size(), 2);
    const SearchResult &settings = results[0].first;
    EXPECT_EQ(settings.title, u"Mivolk Settings");
    EXPECT_EQ(settings.subtitle, u"Configure hotkeys and preferences");
    EXPECT_EQ(settings.icon, SearchIcon::system(QStringLiteral("gearshape")));
    EXPECT_EQ(settings.type, SearchResultType::command);
    EXPECT_FALSE(settings.shortcut.has_value());
    EXPECT_FALSE(settings.provider.has_value());
    EXPECT_EQ(settings.commandAction->id(), kSettings);
    EXPECT_FALSE(settings.commandAction->showsLoadingState());

    const SearchResult &quit = results[1].first;
    EXPECT_EQ(quit.title, u"Quit Mivolk");
    EXPECT_EQ(quit.subtitle, u"Exit the application");
    EXPECT_EQ(quit.icon, SearchIcon::system(QStringLiteral("power")));
    EXPECT_EQ(quit.shortcut, (KeyboardShortcut{QStringLiteral("Q"), {QStringLiteral("Ctrl")}}));
    const auto quitAction = std::dynamic_pointer_cast<DisplayableCommandAction>(quit.commandAction);
    ASSERT_TRUE(quitAction);
    EXPECT_EQ(quitAction->displayName(), u"Quit Mivolk");
    EXPECT_EQ(quitAction->iconName(), u"power");
}

TEST_F(SystemCommandProviderTest, RunningACommandActsOnTheGuiThreadAndLeavesTheCountToItsRunner)
{
    SystemCommandProvider provider(callbacks());
    const QList<ScoredResult> results = provider.getResults(QString(), context(QString()));
    const double before = results[0].second;

    results[0].first.commandAction->execute(); // Settings
    EXPECT_TRUE(m_calls.isEmpty());            // nothing happens until the GUI thread gets to it
    test::processPendingEvents();
    EXPECT_EQ(m_calls, QStringList{QStringLiteral("showSettings")});

    m_calls.clear();
    results[1].first.commandAction->execute(); // Quit
    test::processPendingEvents();
    EXPECT_EQ(m_calls, (QStringList{"terminate", "clearSearch", "onClose"}));
    // The launcher records each run it makes, this one included: counted here too, it would count twice.
    EXPECT_FALSE(m_tracker.record(kSettings).has_value());
    EXPECT_FALSE(m_tracker.record(kQuit).has_value());

    // Use raises the next search's score for the same text; use alone never brings a command in.
    m_tracker.recordUsage(kSettings, UsageType::command);
    EXPECT_GT(scores(QString()).value(kSettings), before);
    EXPECT_FALSE(scores(QStringLiteral("zzzz")).contains(kSettings));
}

} // namespace
} // namespace mivolk

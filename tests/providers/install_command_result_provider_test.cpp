/*
 * Tests the provider that turns an install command typed into the search box into exactly one row:
 * a preview row, or an error row. A preview row's action comes from a factory passed to the
 * constructor. An error row carries a NoOpCommandAction. Every query goes through resultsFor,
 * which passes the lower-cased query and keeps the text as typed in the SearchContext, the way the
 * coordinator hands it over. The tests check that ordinary text gives no row, that each alias maps
 * to its tool's title, that the typed text rather than the lowered query is parsed, and that every
 * error row has the same icon, badge and inert action.
 */
#include "providers/install_command_result_provider.h"

#include "search/test_actions.h"

#include <gtest/gtest.h>

namespace mivolk {
namespace {

// A tree address under a skills directory. It is the valid address in the preview cases and the
// address in the unknown-provider case.
const QString kAddress = QStringLiteral("https://github.com/acme/tools/tree/main/skills/review");

// Only the context keeps the original capitals, so anything case-sensitive in the command must be
// read from it, not from the first argument.
QList<ScoredResult> resultsFor(InstallCommandResultProvider &provider, const QString &typed)
{
    return provider.getResults(typed.toLower(), SearchContext(typed, nullptr, {}, nullptr));
}

TEST(InstallCommandResultProviderTest, OrdinaryTextGivesNothing)
{
    // Built without a factory; none of these inputs should get as far as building a preview row.
    InstallCommandResultProvider provider;
    // Covers the empty string, a plain word, and "installer" with a valid alias and address.
    // "installer" starts with the keyword's letters but is a different word, so it must not be
    // taken as the command.
    for (const QString &text :
         QStringList{QString(), QStringLiteral("review"), QStringLiteral("installer cc ") + kAddress}) {
        EXPECT_TRUE(resultsFor(provider, text).isEmpty()) << text.toStdString();
    }
}

TEST(InstallCommandResultProviderTest, PreviewRowStartsTheInstall)
{
    // Records what the provider handed to the factory, so the test can check the parsed command
    // itself and not only the row built from it.
    struct Made {
        QString id, displayName, description;
        InstallCommand command;
    };
    std::optional<Made> made;
    // The fake action takes the id it was given. Checking commandAction->id() on the row later
    // confirms the row carries the factory's own action.
    InstallCommandResultProvider provider(
        [&](const QString &id, const QString &displayName, const QString &description, const InstallCommand &command) {
            made = Made{id, displayName, description, command};
            return std::make_shared<test::FakeDisplayableAction>(id);
        });
    // "skills" between the alias and the address is the optional category word. It reaches the
    // factory as explicitCategory skill.
    const QList<ScoredResult> results = resultsFor(provider, QStringLiteral("install cc skills ") + kAddress);
    ASSERT_EQ(results.size(), 1);
    // A preview row scores exactly 1.0.
    EXPECT_EQ(results[0].second, 1.0);
    const SearchResult &row = results[0].first;
    EXPECT_EQ(row.title, u"Install Claude Code");
    EXPECT_EQ(row.subtitle, kAddress);
    EXPECT_EQ(row.icon, SearchIcon::system(QStringLiteral("arrow.down.circle")));
    EXPECT_EQ(row.commandId, u"install.claude");
    EXPECT_EQ(row.accessory, SearchResultAccessory::badge(QStringLiteral("Preview")));
    // The row's provider is the canonical name "claude", although the alias typed was "cc".
    EXPECT_EQ(row.provider, u"claude");
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->id, u"install.claude");
    EXPECT_EQ(made->displayName, u"Install Claude Code");
    EXPECT_EQ(made->description, kAddress);
    EXPECT_EQ(made->command.explicitCategory, ToolCategory::skill);
    EXPECT_EQ(row.commandAction->id(), u"install.claude");

    // The remaining aliases, each with the title its row must show. "open-code" is the hyphenated
    // alias of OpenCode.
    const struct {
        const char *alias;
        const char *title;
    } names[] = {{"agy", "Install Antigravity"},
                 {"codex", "Install Codex"},
                 {"cursor", "Install Cursor"},
                 {"open-code", "Install OpenCode"}};
    for (const auto &name : names) {
        // These queries have no category word, so each one shows that the category word can be
        // left out.
        const auto rows =
            resultsFor(provider, QStringLiteral("install %1 %2").arg(QLatin1String(name.alias), kAddress));
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].first.title, QLatin1String(name.title));
    }
}

// The keyword and alias are matched regardless of case, but the address keeps its capitals in the
// subtitle. The same goes for the unknown-alias message, which echoes "Foo" rather than "foo".
TEST(InstallCommandResultProviderTest, TheTextAsTypedIsParsed)
{
    // Paths are case-sensitive, and the error row echoes the word as typed.
    InstallCommandResultProvider provider;
    const QString mixedCase = QStringLiteral("https://github.com/Acme/Tools/blob/main/Review.md");
    const auto preview = resultsFor(provider, QStringLiteral("INSTALL CC ") + mixedCase);
    ASSERT_EQ(preview.size(), 1);
    EXPECT_EQ(preview[0].first.subtitle, mixedCase);
    const auto unknown = resultsFor(provider, QStringLiteral("install Foo ") + mixedCase);
    ASSERT_EQ(unknown.size(), 1);
    EXPECT_EQ(unknown[0].first.title, u"Unknown Provider: Foo");
}

TEST(InstallCommandResultProviderTest, ErrorRowsSayWhatIsWrongAndDoNothing)
{
    InstallCommandResultProvider provider;
    // Each case gives the input and the exact title and subtitle it must produce. The
    // unknown-provider subtitle lists every accepted alias in a fixed order. In the "LocalHost."
    // case the echoed address shows the host lower-cased while the path keeps its text, so these
    // subtitles echo the parsed address rather than the raw input.
    const struct {
        QString text;
        const char *title;
        QString subtitle;
    } rows[] = {
        {QStringLiteral("install hermes ") + kAddress, "Unknown Provider: hermes",
         QStringLiteral("Supported: claude, cc, claude-code, antigravity, agy, codex, cursor, opencode, open-code")},
        {QStringLiteral("install cc http://example.com/a.md"), "Invalid URL",
         QStringLiteral("URL must be https: http://example.com/a.md")},
        {QStringLiteral("install"), "Install Command",
         QStringLiteral("Missing provider name (e.g., claude, cursor, codex)")},
        {QStringLiteral("install cc"), "Install Command", QStringLiteral("Missing URL")},
        // The fetch's own address checks, told before Return.
        {QStringLiteral("install claude https://192.168.1.10/skills/a.md"), "Invalid URL",
         QStringLiteral("Localhost and private network URLs are not allowed: https://192.168.1.10/skills/a.md")},
        {QStringLiteral("install cc https://LocalHost./a.md"), "Invalid URL",
         QStringLiteral("Localhost and private network URLs are not allowed: https://localhost./a.md")},
        {QStringLiteral("install cc https://[::ffff:127.0.0.1]/a.md"), "Invalid URL",
         QStringLiteral("Localhost and private network URLs are not allowed: https://[::ffff:127.0.0.1]/a.md")},
        {QStringLiteral("install cc https://github.com/acme/tools/tree/ma%25in/x"), "Invalid URL",
         QStringLiteral("Unsupported URL type for fetch: https://github.com/acme/tools/tree/ma%25in/x")},
    };
    // Every error row scores 1.0 like a preview row, and shares the fixed icon, command id, badge
    // and action checked below.
    for (const auto &row : rows) {
        const QList<ScoredResult> results = resultsFor(provider, row.text);
        ASSERT_EQ(results.size(), 1) << row.title;
        EXPECT_EQ(results[0].second, 1.0);
        const SearchResult &error = results[0].first;
        EXPECT_EQ(error.title, QLatin1String(row.title));
        EXPECT_EQ(error.subtitle, row.subtitle);
        EXPECT_EQ(error.icon, SearchIcon::system(QStringLiteral("exclamationmark.triangle")));
        EXPECT_EQ(error.commandId, u"install.error");
        EXPECT_EQ(error.accessory, SearchResultAccessory::badge(QStringLiteral("Error")));
        // Error rows name no provider, unlike preview rows.
        EXPECT_FALSE(error.provider.has_value());
        // The action must be a NoOpCommandAction specifically. Its execute only returns a success
        // carrying the preview message, without a loading state.
        const auto action = std::dynamic_pointer_cast<NoOpCommandAction>(error.commandAction);
        ASSERT_TRUE(action);
        EXPECT_EQ(action->id(), u"install.error");
        EXPECT_EQ(action->displayName(), QLatin1String(row.title));
        EXPECT_EQ(action->description(), row.subtitle);
        EXPECT_FALSE(action->showsLoadingState());
        EXPECT_EQ(action->execute(), ActionResult::success(QStringLiteral("Preview only - no action performed")));
    }
}

} // namespace
} // namespace mivolk

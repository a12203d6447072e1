/*
 * Tests the parser that turns typed text into an install command, and InstallModeDecision, which
 * sorts the parser's answers into normal text, guidance and install. The parser answers in two
 * layers: an empty outer optional means the text is no install command at all, and an inner
 * expected holds either an InstallCommandError saying what is wrong or the command with provider
 * id, optional category and URL. Rows run from texts that are not commands, through malformed
 * ones, to complete ones. The error texts and the size of the alias table are checked as well.
 */
#include "install/install_command_parser.h"
#include "install/install_mode_decision.h"

#include <gtest/gtest.h>

namespace mivolk {
namespace {

using Kind = InstallCommandError::Kind;

// The valid address of most rows; rows that succeed expect it back word for word as the command's
// URL.
const QString kAddress = QStringLiteral("https://github.com/acme/tools/tree/main/skills/review");

// Only a first word that is "install" itself, in any case, starts a command: "installer", or
// "install" later in the text, gives no answer, as does empty or whitespace-only text.
TEST(InstallCommandParserTest, TextsThatAreNotInstallCommands)
{
    for (const QString &text :
         QStringList{QString(), QStringLiteral("   "), QStringLiteral("\n\n"), QStringLiteral("installer cc x"),
                     QStringLiteral("lib install"), QStringLiteral("find install cc ") + kAddress}) {
        // Streaming the text names the row that failed.
        EXPECT_FALSE(InstallCommandParser::parse(text).has_value()) << text.toStdString();
    }
}

// A text and the one error its parse must carry.
struct ErrorRow {
    QString text;
    InstallCommandError expected;
};

TEST(InstallCommandParserTest, MalformedCommandsSayWhatIsWrong)
{
    // The order of checks shows here: a missing provider before a missing URL, the provider lookup
    // before the URL check, and a category word with nothing after it still counts as a missing
    // URL. Only https passes, and text with no scheme fails too; the error carries the address
    // text as it was typed.
    const ErrorRow rows[] = {
        {QStringLiteral("install"), InstallCommandError::missingProvider()},
        {QStringLiteral("  INSTALL  "), InstallCommandError::missingProvider()},
        {QStringLiteral("Install\t"), InstallCommandError::missingProvider()},
        {QStringLiteral("install cc"), InstallCommandError::missingURL()},
        // The provider word is only looked up once an address follows.
        {QStringLiteral("install nosuch"), InstallCommandError::missingURL()},
        {QStringLiteral("install cc skills"), InstallCommandError::missingURL()},
        {QStringLiteral("install hermes ") + kAddress, InstallCommandError::unknownProvider(QStringLiteral("hermes"))},
        {QStringLiteral("install Foo ") + kAddress, InstallCommandError::unknownProvider(QStringLiteral("Foo"))},
        {QStringLiteral("install cc http://example.com/a.md"),
         InstallCommandError::invalidURL(QStringLiteral("http://example.com/a.md"))},
        {QStringLiteral("install cc example.com/a.md"),
         InstallCommandError::invalidURL(QStringLiteral("example.com/a.md"))},
        // Provider before address: an unknown provider wins over a bad scheme.
        {QStringLiteral("install nosuch http://example.com/a.md"),
         InstallCommandError::unknownProvider(QStringLiteral("nosuch"))},
        // "cmd" is no category word, so it joins the address text.
        {QStringLiteral("install cc cmd ") + kAddress,
         InstallCommandError::invalidURL(QStringLiteral("cmd ") + kAddress)},
        {QStringLiteral("install cc skills ftp://host/x"),
         InstallCommandError::invalidURL(QStringLiteral("ftp://host/x"))},
    };
    // Every row is an install command, so the outer optional must be set and the inner one must
    // hold the error.
    for (const ErrorRow &row : rows) {
        const auto parsed = InstallCommandParser::parse(row.text);
        ASSERT_TRUE(parsed.has_value()) << row.text.toStdString();
        ASSERT_FALSE(parsed->has_value()) << row.text.toStdString();
        EXPECT_EQ(parsed->error(), row.expected) << row.text.toStdString();
    }
}

// A text and the command it must give; category is nullopt when the text names none.
struct SuccessRow {
    QString text;
    QString providerId;
    std::optional<ToolCategory> category;
    QString url;
};

TEST(InstallCommandParserTest, CompleteCommands)
{
    const SuccessRow rows[] = {
        {QStringLiteral("install cc skills ") + kAddress, QStringLiteral("claude"), ToolCategory::skill, kAddress},
        {QStringLiteral("install Claude-Code HTTPS://example.com/agent.md"), QStringLiteral("claude"), std::nullopt,
         QStringLiteral("https://example.com/agent.md")},
        {QStringLiteral("install\tcc   agent\n") + kAddress, QStringLiteral("claude"), ToolCategory::agent, kAddress},
        {QStringLiteral("install agy RULES ") + kAddress, QStringLiteral("antigravity"), ToolCategory::rule, kAddress},
        {QStringLiteral("install open-code workflow ") + kAddress, QStringLiteral("opencode"), ToolCategory::workflow,
         kAddress},
        {QStringLiteral("install CURSOR commands ") + kAddress, QStringLiteral("cursor"), ToolCategory::command,
         kAddress},
        {QStringLiteral("install codex ") + kAddress, QStringLiteral("codex"), std::nullopt, kAddress},
        // A scheme alone passes here; the fetcher refuses the missing host.
        {QStringLiteral("install cc https:"), QStringLiteral("claude"), std::nullopt, QStringLiteral("https:")},
    };
    for (const SuccessRow &row : rows) {
        const auto parsed = InstallCommandParser::parse(row.text);
        // Both layers must hold a value for the fields below to be read.
        ASSERT_TRUE(parsed.has_value() && parsed->has_value()) << row.text.toStdString();
        EXPECT_EQ((*parsed)->providerId, row.providerId) << row.text.toStdString();
        EXPECT_EQ((*parsed)->explicitCategory, row.category) << row.text.toStdString();
        EXPECT_EQ((*parsed)->url.toString(), row.url) << row.text.toStdString();
    }
}

TEST(InstallCommandParserTest, ErrorTexts)
{
    // These strings are what the user sees, so they are compared exactly.
    EXPECT_EQ(InstallCommandError::unknownProvider(QStringLiteral("Foo")).errorDescription(), u"Unknown provider: Foo");
    EXPECT_EQ(InstallCommandError::invalidURL(QStringLiteral("http://x")).errorDescription(), u"Invalid URL: http://x");
    EXPECT_EQ(InstallCommandError::missingProvider().errorDescription(), u"Missing provider name");
    EXPECT_EQ(InstallCommandError::missingURL().errorDescription(), u"Missing URL");
}

TEST(InstallCommandParserTest, AliasTableHoldsNineRows)
{
    // "hermes" is not among the nine aliases, which is why the rows above report it as an unknown
    // provider.
    EXPECT_EQ(InstallCommandParser::aliasToProviderId().size(), 9);
    EXPECT_FALSE(InstallCommandParser::aliasToProviderId().contains(QStringLiteral("hermes")));
}

TEST(InstallModeDecisionTest, ClassifiesTheParserAnswer)
{
    // No command gives normal, any parser error gives guidance carrying that same error, and a
    // full command gives install carrying the command; spaces before "install" are accepted.
    EXPECT_EQ(InstallModeDecision::evaluate(QString()).kind(), InstallModeOutcome::Kind::normal);
    EXPECT_EQ(InstallModeDecision::evaluate(QStringLiteral("installer cc ") + kAddress).kind(),
              InstallModeOutcome::Kind::normal);

    const InstallModeOutcome bare = InstallModeDecision::evaluate(QStringLiteral("install"));
    ASSERT_EQ(bare.kind(), InstallModeOutcome::Kind::guidance);
    EXPECT_EQ(bare.error(), InstallCommandError::missingProvider());
    EXPECT_EQ(InstallModeDecision::evaluate(QStringLiteral("install cc")).error(), InstallCommandError::missingURL());
    EXPECT_EQ(InstallModeDecision::evaluate(QStringLiteral("install nosuch ") + kAddress).error(),
              InstallCommandError::unknownProvider(QStringLiteral("nosuch")));

    const InstallModeOutcome full = InstallModeDecision::evaluate(QStringLiteral("   install cc skills ") + kAddress);
    ASSERT_EQ(full.kind(), InstallModeOutcome::Kind::install);
    EXPECT_EQ(full.command().providerId, u"claude");
    EXPECT_EQ(full.command().explicitCategory, ToolCategory::skill);
}

} // namespace
} // namespace mivolk

/*
 * Fixes the behaviour of RemoteLibraryItemClassifier: which ToolCategory, confidence and warnings
 * it gives a single remote file or a remote folder, and how a forced category overrides that. It
 * also checks what install name the classifier derives from an address, and how
 * ProviderInstallTargetResolver's validation judges such names. Each table row runs through
 * classify or deriveInstallName and is compared field by field, with a SCOPED_TRACE label naming
 * any failing row. The single-file rows show the order of evidence: an entry file name gives high
 * confidence, then URL path and filename patterns give medium with a provider-specific warning,
 * content patterns give low, and anything else is ambiguous.
 */
#include "install/remote_library_item_classifier.h"
#include "install_test_support.h"
#include "projects/provider_install_target_resolver.h"

#include <gtest/gtest.h>

namespace mivolk {
namespace {

using Confidence = ClassificationConfidence;
using Warning = ClassificationWarning;
using test::remoteFile;
using test::remoteFolder;

// An empty category, for results the classifier cannot place.
const std::optional<ToolCategory> kNone;

// Provider-specific warnings carry their own text, and two with different texts compare unequal.
Warning heuristic(const char *text)
{
    return Warning::providerSpecificHeuristic(QString::fromUtf8(text));
}

const Warning kAmbiguous = Warning::of(Warning::Kind::ambiguousMarkdown);

// Builds the payload by hand so the size field equals the content length and no content type is
// set.
ClassificationResult classifyFile(const QString &relativePath, const QByteArray &content, const QString &source)
{
    return RemoteLibraryItemClassifier().classify(
        RemoteFilePayload{relativePath, content, content.size(), std::nullopt, QUrl(source)});
}

struct Expected {
    std::optional<ToolCategory> category;
    Confidence confidence;
    QList<Warning> warnings;
};

void expectResult(const ClassificationResult &result, const Expected &expected)
{
    EXPECT_EQ(result.category, expected.category);
    EXPECT_EQ(result.confidence, expected.confidence);
    EXPECT_EQ(result.warnings, expected.warnings);
}

TEST(RemoteLibraryItemClassifierTest, SingleFiles)
{
    const QString plain = QStringLiteral("https://example.com/docs/");
    // 8 + 991 = 999 ASCII bytes followed by the two-byte é, so byte 1000 falls inside that
    // character; the row using it expects an ambiguous result.
    QByteArray splitAtByte1000 = QByteArray("# Title\n") + QByteArray(991, 'a') + QByteArray("\xc3\xa9");
    ASSERT_EQ(splitAtByte1000.size(), 1001);
    // An entry file name in any case gives high confidence whatever the content. A commands or
    // Agents segment in the address, or a name prefix or -suffix, gives medium. A front-matter
    // name alone gives no category at low confidence. An empty name or unclosed front matter lets
    // patterns such as Usage: or skill: decide at low. A lone heading, an empty file, binary data,
    // text without # or ---, a split character, or invalid UTF-8 even after a Usage line stays
    // ambiguous.
    const struct {
        const char *label;
        QString path;
        QByteArray content;
        QString source;
        Expected expected;
    } cases[] = {
        {"entry file in any case",
         "o/r/main/skills/pdf/SKILL.md",
         "",
         plain + "x",
         {ToolCategory::skill, Confidence::high, {}}},
        {"AGENT.MD", "AGENT.MD", "", plain + "x", {ToolCategory::agent, Confidence::high, {}}},
        {"Rules.md", "Rules.md", "", plain + "x", {ToolCategory::rule, Confidence::high, {}}},
        {"command.toml", "command.toml", "", plain + "x", {ToolCategory::command, Confidence::high, {}}},
        {"address names commands",
         "README.md",
         "",
         "https://example.com/o/commands/README.md",
         {ToolCategory::command, Confidence::medium, {heuristic("derived from URL path")}}},
        {"owner named Agents",
         "notes.md",
         "",
         "https://example.com/Agents/r/notes.md",
         {ToolCategory::agent, Confidence::medium, {heuristic("derived from URL path")}}},
        {"suffix -skill.md",
         "my-skill.md",
         "",
         plain + "my-skill.md",
         {ToolCategory::skill, Confidence::medium, {heuristic("derived from filename pattern")}}},
        {"prefix skills",
         "skills-guide.md",
         "",
         plain + "skills-guide.md",
         {ToolCategory::skill, Confidence::medium, {heuristic("derived from filename pattern")}}},
        {"suffix -agent.toml",
         "team-agent.toml",
         "",
         plain + "team-agent.toml",
         {ToolCategory::agent, Confidence::medium, {heuristic("derived from filename pattern")}}},
        {"prefix rule",
         "ruler.txt",
         "",
         plain + "ruler.txt",
         {ToolCategory::rule, Confidence::medium, {heuristic("derived from filename pattern")}}},
        {"front matter with a name",
         "notes.md",
         "---\nname: reviewer\n---\nBody text\n",
         plain + "notes.md",
         {kNone, Confidence::low, {kAmbiguous}}},
        {"skill patterns",
         "notes.md",
         "# Notes\nUsage: run it\n",
         plain + "notes.md",
         {ToolCategory::skill, Confidence::low, {heuristic("derived from content patterns")}}},
        {"heading only", "notes.md", "# Notes\n", plain + "notes.md", {kNone, Confidence::ambiguous, {kAmbiguous}}},
        {"empty front-matter name",
         "notes.md",
         "---\nname:\n---\nskill: x\n",
         plain + "notes.md",
         {ToolCategory::skill, Confidence::low, {heuristic("derived from content patterns")}}},
        {"front matter never closes",
         "notes.md",
         "---\nname: reviewer\nusage: forever\n",
         plain + "notes.md",
         {ToolCategory::skill, Confidence::low, {heuristic("derived from content patterns")}}},
        {"empty file", "notes.md", "", plain + "notes.md", {kNone, Confidence::ambiguous, {kAmbiguous}}},
        {"image",
         "logo.png",
         "\x89PNG\r\n\x1a\n\0\0\0",
         plain + "logo.png",
         {kNone, Confidence::ambiguous, {kAmbiguous}}},
        {"no # or ---", "notes.txt", "plain words", plain + "notes.txt", {kNone, Confidence::ambiguous, {kAmbiguous}}},
        {"byte 1000 inside a character",
         "notes.md",
         splitAtByte1000,
         plain + "notes.md",
         {kNone, Confidence::ambiguous, {kAmbiguous}}},
        {"not UTF-8 after the head",
         "notes.md",
         QByteArray("# Usage: x\n\xff\xfe"),
         plain + "notes.md",
         {kNone, Confidence::ambiguous, {kAmbiguous}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        expectResult(classifyFile(c.path, c.content, c.source), c.expected);
    }
}

TEST(RemoteLibraryItemClassifierTest, UninstallableResultsSayWhy)
{
    const ClassificationResult named =
        classifyFile("notes.md", "---\nname: reviewer\n---\nBody\n", "https://example.com/notes.md");
    // Low confidence without a category is still not installable, and the one warning gives the
    // reason.
    EXPECT_FALSE(named.isInstallable());
    ASSERT_EQ(named.warnings.size(), 1);
    EXPECT_EQ(named.warnings.first().description(), "Markdown file has no clear category indicators");

    // isInstallable needs both a category and a confidence other than ambiguous; low is enough.
    EXPECT_TRUE((ClassificationResult{ToolCategory::skill, "x", Confidence::low, {}}).isInstallable());
    EXPECT_FALSE((ClassificationResult{kNone, "x", Confidence::low, {}}).isInstallable());
    EXPECT_FALSE((ClassificationResult{ToolCategory::skill, "x", Confidence::ambiguous, {}}).isInstallable());
    // ambiguous(name, warnings) stands for an empty category at ambiguous confidence with those
    // warnings.
    EXPECT_EQ(ClassificationResult::ambiguous("x", {kAmbiguous}),
              (ClassificationResult{kNone, "x", Confidence::ambiguous, {kAmbiguous}}));
}

TEST(RemoteLibraryItemClassifierTest, WarningTexts)
{
    const struct {
        Warning warning;
        QString text;
    } cases[] = {
        {heuristic("derived from URL path"), "Provider-specific: derived from URL path"},
        {kAmbiguous, "Markdown file has no clear category indicators"},
        {Warning::of(Warning::Kind::unknownCategory), "Could not determine component category"},
        {Warning::of(Warning::Kind::tooManyFiles), "Folder contains too many files to classify reliably"},
        {Warning::of(Warning::Kind::oversizedContent), "Content size exceeds reliable classification limits"},
        {Warning::of(Warning::Kind::missingEntryFile), "Required entry file not found in folder"},
        {Warning::of(Warning::Kind::deprecatedFormat), "Using deprecated format - consider updating"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.warning.description(), c.text);
    }
    // Heuristic warnings compare by their text as well as by their kind.
    EXPECT_NE(heuristic("a"), heuristic("b"));
}

TEST(RemoteLibraryItemClassifierTest, AForcedCategoryDecidesAlone)
{
    // A PNG forced to workflow comes back at high confidence with no warnings, and its name keeps
    // the .png extension.
    const ClassificationResult result = RemoteLibraryItemClassifier().classify(
        remoteFile("logo.png", "\x89PNG", QUrl("https://example.com/a/logo.png")), QStringLiteral("claude"),
        ToolCategory::workflow);
    EXPECT_EQ(result, (ClassificationResult{ToolCategory::workflow, "logo.png", Confidence::high, {}}));

    // Forcing applies to folders too; the name is the last path segment, x.
    const ClassificationResult folder = RemoteLibraryItemClassifier().classify(
        remoteFolder(QUrl("https://api.github.com/repos/o/r/contents/tools/x"), {"README.md"}), std::nullopt,
        ToolCategory::rule);
    EXPECT_EQ(folder, (ClassificationResult{ToolCategory::rule, "x", Confidence::high, {}}));
}

TEST(RemoteLibraryItemClassifierTest, Folders)
{
    const QString api = QStringLiteral("https://api.github.com/repos/o/r/contents/");
    // An entry file anywhere in the tree wins at high confidence before collection detection runs,
    // so two SKILL.md children make one skill. Otherwise two or more child folders under a skills
    // path make a medium collection, and a child folder named like the category is not counted.
    // One child gives low, and top-level files alone give medium with no warning.
    const struct {
        const char *label;
        QString source;
        QStringList files;
        Expected expected;
    } cases[] = {
        {"skill entry file", api + "x", {"SKILL.md", "scripts/run.sh"}, {ToolCategory::skill, Confidence::high, {}}},
        {"entry file at any depth", api + "x", {"docs/Skill.md"}, {ToolCategory::skill, Confidence::high, {}}},
        {"entry files before the collection step",
         api + "skills",
         {"alpha/SKILL.md", "beta/SKILL.md"},
         {ToolCategory::skill, Confidence::high, {}}},
        {"collection of two",
         api + "skills",
         {"alpha/README.md", "beta/README.md"},
         {ToolCategory::skill, Confidence::medium, {heuristic("detected 2 skills in collection")}}},
        {"a folder named like the category is no child",
         api + "skills",
         {"alpha/README.md", "beta/README.md", "Skill/README.md"},
         {ToolCategory::skill, Confidence::medium, {heuristic("detected 2 skills in collection")}}},
        {"single child",
         api + "skills",
         {"gamma/README.md"},
         {ToolCategory::skill, Confidence::low, {heuristic("single child component")}}},
        {"top files only", api + "skills", {"README.md"}, {ToolCategory::skill, Confidence::medium, {}}},
        {"agent from the path",
         api + "agents/reviewer",
         {"README.md"},
         {ToolCategory::agent, Confidence::medium, {heuristic("derived from folder URL path")}}},
        {"agent from the folder name",
         api + "skills/agents",
         {"README.md"},
         {ToolCategory::agent, Confidence::medium, {heuristic("derived from folder name")}}},
        {"no indicator", api + "tools/reviewer", {"README.md"}, {kNone, Confidence::ambiguous, {kAmbiguous}}},
        {"owner named skills",
         "https://api.github.com/repos/skills/r/contents/lint",
         {"a/x.md", "b/y.md"},
         {ToolCategory::skill, Confidence::medium, {heuristic("detected 2 skills in collection")}}},
        {"agent.md beside command.md",
         api + "x",
         {"agent.md", "command.md"},
         {ToolCategory::agent, Confidence::high, {}}},
        {"own markdown file with subfolders",
         api + "skills/reviewer",
         {"reviewer.md", "scripts/run.sh", "references/a.md"},
         {ToolCategory::skill, Confidence::medium, {}}},
        {"empty folder", api + "skills/empty", {}, {ToolCategory::skill, Confidence::medium, {}}},
    };
    // Further rows show that the last folder name agents outranks a skills segment before it, and
    // that an owner segment named skills counts. They also show that agent.md wins over
    // command.md, and that an empty folder under skills is still a medium skill.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        expectResult(RemoteLibraryItemClassifier().classify(remoteFolder(QUrl(c.source), c.files)), c.expected);
    }
}

TEST(RemoteLibraryItemClassifierTest, LargeInputsAreClassifiedWhole)
{
    // A 2 MB SKILL.md is still an entry file; a 2 MB markdown text without indicators is ambiguous.
    const QByteArray big = QByteArray("---\nname: x\n") + QByteArray(2 * 1024 * 1024, 'a');
    EXPECT_EQ(classifyFile("SKILL.md", big, "https://example.com/pdf/SKILL.md").category, ToolCategory::skill);
    const ClassificationResult text = classifyFile("notes.md", big + "\n# end", "https://example.com/notes.md");
    EXPECT_EQ(text.confidence, Confidence::ambiguous);

    // 1001 child folders, each with a README.md; the warning reports the full count, so nothing
    // trims the collection to fewer children.
    QStringList many;
    for (int i = 0; i < 1001; ++i) {
        many.append(QStringLiteral("c%1/README.md").arg(i));
    }
    const ClassificationResult collection = RemoteLibraryItemClassifier().classify(
        remoteFolder(QUrl("https://api.github.com/repos/o/r/contents/skills"), many));
    EXPECT_EQ(collection.warnings, QList<Warning>({heuristic("detected 1001 skills in collection")}));
}

TEST(RemoteLibraryItemClassifierTest, InstallNames)
{
    // A folder takes its last non-empty path segment, ignoring the query and trailing slashes, so
    // a bare contents/ gives contents. A file drops only an md, mdc, json or toml extension in any
    // case, so archive.tar.gz and Makefile stay whole and a.b.toml gives a.b. SKILL.md and
    // agent.json take their parent folder's name, but agent.md keeps agent and a root SKILL.md
    // stays SKILL. Percent-escapes are decoded.
    const struct {
        QString address;
        bool folder;
        QString name;
    } cases[] = {
        {"https://api.github.com/repos/o/r/contents/skills/pdf-tools?ref=main", true, "pdf-tools"},
        {"https://api.github.com/repos/o/r/contents/skills/pdf-tools///", true, "pdf-tools"},
        {"https://api.github.com/repos/o/r/contents/?ref=main", true, "contents"},
        {"https://example.com/skills/pdf/SKILL.md", false, "pdf"},
        {"https://raw.githubusercontent.com/o/r/main/SKILL.md", false, "main"},
        {"https://example.com/agents/reviewer/agent.md", false, "agent"},
        {"https://example.com/agents/reviewer/agent.json", false, "reviewer"},
        {"https://example.com/SKILL.md", false, "SKILL"},
        {"https://example.com/My-Tool.MD", false, "My-Tool"},
        {"https://example.com/a.b.toml", false, "a.b"},
        {"https://example.com/guide.mdc", false, "guide"},
        {"https://example.com/archive.tar.gz", false, "archive.tar.gz"},
        {"https://example.com/Makefile", false, "Makefile"},
        {"https://example.com/.md", false, ""},
        {"https://example.com/x/My%20Skill.md", false, "My Skill"},
        {"https://example.com/", false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        EXPECT_EQ(RemoteLibraryItemClassifier::deriveInstallName(QUrl(c.address), c.folder), c.name);
    }
}

// Install names that an address can carry into a write are refused by the target rules with their texts.
TEST(RemoteLibraryItemClassifierTest, HostileInstallNamesAreRefusedDownstream)
{
    // Each row pairs the name derived from an unusual address with the message validateInstallName
    // returns, or an empty string when it accepts the name. %2e%2e becomes .. and is kept. Encoded
    // slashes still divide segments, so only passwd remains, and that name is accepted.
    const struct {
        QString address;
        QString derived;
        QString reason;
    } cases[] = {
        {"https://example.com/a/%2e%2e", "..", "Path traversal not allowed"},
        {"https://example.com/a/..%2F..%2Fetc%2Fpasswd.md", "passwd", ""},
        {"https://example.com/a/x..y.md", "x..y", "Path traversal not allowed"},
        {"https://example.com/a/.env", ".env", "Hidden files not allowed"},
        {"https://example.com/a/.hidden.md", ".hidden", "Hidden files not allowed"},
        {"https://example.com/a/bad%00name.md", QString("bad") + QChar(0) + "name", "Invalid characters"},
        {"https://example.com/a/bad%0Aname.md", "bad\nname", "Invalid characters"},
        {"https://example.com/a/bad%1Bname.md", "bad\x1bname", "Invalid characters"},
        {"https://example.com/a/bad%7Fname.md", "bad\x7fname", "Invalid characters"},
        {"https://example.com/a/.md", "", "Install name cannot be empty"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        const QString name = RemoteLibraryItemClassifier::deriveInstallName(QUrl(c.address), false);
        EXPECT_EQ(name, c.derived);
        // Whatever the address, a derived name must never contain a slash.
        EXPECT_FALSE(name.contains(QLatin1Char('/')));
        // value_or turns an accepted name, which has no message, into the empty string that those
        // rows expect.
        EXPECT_EQ(ProviderInstallTargetResolver::validateInstallName(name).value_or(QString()), c.reason);
    }
}

} // namespace
} // namespace mivolk

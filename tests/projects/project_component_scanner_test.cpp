/*
 * Builds small project trees under a temporary home and checks which components
 * MultiProviderProjectScanner::scanProject reports for each provider folder. It covers the
 * published fixtures, hand-made files of each shape, front-matter parsing, and odd files and
 * links. The fixture writes files relative to the project folder "app". scanByKey turns each
 * result into a "provider/category/name" key, so every test compares sorted key lists and then
 * inspects single components by key. The last test calls deduplicateComponents and
 * ProjectToolItemAdapter::toToolItems directly on hand-built lists, without touching the disk.
 */
#include "projects/project_component_scanner.h"

#include "component_test_support.h"

#include <QtCore/QHash>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace mivolk;

namespace {

// The project under test is always the "app" folder inside the temporary home provided by
// TempHomeTest.
class ProjectComponentScannerTest : public test::TempHomeTest {
protected:
    QString project() const { return m_home.path(QStringLiteral("app")); }
    QString at(const char *relative) const { return project() + QLatin1Char('/') + QString::fromUtf8(relative); }
    // The default contents have no front matter, so such files give components with names taken
    // from the file or folder.
    bool write(const char *relative, const QByteArray &contents = "body\n") const
    {
        return test::writeFile(at(relative), contents);
    }

    // "provider/category/name" -> component, failing on a key seen twice.
    QHash<QString, ProjectComponent> scanByKey(const QString &path) const
    {
        QHash<QString, ProjectComponent> byKey;
        // Keys are built from providerId, the category's string form and the name, so two
        // components differ in the map only when one of those three differs.
        for (const ProjectComponent &component : MultiProviderProjectScanner().scanProject(path)) {
            const QString key = component.providerId + QLatin1Char('/') + toString(component.category) +
                                QLatin1Char('/') + component.name;
            // A duplicate key records a failure but the loop goes on, and the later component then
            // replaces the earlier one in the map.
            EXPECT_FALSE(byKey.contains(key)) << key.toStdString();
            byKey.insert(key, component);
        }
        return byKey;
    }
};

// QHash iteration order is unspecified, so keys are sorted before they are compared with an
// expected list.
QStringList sortedKeys(const QHash<QString, ProjectComponent> &components)
{
    QStringList keys = components.keys();
    keys.sort();
    return keys;
}

} // namespace

TEST_F(ProjectComponentScannerTest, ReadsTheRealPublishedComponentsWithTheirFrontMatter)
{
    // Provides published, the root of the published component tree that the fixtures below are
    // copied from.
    MIVOLK_REQUIRE_PUBLISHED_COMPONENTS(published);
    const auto copyRealComponent = [&](const char *relative, const QString &destination) {
        return test::copyFixtureTree(published + QLatin1Char('/') + QString::fromUtf8(relative), destination);
    };
    ASSERT_TRUE(copyRealComponent("skills/mcp-builder", at(".claude/skills/mcp-builder")));
    // The skill is copied into a folder named "design", yet its key below is "frontend-design", so
    // the name comes from the skill's contents rather than from its folder.
    ASSERT_TRUE(copyRealComponent("skills/frontend-design", at(".claude/skills/design")));
    // Likewise the agent file backend-architect.md is expected under the name
    // "api-scaffolding-backend-architect".
    ASSERT_TRUE(copyRealComponent("agents/backend-architect.md", at(".claude/agents/backend-architect.md")));
    ASSERT_TRUE(copyRealComponent("commands/team-status.md", at(".claude/commands/team-status.md")));
    ASSERT_TRUE(copyRealComponent("commands/accessibility-audit.md", at(".claude/commands/accessibility-audit.md")));

    const auto found = scanByKey(project());
    EXPECT_EQ(sortedKeys(found), (QStringList{
                                     QStringLiteral("claude/agent/api-scaffolding-backend-architect"),
                                     QStringLiteral("claude/command/accessibility-audit"),
                                     QStringLiteral("claude/command/team-status"),
                                     QStringLiteral("claude/skill/frontend-design"),
                                     QStringLiteral("claude/skill/mcp-builder"),
                                 }));
    const ProjectComponent skill = found.value(QStringLiteral("claude/skill/frontend-design"));
    // A skill's path is its entry file inside the folder, not the folder itself.
    EXPECT_EQ(skill.path, at(".claude/skills/design/SKILL.md"));
    EXPECT_TRUE(skill.metadata.value(QStringLiteral("description")).startsWith(QStringLiteral("Guidance for")));
    EXPECT_EQ(found.value(QStringLiteral("claude/agent/api-scaffolding-backend-architect")).path,
              at(".claude/agents/backend-architect.md"));
    EXPECT_TRUE(found.value(QStringLiteral("claude/command/team-status"))
                    .metadata.value(QStringLiteral("description"))
                    .startsWith(QStringLiteral("Display team members")));
    // This command is expected to carry no metadata at all, and the scan still lists it.
    EXPECT_TRUE(found.value(QStringLiteral("claude/command/accessibility-audit")).metadata.isEmpty());
}

TEST_F(ProjectComponentScannerTest, ReadsTheWholePublishedTreeAsAProviderFolder)
{
    // The published tree as it stands, licence files and README included, as a project's .claude folder.
    MIVOLK_REQUIRE_PUBLISHED_COMPONENTS(published);
    // Files that are not components, such as licences and the README, must produce no keys, so
    // exactly the ten components below are expected.
    ASSERT_TRUE(test::copyFixtureTree(published, at(".claude")));

    const auto found = scanByKey(project());
    EXPECT_EQ(sortedKeys(found), (QStringList{
                                     QStringLiteral("claude/agent/api-scaffolding-backend-architect"),
                                     QStringLiteral("claude/agent/team-reviewer"),
                                     QStringLiteral("claude/agent/ui-visual-validator"),
                                     QStringLiteral("claude/command/accessibility-audit"),
                                     QStringLiteral("claude/command/improve-agent"),
                                     QStringLiteral("claude/command/team-status"),
                                     QStringLiteral("claude/skill/claude-api"),
                                     QStringLiteral("claude/skill/frontend-design"),
                                     QStringLiteral("claude/skill/mcp-builder"),
                                     QStringLiteral("claude/skill/webapp-testing"),
                                 }));
    for (const ProjectComponent &component : found) {
        // Every description in the published tree is expected to be at most 120 characters long
        // after scanning.
        EXPECT_LE(component.metadata.value(QStringLiteral("description")).size(), 120) << component.name.toStdString();
    }
    EXPECT_EQ(found.value(QStringLiteral("claude/skill/webapp-testing")).path,
              at(".claude/skills/webapp-testing/SKILL.md"));
}

TEST_F(ProjectComponentScannerTest, RecognisesEachShapeAndSkipsWhatIsNoComponent)
{
    // Skills: folders with an entry file in either spelling.
    ASSERT_TRUE(write(".claude/skills/upper/SKILL.md"));
    // The lowercase entry name "skill.md" is accepted as well as "SKILL.md". A folder holding only
    // a README and a loose .md file directly under skills/ give nothing.
    ASSERT_TRUE(write(".claude/skills/lower/skill.md"));
    ASSERT_TRUE(write(".claude/skills/no-entry/README.md"));
    ASSERT_TRUE(write(".claude/skills/loose.md"));
    // Agents and commands: markdown or structured files by name only.
    ASSERT_TRUE(write(".claude/agents/.hidden.md"));
    ASSERT_TRUE(write(".claude/agents/release.notes.md"));
    ASSERT_TRUE(write(".claude/agents/Shout.MD"));
    ASSERT_TRUE(write(".claude/agents/notes.txt"));
    // The folder "folder.md" is listed as the agent "folder" with empty metadata, because its name
    // alone decides.
    ASSERT_TRUE(write(".claude/agents/folder.md/inside.md")); // a folder named like a file
    // The malformed JSON "{" still gives a command, since the contents are not needed to recognise
    // it.
    ASSERT_TRUE(write(".claude/commands/deploy.json", "{"));
    // Workflows and rules: a folder is a rule component; a workflow folder needs its entry file.
    ASSERT_TRUE(write(".claude/workflows/ship/WORKFLOW.md"));
    // For Claude a workflow folder without WORKFLOW.md is skipped, while any rule folder is taken
    // whatever it holds.
    ASSERT_TRUE(write(".claude/workflows/bare/steps.md"));
    ASSERT_TRUE(write(".claude/rules/style/anything.txt"));
    ASSERT_TRUE(write(".claude/rules/tabs.mdc"));
    // Other providers.
    ASSERT_TRUE(write(".codex/agents/review.toml"));
    ASSERT_TRUE(write(".cursor/rules/lint.mdc"));
    ASSERT_TRUE(write(".opencode/commands/build.md"));

    const auto found = scanByKey(project());
    EXPECT_EQ(sortedKeys(found), (QStringList{
                                     QStringLiteral("claude/agent/Shout"),
                                     QStringLiteral("claude/agent/folder"),
                                     QStringLiteral("claude/agent/release.notes"),
                                     QStringLiteral("claude/command/deploy"),
                                     QStringLiteral("claude/rule/style"),
                                     QStringLiteral("claude/rule/tabs"),
                                     QStringLiteral("claude/skill/lower"),
                                     QStringLiteral("claude/skill/upper"),
                                     QStringLiteral("claude/workflow/ship"),
                                     QStringLiteral("codex/agent/review"),
                                     QStringLiteral("cursor/rule/lint"),
                                     QStringLiteral("opencode/command/build"),
                                 }));
    EXPECT_EQ(found.value(QStringLiteral("claude/skill/lower")).path, at(".claude/skills/lower/skill.md"));
    // A rule folder's path is the folder itself, unlike skills and workflows, whose path is the
    // entry file.
    EXPECT_EQ(found.value(QStringLiteral("claude/rule/style")).path, at(".claude/rules/style"));
    EXPECT_EQ(found.value(QStringLiteral("claude/workflow/ship")).path, at(".claude/workflows/ship/WORKFLOW.md"));
    EXPECT_TRUE(found.value(QStringLiteral("claude/agent/folder")).metadata.isEmpty());
}

TEST_F(ProjectComponentScannerTest, AntigravityReadsBothFoldersAndTakesBareFolders)
{
    // The Antigravity provider reads both .gemini and .agents, and "shared" exists in both with
    // different descriptions.
    ASSERT_TRUE(write(".gemini/skills/lint/skill.md"));
    ASSERT_TRUE(write(".gemini/skills/shared/SKILL.md", "---\ndescription: from gemini\n---\n"));
    ASSERT_TRUE(write(".agents/skills/shared/SKILL.md", "---\ndescription: from agents\n---\n"));
    ASSERT_TRUE(write(".agents/skills/only-agents/SKILL.md"));
    // Unlike Claude, Antigravity takes a workflow folder that has no WORKFLOW.md.
    ASSERT_TRUE(write(".gemini/workflows/bare/steps.md"));

    const auto found = scanByKey(project());
    EXPECT_EQ(sortedKeys(found), (QStringList{
                                     QStringLiteral("antigravity/skill/lint"),
                                     QStringLiteral("antigravity/skill/only-agents"),
                                     QStringLiteral("antigravity/skill/shared"),
                                     QStringLiteral("antigravity/workflow/bare"),
                                 }));
    // Only one "shared" skill is kept, and it is the one from .gemini.
    EXPECT_EQ(found.value(QStringLiteral("antigravity/skill/shared")).metadata.value(QStringLiteral("description")),
              QStringLiteral("from gemini"));
    EXPECT_EQ(found.value(QStringLiteral("antigravity/workflow/bare")).path, at(".gemini/workflows/bare"));

    // Without the root-name folder, the provider contributes nothing at all.
    ASSERT_TRUE(QDir(at(".gemini")).removeRecursively());
    EXPECT_TRUE(scanByKey(project()).isEmpty());
}

TEST_F(ProjectComponentScannerTest, NamesComeFromFrontMatterOrTheFile)
{
    // name is the expected component name, and description is the expected "description" metadata,
    // or nullopt when that key must be absent.
    struct Case {
        const char *file;
        QByteArray contents;
        const char *name;
        std::optional<QString> description;
    };
    const Case cases[] = {
        {"a1.md", "---\nname: Named\ndescription: Text\nicon: star\n---\n", "Named", QStringLiteral("Text")},
        {"a2.md", "---\nname:\ndescription: \"#\"\n---\n", "a2", QString()}, // cleans to empty: stored empty
        {"a3.md", "---\nname: never closes\n", "a3", std::nullopt},
        {"a4.md", "---\nname: bad\xff\xfe bytes\ndescription: x\n---\n", "a4", std::nullopt}, // not UTF-8
        {"a5.md", "\xEF\xBB\xBF---\r\nname: bom\r\n---\r\n", "bom", std::nullopt},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(test::writeFile(at(".claude/agents/") + QString::fromUtf8(c.file), c.contents));
    }
    const auto scanned = MultiProviderProjectScanner().scanProject(project());
    // Each file must give exactly one component, whether or not its front matter could be read.
    ASSERT_EQ(scanned.size(), std::size(cases));
    for (const Case &c : cases) {
        // Components are matched back to their case by path suffix, because the expected name is
        // what is being tested.
        const auto it = std::find_if(scanned.begin(), scanned.end(), [&](const ProjectComponent &component) {
            return component.path.endsWith(QString::fromUtf8(c.file));
        });
        ASSERT_NE(it, scanned.end()) << c.file;
        EXPECT_EQ(it->name, QString::fromUtf8(c.name)) << c.file;
        EXPECT_EQ(it->metadata.contains(QStringLiteral("description")), c.description.has_value()) << c.file;
        if (c.description) {
            EXPECT_EQ(it->metadata.value(QStringLiteral("description")), *c.description) << c.file;
        }
    }
    const auto first = std::find_if(scanned.begin(), scanned.end(),
                                    [](const ProjectComponent &component) { return component.name == u"Named"; });
    // Keys other than name and description are carried through in the metadata unchanged.
    EXPECT_EQ(first->metadata.value(QStringLiteral("icon")), QStringLiteral("star"));
}

TEST_F(ProjectComponentScannerTest, OddFoldersAndLinksGiveFewerComponentsNeverAnError)
{
    // A file where the .cursor/agents folder belongs gives no Cursor agents, without any error.
    ASSERT_TRUE(write(".cursor/agents", "a file where a folder belongs"));
    // A pipe named like a component is listed without being read: opening it would wait for a writer.
    QDir().mkpath(at(".opencode/commands"));
    // The FIFO is created with mode 0600. The test expects it listed as a command with empty
    // metadata, which shows it was never opened.
    ASSERT_EQ(::mkfifo(QFile::encodeName(at(".opencode/commands/pipe.md")).constData(), 0600), 0);
    // A dangling link named like an agent gives nothing.
    ASSERT_TRUE(test::makeLink(at("gone.md"), at(".opencode/agents/dangling.md")));
    ASSERT_TRUE(test::writeFile(m_home.path(QStringLiteral("elsewhere/skills/x/SKILL.md")), "x"));
    // .claude is a link to a folder outside the project, so the skill it holds is not reported.
    ASSERT_TRUE(test::makeLink(m_home.path(QStringLiteral("elsewhere")), at(".claude")));
    // A linked component folder inside a real provider folder is a component (the link is the component).
    ASSERT_TRUE(test::writeFile(m_home.path(QStringLiteral("shared/lint/SKILL.md")), "x"));
    // A skill folder linked from outside, placed inside a real provider folder, is kept, and its
    // path runs through the link.
    ASSERT_TRUE(test::makeLink(m_home.path(QStringLiteral("shared/lint")), at(".opencode/skills/lint")));

    const auto found = scanByKey(project());
    EXPECT_EQ(sortedKeys(found),
              (QStringList{QStringLiteral("opencode/command/pipe"), QStringLiteral("opencode/skill/lint")}));
    EXPECT_TRUE(found.value(QStringLiteral("opencode/command/pipe")).metadata.isEmpty());
    EXPECT_EQ(found.value(QStringLiteral("opencode/skill/lint")).path, at(".opencode/skills/lint/SKILL.md"));

    // A missing project folder, or a path that is a file, gives an empty list rather than an
    // error.
    EXPECT_TRUE(MultiProviderProjectScanner().scanProject(m_home.path(QStringLiteral("missing"))).isEmpty());
    EXPECT_TRUE(MultiProviderProjectScanner().scanProject(at(".cursor/agents")).isEmpty());
    // The tilde is expanded to the temporary home, so this finds the same two components: the pipe
    // and the linked skill.
    EXPECT_EQ(MultiProviderProjectScanner().scanProject(QStringLiteral("~/app")).size(), 2);

    // A project given through a link keeps its Codex components, whose provider root is the project itself.
    ASSERT_TRUE(write(".codex/commands/go.md"));
    ASSERT_TRUE(test::makeLink(project(), m_home.path(QStringLiteral("app-link"))));
    // The count rises from 2 to 3 with the new Codex command, so scanning through a linked project
    // path still finds it.
    EXPECT_EQ(MultiProviderProjectScanner().scanProject(m_home.path(QStringLiteral("app-link"))).size(), 3);
}

TEST(MultiProviderProjectScanner, DeduplicatesOnProviderCategoryAndExactName)
{
    // Builds a component with a fresh id and empty metadata. Only provider, category, name and
    // path vary between cases.
    const auto component = [](const char *provider, ToolCategory category, const char *name, const char *path) {
        return ProjectComponent{QUuid::createUuid(),     QString::fromUtf8(name),     category,
                                QString::fromUtf8(path), QString::fromUtf8(provider), {}};
    };
    const QList<ProjectComponent> input = {
        component("claude", ToolCategory::agent, "review", "/1"),
        component("claude", ToolCategory::agent, "review", "/2"),
        component("claude", ToolCategory::agent, "Review", "/3"),
        component("claude", ToolCategory::command, "review", "/4"),
        component("codex", ToolCategory::agent, "review", "/5"),
    };
    QStringList paths;
    for (const ProjectComponent &kept : MultiProviderProjectScanner::deduplicateComponents(input)) {
        paths.append(kept.path);
    }
    // "/2" repeats "/1" exactly and is dropped, while the first occurrence is kept. "Review"
    // differs only in case and survives, because names compare exactly.
    EXPECT_EQ(paths, (QStringList{"/1", "/3", "/4", "/5"}));

    // toToolItems does no deduplication: all five inputs come out in their original order.
    const auto items = ProjectToolItemAdapter::toToolItems(input);
    ASSERT_EQ(items.size(), input.size());
    EXPECT_EQ(items.at(2).name, QStringLiteral("Review"));
    EXPECT_EQ(items.at(4).providerId, QStringLiteral("codex"));
    // Tool items get ids of their own rather than reusing the component ids.
    EXPECT_NE(items.at(0).id, input.at(0).id);
}

/*
 * Tests the service that copies a component (a skill, agent, command or rule) into a project's
 * provider category folder and removes components from it by moving them to a trash. Each test
 * creates files under a temporary home, calls a service built from a RecordingTrash and the path
 * resolver of a provider id, and compares the returned result with makeSuccess, makeFailure or
 * makeSkipped values. It then checks the disk and what the trash recorded. Operation failures
 * arrive as results carrying an error kind, while an error from the path rules arrives as the
 * unexpected side of the returned std::expected.
 */
#include "projects/component_operation_service.h"

#include "component_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace mivolk;

namespace {

using Error = ComponentOperationError;
using Shape = ComponentSourceShape;

// Holds a recording trash and a project rooted at "app" under the temporary home, with helpers
// that run one copy or removal.
class ComponentOperationServiceTest : public test::TempHomeTest {
protected:
    QString path(const char *relative) const { return m_home.path(QString::fromUtf8(relative)); }
    // Builds a fresh service for each call from the shared trash and the named provider's
    // resolver, so a single test can switch providers.
    ComponentOperationService service(const char *provider = "claude") const
    {
        return ComponentOperationService(m_trash, *ProviderTargetPaths().resolver(QString::fromUtf8(provider)));
    }
    // Expects the path rules to accept the call, then unwraps the result. On failure it returns an
    // empty result, so the test goes on and reports the mismatch.
    ComponentOperationResult copy(const QString &from, ToolCategory category, bool overwrite = false,
                                  const char *provider = "claude") const
    {
        const auto result = service(provider).copyComponent(from, category, m_project, overwrite);
        EXPECT_TRUE(result.has_value());
        return result.value_or(ComponentOperationResult{});
    }
    ComponentOperationResult remove(ToolCategory category, const char *name, const char *provider = "claude") const
    {
        const auto result = service(provider).removeComponent(category, QString::fromUtf8(name), m_project);
        EXPECT_TRUE(result.has_value());
        return result.value_or(ComponentOperationResult{});
    }

    // It is mutable because the helpers are const and the trash records every move.
    mutable test::RecordingTrash m_trash;
    // The project name "App" appears in every expected result.
    Project m_project = test::makeProject(m_home.path(QStringLiteral("app")), QStringLiteral("App"));
};

} // namespace

// A skill given by its entry file is copied as its whole folder, with nested files byte for byte.
// An agent is copied as a single file, into the chosen provider's own folder.
TEST_F(ComponentOperationServiceTest, CopiesASkillGivenByItsEntryFileAsTheWholeFolder)
{
    ASSERT_TRUE(test::copyOwnComponent("skills/release-notes", path("global/skills/release-notes")));
    // The source is the entry file, but the result reports the folder as the source.
    const auto result = copy(path("global/skills/release-notes/SKILL.md"), ToolCategory::skill);

    EXPECT_EQ(result, ComponentOperationResult::makeSuccess(path("global/skills/release-notes"),
                                                            path("app/.claude/skills/release-notes"),
                                                            ToolCategory::skill, QStringLiteral("App")));
    for (const char *file : {"SKILL.md", "LICENSE.txt", "scripts/collect.py", "reference/groups.md"}) {
        EXPECT_EQ(test::readFile(path("app/.claude/skills/release-notes/") + QString::fromUtf8(file)),
                  test::readFile(test::ownComponent(QStringLiteral("skills/release-notes/")) + QString::fromUtf8(file)))
            << file;
    }
    // Only the copied skill appears in the target skills folder.
    EXPECT_EQ(test::namesIn(path("app/.claude/skills")), QStringList{QStringLiteral("release-notes")});

    // Agents and commands are files; the provider's naming applies.
    ASSERT_TRUE(test::copyOwnComponent("agents/code-reviewer.md", path("global/agents/code-reviewer.md")));
    EXPECT_TRUE(copy(path("global/agents/code-reviewer.md"), ToolCategory::agent, false, "codex").success);
    EXPECT_TRUE(QFileInfo::exists(path("app/.codex/agents/code-reviewer.md")));
}

// A lower-case entry file is copied under the name SKILL.md, while the source keeps its own name.
TEST_F(ComponentOperationServiceTest, ALowerCaseEntryFileArrivesAsSkillMdAndTheSourceStaysAsItWas)
{
    ASSERT_TRUE(test::writeFile(path("global/skills/lint/skill.md"), "lint"));
    EXPECT_TRUE(copy(path("global/skills/lint"), ToolCategory::skill).success);
    EXPECT_EQ(test::namesIn(path("app/.claude/skills/lint")), QStringList{QStringLiteral("SKILL.md")});
    EXPECT_EQ(test::namesIn(path("global/skills/lint")), QStringList{QStringLiteral("skill.md")});
}

// Every refused copy reports its error and leaves the project and the trash exactly as they were.
TEST_F(ComponentOperationServiceTest, RefusesWhatCannotBeCopiedWithoutTouchingAnything)
{
    ASSERT_TRUE(test::writeFile(path("global/agents/review/inside.md"), "x"));  // an agent given as a folder
    ASSERT_TRUE(test::writeFile(path("global/skills/loose.md"), "x"));          // a skill given as a loose file
    ASSERT_TRUE(test::writeFile(path("global/skills/no-entry/notes.md"), "x")); // Antigravity needs SKILL.md
    ASSERT_TRUE(test::writeFile(path("app/.claude/commands/deploy"), "x"));     // already in the target folder

    struct Case {
        QString from;
        ToolCategory category;
        const char *provider;
        ComponentOperationResult expected;
    };
    // A refused copy has no destination. invalidSourceShape takes the expected shape first and the
    // shape found second.
    const auto failure = [](const QString &source, const Error &error, ToolCategory category) {
        return ComponentOperationResult::makeFailure(source, std::nullopt, error, category, QStringLiteral("App"));
    };
    // The cases are: a missing source; an agent given as a folder; a skill given as a file; a
    // skill folder without the entry file that this provider requires, which is reported as folder
    // against folder; and a source already inside the target category folder.
    const Case cases[] = {
        {path("global/missing.md"), ToolCategory::agent, "claude",
         failure(path("global/missing.md"), Error::of(Error::Kind::sourceNotFound), ToolCategory::agent)},
        {path("global/agents/review"), ToolCategory::agent, "claude",
         failure(path("global/agents/review"), Error::invalidSourceShape(Shape::file, Shape::folder),
                 ToolCategory::agent)},
        {path("global/skills/loose.md"), ToolCategory::skill, "claude",
         failure(path("global/skills/loose.md"), Error::invalidSourceShape(Shape::folder, Shape::file),
                 ToolCategory::skill)},
        {path("global/skills/no-entry"), ToolCategory::skill, "antigravity",
         failure(path("global/skills/no-entry"), Error::invalidSourceShape(Shape::folder, Shape::folder),
                 ToolCategory::skill)},
        {path("app/.claude/commands/deploy"), ToolCategory::command, "claude",
         failure(path("app/.claude/commands/deploy"), Error::of(Error::Kind::sourceInsideCategoryFolder),
                 ToolCategory::command)},
    };
    for (const Case &c : cases) {
        // overwrite is true, so none of these refusals can come from an existing destination.
        EXPECT_EQ(copy(c.from, c.category, true, c.provider), c.expected) << c.from.toStdString();
    }
    // Only the command file set up beforehand exists in the project, and nothing was trashed.
    EXPECT_EQ(test::namesIn(path("app")), QStringList{QStringLiteral(".claude")});
    EXPECT_EQ(test::namesIn(path("app/.claude")), QStringList{QStringLiteral("commands")});
    EXPECT_TRUE(m_trash.trashed.isEmpty());
}

// When the project root is gone or is a plain file, every copy fails with copyFailed and the
// folder is not recreated.
TEST_F(ComponentOperationServiceTest, AVanishedProjectIsNeverMadeAgain)
{
    ASSERT_TRUE(test::writeFile(path("global/agents/review.md"), "x"));
    ASSERT_TRUE(test::writeFile(path("plain-file"), "not a folder"));
    const auto expected = [&](const QString &from) {
        return ComponentOperationResult::makeFailure(
            from, std::nullopt, Error::copyFailed(QStringLiteral("The project folder no longer exists")),
            ToolCategory::agent, QStringLiteral("App"));
    };
    for (const QString &root : {path("app"), path("plain-file")}) {
        // "app" is removed at the start of each pass, so the first pass copies into a deleted root
        // and the second into a root that is a file.
        QDir(path("app")).removeRecursively();
        m_project.rootPath = root;
        for (const bool overwrite : {false, true}) {
            EXPECT_EQ(copy(path("global/agents/review.md"), ToolCategory::agent, overwrite),
                      expected(path("global/agents/review.md")))
                << root.toStdString();
        }
    }
    // Neither pass created "app", and the plain file kept its content.
    EXPECT_FALSE(QFileInfo::exists(path("app")));
    EXPECT_EQ(test::readFile(path("plain-file")), "not a folder");
}

// An existing destination is replaced only when overwrite is set, and then only after the old one
// has gone to the trash.
TEST_F(ComponentOperationServiceTest, OverwriteReplacesThroughTheTrashOnlyWhenAsked)
{
    ASSERT_TRUE(test::writeFile(path("global/agents/review.md"), "new"));
    ASSERT_TRUE(test::writeFile(path("app/.claude/agents/review.md"), "old"));

    // Without overwrite the copy is refused with destinationExists, and the old file is untouched.
    const auto refused = copy(path("global/agents/review.md"), ToolCategory::agent, false);
    EXPECT_EQ(refused.error, Error::of(Error::Kind::destinationExists));
    EXPECT_EQ(test::readFile(path("app/.claude/agents/review.md")), "old");

    // When the trash refuses the old file, the copy fails with trashFailed. The old file stays,
    // and no other file is left in the folder.
    m_trash.refuse = {path("app/.claude/agents/review.md")};
    const auto trashRefused = copy(path("global/agents/review.md"), ToolCategory::agent, true);
    ASSERT_TRUE(trashRefused.error.has_value());
    EXPECT_EQ(trashRefused.error->kind, Error::Kind::trashFailed);
    EXPECT_EQ(test::readFile(path("app/.claude/agents/review.md")), "old");
    EXPECT_EQ(test::namesIn(path("app/.claude/agents")), QStringList{QStringLiteral("review.md")});

    m_trash.refuse.clear();
    // With the trash working, the new content replaces the old one, and the old content can be
    // read from the trash.
    EXPECT_TRUE(copy(path("global/agents/review.md"), ToolCategory::agent, true).success);
    EXPECT_EQ(test::readFile(path("app/.claude/agents/review.md")), "new");
    EXPECT_EQ(test::readFile(test::trashedPath(m_home, QStringLiteral("review.md"))), "old");
}

// Copying onto the source itself, or onto a link that points back to it, is skipped. Replacing the
// link would otherwise put the source in the trash.
TEST_F(ComponentOperationServiceTest, NeverActsOnTheSourceItself)
{
    // Same place: skipped.
    ASSERT_TRUE(test::writeFile(path("app/.claude/skills/lint/SKILL.md"), "project"));
    // The source already sits at its own destination, so the copy is skipped and the skill folder
    // is reported.
    EXPECT_EQ(copy(path("app/.claude/skills/lint/SKILL.md"), ToolCategory::skill, true),
              ComponentOperationResult::makeSkipped(path("app/.claude/skills/lint"), ToolCategory::skill,
                                                    QStringLiteral("App")));

    // The destination is a link to the source: replacing it would trash the source. Skipped too.
    ASSERT_TRUE(test::writeFile(path("global/skills/shared/SKILL.md"), "global"));
    ASSERT_TRUE(test::makeLink(path("global/skills/shared"), path("app/.claude/skills/shared")));
    EXPECT_TRUE(copy(path("global/skills/shared"), ToolCategory::skill, true).skipped);
    EXPECT_EQ(test::readFile(path("global/skills/shared/SKILL.md")), "global");
    EXPECT_TRUE(QFileInfo(path("app/.claude/skills/shared")).isSymLink());
    EXPECT_TRUE(m_trash.trashed.isEmpty());
}

// When the provider's root folder in the project is a link to somewhere else, both copy and
// removal are refused before anything moves.
TEST_F(ComponentOperationServiceTest, ALinkedProviderFolderCannotLeadAWriteOrRemovalOutside)
{
    ASSERT_TRUE(test::writeFile(path("outside/skills/lint/SKILL.md"), "outside"));
    ASSERT_TRUE(test::makeLink(path("outside"), path("app/.claude")));
    ASSERT_TRUE(test::writeFile(path("global/skills/new/SKILL.md"), "x"));

    EXPECT_EQ(copy(path("global/skills/new"), ToolCategory::skill, true).error,
              Error::of(Error::Kind::destinationOutsideCategoryFolder));
    EXPECT_EQ(remove(ToolCategory::skill, "lint").error, Error::of(Error::Kind::destinationOutsideCategoryFolder));
    EXPECT_EQ(test::namesIn(path("outside/skills")), QStringList{QStringLiteral("lint")});
    EXPECT_TRUE(m_trash.trashed.isEmpty());
}

// A named pipe in the skill folder makes the copy fail, and no partial skill folder is left in the
// target.
TEST_F(ComponentOperationServiceTest, AFailedCopyLeavesNothingHalfWritten)
{
    ASSERT_TRUE(test::writeFile(path("global/skills/odd/SKILL.md"), "x"));
    // mkfifo returns 0 on success. The mode 0600 lets only the owner read and write the pipe.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("global/skills/odd/pipe")).constData(), 0600), 0);
    const auto result = copy(path("global/skills/odd"), ToolCategory::skill);
    ASSERT_TRUE(result.error.has_value());
    EXPECT_EQ(result.error->kind, Error::Kind::copyFailed);
    EXPECT_TRUE(test::namesIn(path("app/.claude/skills")).isEmpty());
}

// Removal moves the component to the trash, and a link goes as the link. A missing name is
// skipped; a name leading outside the folder or a wrong shape is refused.
TEST_F(ComponentOperationServiceTest, RemovesToTheTrashAndALinkAsTheLink)
{
    ASSERT_TRUE(test::writeFile(path("app/.claude/agents/review.md"), "agent"));
    // A folder named "folder.md" takes the place of an agent file, so removing "folder" finds the
    // wrong shape.
    ASSERT_TRUE(test::writeFile(path("app/.claude/agents/folder.md/x"), "x"));
    ASSERT_TRUE(test::writeFile(path("global/skills/shared/SKILL.md"), "global"));
    ASSERT_TRUE(test::makeLink(path("global/skills/shared"), path("app/.claude/skills/shared")));

    // The name "review" resolves to the file review.md. The result reports the removed path and no
    // destination.
    EXPECT_EQ(remove(ToolCategory::agent, "review"),
              ComponentOperationResult::makeSuccess(path("app/.claude/agents/review.md"), std::nullopt,
                                                    ToolCategory::agent, QStringLiteral("App")));
    EXPECT_EQ(test::readFile(test::trashedPath(m_home, QStringLiteral("review.md"))), "agent");
    // The trash info file records the path the item came from.
    EXPECT_TRUE(QString::fromUtf8(test::readFile(m_home.dataHome() + QStringLiteral("/Trash/info/review.md.trashinfo")))
                    .contains(QStringLiteral("Path=") + path("app/.claude/agents/review.md")));

    // The link is trashed as a link, and the folder it points to keeps its content.
    EXPECT_TRUE(remove(ToolCategory::skill, "shared").success);
    EXPECT_TRUE(QFileInfo(test::trashedPath(m_home, QStringLiteral("shared"))).isSymLink());
    EXPECT_EQ(test::readFile(path("global/skills/shared/SKILL.md")), "global");

    EXPECT_TRUE(remove(ToolCategory::agent, "gone").skipped);
    // ".." would step out of the category folder, so it is refused.
    EXPECT_EQ(remove(ToolCategory::skill, "..").error, Error::of(Error::Kind::destinationOutsideCategoryFolder));
    EXPECT_EQ(remove(ToolCategory::agent, "folder").error, Error::invalidSourceShape(Shape::file, Shape::folder));

    ASSERT_TRUE(test::writeFile(path("app/.claude/commands/go.md"), "go"));
    m_trash.refuse = {path("app/.claude/commands/go.md")};
    EXPECT_EQ(remove(ToolCategory::command, "go").error->kind, Error::Kind::trashFailed);
    EXPECT_TRUE(QFileInfo::exists(path("app/.claude/commands/go.md")));

    // A mover given to the call is used instead of the service's own.
    test::RecordingTrash other;
    // The call's own mover replaces the service's trash, so the removal succeeds even though
    // m_trash would refuse this path.
    const auto viaOther = service().removeComponent(ToolCategory::command, QStringLiteral("go"), m_project, &other);
    ASSERT_TRUE(viaOther.has_value());
    EXPECT_TRUE(viaOther->success);
    EXPECT_EQ(other.trashed, QStringList{path("app/.claude/commands/go.md")});
}

// Links whose targets do not exist are still components: removal trashes the links themselves, and
// an overwriting copy trashes the link it replaces.
TEST_F(ComponentOperationServiceTest, ADanglingLinkComponentGoesToTheTrashAsTheLink)
{
    ASSERT_TRUE(test::makeLink(path("gone/lint"), path("app/.claude/skills/lint")));
    ASSERT_TRUE(test::makeLink(path("gone/review.md"), path("app/.claude/agents/review.md")));

    EXPECT_EQ(remove(ToolCategory::skill, "lint"),
              ComponentOperationResult::makeSuccess(path("app/.claude/skills/lint"), std::nullopt, ToolCategory::skill,
                                                    QStringLiteral("App")));
    EXPECT_TRUE(remove(ToolCategory::agent, "review").success);
    EXPECT_TRUE(test::namesIn(path("app/.claude/skills")).isEmpty());
    EXPECT_TRUE(test::namesIn(path("app/.claude/agents")).isEmpty());
    EXPECT_EQ(test::trashedNames(m_home), (QStringList{QStringLiteral("lint"), QStringLiteral("review.md")}));
    EXPECT_TRUE(QFileInfo(test::trashedPath(m_home, QStringLiteral("lint"))).isSymLink());
    const QString info =
        QString::fromUtf8(test::readFile(m_home.dataHome() + QStringLiteral("/Trash/info/lint.trashinfo")));
    // The Path line must match in full, bounded by newlines, not merely as a prefix.
    EXPECT_TRUE(info.contains(QStringLiteral("\nPath=") + path("app/.claude/skills/lint") + QLatin1Char('\n')));

    // A copy that replaces a dangling link puts the link in the Trash too, under a free name.
    ASSERT_TRUE(test::makeLink(path("gone/review.md"), path("app/.claude/agents/review.md")));
    ASSERT_TRUE(test::writeFile(path("global/agents/review.md"), "review"));
    // A dangling link still counts as an existing destination when overwrite is not set.
    EXPECT_EQ(copy(path("global/agents/review.md"), ToolCategory::agent, false).error,
              Error::of(Error::Kind::destinationExists));
    EXPECT_TRUE(copy(path("global/agents/review.md"), ToolCategory::agent, true).success);
    EXPECT_EQ(test::readFile(path("app/.claude/agents/review.md")), "review");
    EXPECT_TRUE(QFileInfo(test::trashedPath(m_home, QStringLiteral("review.md-0001"))).isSymLink());
}

namespace {

// Path rules that refuse project installs of rules.
class NoRulesPaths final : public ProviderTargetPathDeriving {
public:
    // Rules used by the last test: a fixed provider id, a root folder inside the project, and a
    // refusal for the rule category.
    QString providerId() const override { return QStringLiteral("norules"); }
    QString providerRoot(const QString &root) const override { return root + QStringLiteral("/.norules"); }
    // The category folder is the provider root plus the category's string name.
    QString categoryFolder(ToolCategory category, const QString &root) const override
    {
        return providerRoot(root) + QLatin1Char('/') + toString(category);
    }
    std::expected<ComponentDestination, ProviderTargetPathsError>
    destinationURL(ToolCategory category, const QString &name, const QString &root) const override
    {
        // Rules are refused with unsupportedCategory; every other category resolves to the
        // category folder plus the name.
        if (category == ToolCategory::rule) {
            return std::unexpected(ProviderTargetPathsError::unsupportedCategory(providerId(), category));
        }
        return ComponentDestination{categoryFolder(category, root) + QLatin1Char('/') + name, false};
    }
};

} // namespace

// An error from the path rules passes through unchanged as the expected's error, for both copy and
// removal.
TEST_F(ComponentOperationServiceTest, AnUnsupportedCategoryIsThePathRulesError)
{
    ASSERT_TRUE(test::writeFile(path("global/rules/style.md"), "x"));
    // The service takes a shared pointer to the custom path rules instead of a looked-up provider
    // resolver.
    const ComponentOperationService noRules(m_trash, std::make_shared<NoRulesPaths>());
    const auto expected = ProviderTargetPathsError::unsupportedCategory(QStringLiteral("norules"), ToolCategory::rule);
    EXPECT_EQ(noRules.copyComponent(path("global/rules/style.md"), ToolCategory::rule, m_project, false).error(),
              expected);
    EXPECT_EQ(noRules.removeComponent(ToolCategory::rule, QStringLiteral("style"), m_project).error(), expected);
}

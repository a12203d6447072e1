/*
 * Tests SharedProjectCopyOperation, which copies one library component from a source project into
 * a target project. A fixture supplies a temp home, a trash that records what it receives, and
 * projects "alpha" and "beta", with helpers to build sources and items. The tests cover several
 * behaviours. An existing destination needs an overwrite flag and is then trashed. The source is
 * chosen automatically only when exactly one project source exists. The target is checked before
 * the source. Path-rule errors are passed through. A copy into the same project does nothing.
 * Links are judged by what they reach from the target.
 */
#include "projects/shared_project_copy_operation.h"

#include "component_test_support.h"
#include "projects_test_support.h"

#include "base/path_utils.h"

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

using CopyKind = SharedProjectCopyError::Kind;
using SourceKind = LibraryManagementSourceKind;

class SharedProjectCopyOperationTest : public test::TempHomeTest {
protected:
    QString path(const char *relative) const { return m_home.path(QString::fromUtf8(relative)); }

    // The shape follows the category: folder for skills, fileOrFolder for rules, file otherwise.
    // The match key's provider is the given one and its name is always "x", so sources built for
    // one item share a key. Each call makes a fresh UUID.
    static LibraryManagementSource source(const QString &sourcePath, ToolCategory category, const char *project,
                                          SourceKind kind = SourceKind::project, const char *provider = "claude")
    {
        const ComponentSourceShape shape = category == ToolCategory::skill  ? ComponentSourceShape::folder
                                           : category == ToolCategory::rule ? ComponentSourceShape::fileOrFolder
                                                                            : ComponentSourceShape::file;
        return LibraryManagementSource{QUuid::createUuid(),
                                       sourcePath,
                                       shape,
                                       QFileInfo(sourcePath).fileName(),
                                       {QString::fromUtf8(provider), category, QStringLiteral("x")},
                                       QString::fromUtf8(project),
                                       LibraryManagementSourceAvailability::available,
                                       kind,
                                       {}};
    }
    // The item takes its match key from the first source; for an empty list `value(0)` yields a
    // default-constructed source.
    static LibraryManagementItem item(QList<LibraryManagementSource> sources)
    {
        return LibraryManagementItem{QUuid::createUuid(), sources.value(0).matchKey, std::move(sources)};
    }
    // Always copies from m_source to m_target through the recording trash; `selected` forces one
    // source instead of the automatic choice.
    std::expected<SharedProjectCopyResult, SharedProjectCopyError>
    copy(const LibraryManagementItem &entry, bool overwrite = false,
         const std::optional<LibraryManagementSource> &selected = std::nullopt)
    {
        return SharedProjectCopyOperation(m_trash).executeCopy(entry, m_source, m_target, selected, overwrite);
    }

    test::RecordingTrash m_trash;
    Project m_source = test::makeProject(m_home.path(QStringLiteral("alpha")), QStringLiteral("Alpha"));
    Project m_target = test::makeProject(m_home.path(QStringLiteral("beta")), QStringLiteral("Beta"));
};

} // namespace

// The first copy succeeds. After beta's copy is edited, a second copy returns needsConfirmation
// without writing. With overwrite the original content comes back and the edited file is found in
// the trash.
TEST_F(SharedProjectCopyOperationTest, CopiesAComponentAndAsksBeforeReplacing)
{
    ASSERT_TRUE(test::copyOwnComponent("agents/code-reviewer.md", path("alpha/.claude/agents/ui.md")));
    const auto entry = item({source(path("alpha/.claude/agents/ui.md"), ToolCategory::agent, "Alpha")});

    const auto first = copy(entry);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first,
              SharedProjectCopyResult::success(path("alpha/.claude/agents/ui.md"), path("beta/.claude/agents/ui.md"),
                                               QStringLiteral("Alpha"), QStringLiteral("Beta"), ToolCategory::agent));
    EXPECT_EQ(test::readFile(path("beta/.claude/agents/ui.md")),
              test::readFile(test::ownComponent(QStringLiteral("agents/code-reviewer.md"))));

    ASSERT_TRUE(test::writeFile(path("beta/.claude/agents/ui.md"), "edited in beta"));
    const auto again = copy(entry);
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->needsConfirmation);
    EXPECT_FALSE(again->successful);
    EXPECT_EQ(again->destinationPath, path("beta/.claude/agents/ui.md"));
    EXPECT_EQ(test::readFile(path("beta/.claude/agents/ui.md")), "edited in beta");

    const auto confirmed = copy(entry, true);
    ASSERT_TRUE(confirmed.has_value());
    EXPECT_TRUE(confirmed->successful);
    EXPECT_EQ(test::readFile(path("beta/.claude/agents/ui.md")),
              test::readFile(test::ownComponent(QStringLiteral("agents/code-reviewer.md"))));
    EXPECT_EQ(test::readFile(test::trashedPath(m_home, QStringLiteral("ui.md"))), "edited in beta");
}

// The alpha entry file is spelled "skill.md" in lower case, and gamma's file is never written.
TEST_F(SharedProjectCopyOperationTest, ChoosesTheSourceOrSaysWhyItCannot)
{
    ASSERT_TRUE(test::writeFile(path("alpha/.claude/skills/lint/skill.md"), "alpha"));
    ASSERT_TRUE(test::writeFile(path("global/skills/lint/SKILL.md"), "global"));
    const auto alpha = source(path("alpha/.claude/skills/lint/skill.md"), ToolCategory::skill, "Alpha");
    const auto gamma = source(path("gamma/.claude/skills/lint/SKILL.md"), ToolCategory::skill, "Gamma");
    const auto global = source(path("global/skills/lint/SKILL.md"), ToolCategory::skill, "", SourceKind::globalIntake);

    // Two project sources need a selection, and so does a global-intake source on its own.
    EXPECT_EQ(copy(item({alpha, gamma})).error().kind, CopyKind::explicitSourceRequired);
    EXPECT_EQ(copy(item({global})).error().kind, CopyKind::explicitSourceRequired);
    // Global plus one project source picks that project source even though its file is missing,
    // which yields sourceProjectUnavailable.
    EXPECT_EQ(copy(item({global, gamma})).error().kind,
              CopyKind::sourceProjectUnavailable); // the only one, though gone

    // The only project source is copied as the whole skill folder, its entry file named SKILL.md.
    const auto copied = copy(item({global, alpha}));
    ASSERT_TRUE(copied.has_value());
    // The chosen source is reported as the skill folder, not its entry file, and the lower-case
    // entry file arrives as SKILL.md.
    EXPECT_EQ(copied->sourcePath, path("alpha/.claude/skills/lint"));
    EXPECT_EQ(test::namesIn(path("beta/.claude/skills/lint")), QStringList{QStringLiteral("SKILL.md")});
    EXPECT_EQ(test::readFile(path("beta/.claude/skills/lint/SKILL.md")), "alpha");

    // A selected global-intake source is copied like any other.
    const auto fromGlobal = copy(item({alpha, gamma}), true, global);
    ASSERT_TRUE(fromGlobal.has_value());
    EXPECT_EQ(test::readFile(path("beta/.claude/skills/lint/SKILL.md")), "global");

    // A target folder that has gone (or is a file now) is reported before the source is looked at, and is not made
    // again by the copy.
    ASSERT_TRUE(QDir(path("beta")).removeRecursively());
    EXPECT_EQ(copy(item({gamma})).error().kind, CopyKind::targetProjectUnavailable);
    EXPECT_EQ(copy(item({alpha}), true).error().kind, CopyKind::targetProjectUnavailable);
    EXPECT_FALSE(QFileInfo::exists(path("beta")));
    ASSERT_TRUE(test::writeFile(path("beta"), "a file"));
    EXPECT_EQ(copy(item({alpha})).error().kind, CopyKind::targetProjectUnavailable);
    ASSERT_TRUE(QFile::remove(path("beta")));

    // beta is recreated first so the target check passes and the unsupported "hermes" provider
    // surfaces as pathRules carrying the path-rules error.
    const auto hermes =
        source(path("alpha/.claude/skills/lint/skill.md"), ToolCategory::skill, "Alpha", SourceKind::project, "hermes");
    QDir().mkpath(path("beta"));
    const auto unsupported = copy(item({hermes}));
    ASSERT_FALSE(unsupported.has_value());
    EXPECT_EQ(unsupported.error().kind, CopyKind::pathRules);
    EXPECT_EQ(unsupported.error().pathError, ProviderTargetPathsError::unsupportedProvider(QStringLiteral("hermes")));
}

// With the same project as source and target, the copy reports success with overwrite set, leaves
// the file as it was and trashes nothing.
TEST_F(SharedProjectCopyOperationTest, NeverReplacesTheSourceOrWritesThroughALinkOutside)
{
    ASSERT_TRUE(test::writeFile(path("alpha/.claude/commands/go.md"), "go"));
    const auto entry = item({source(path("alpha/.claude/commands/go.md"), ToolCategory::command, "Alpha")});

    // Copying into the project that holds it: nothing to do, nothing trashed.
    const auto same = SharedProjectCopyOperation(m_trash).executeCopy(entry, m_source, m_source, std::nullopt, true);
    ASSERT_TRUE(same.has_value());
    EXPECT_TRUE(same->successful);
    EXPECT_EQ(test::readFile(path("alpha/.claude/commands/go.md")), "go");
    EXPECT_TRUE(m_trash.trashed.isEmpty());

    QDir().mkpath(path("outside"));
    // beta/.claude is made a link to a folder outside beta, so writing through it would leave the
    // project. The copy is refused and nothing appears in "outside".
    ASSERT_TRUE(test::makeLink(path("outside"), path("beta/.claude")));
    EXPECT_EQ(copy(entry, true).error().kind, CopyKind::destinationOutsideProject);
    EXPECT_TRUE(test::namesIn(path("outside")).isEmpty());
}

// A copy is judged by what it reads from its own place, not by its links' text: a skill whose entry file leads out of
// its folder into its repository copies to a worktree of that repository, which has the file itself, and is refused,
// naming the link, where the target project has no such file.
TEST_F(SharedProjectCopyOperationTest, ALinkOutOfTheSkillCopiesWhereTheTargetHasWhatItLeadsTo)
{
    // The worktree is made after the commit, so it holds "committed" while the repository copy is
    // edited afterwards. The relative link climbs from .claude/skills/review to the repository
    // root.
    const QString repository = path("repo");
    test::makeRepository(repository);
    ASSERT_TRUE(test::writeFile(repository + "/docs/review.md", "committed"));
    test::git({QStringLiteral("-C"), repository, QStringLiteral("add"), QStringLiteral("docs")});
    test::git({QStringLiteral("-C"), repository, QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"),
               QStringLiteral("docs")});
    test::addWorktree(repository, path("worktree"), QStringLiteral("feature"));
    ASSERT_TRUE(test::writeFile(repository + "/docs/review.md", "edited in the repository"));
    ASSERT_TRUE(
        test::makeLink(QStringLiteral("../../../docs/review.md"), repository + "/.claude/skills/review/SKILL.md"));
    const auto entry = item({source(repository + "/.claude/skills/review", ToolCategory::skill, "Repo")});
    const SharedProjectCopyOperation operation(m_trash);

    const Project worktree = test::makeProject(path("worktree"), QStringLiteral("Worktree"));
    // No source project is given; the link is copied with its text unchanged and, read from the
    // worktree, yields the worktree's own "committed" file rather than the edited one.
    const auto copied = operation.executeCopy(entry, std::nullopt, worktree, std::nullopt, false);
    ASSERT_TRUE(copied.has_value()) << copied.error().reason.toStdString();
    EXPECT_TRUE(copied->successful);
    EXPECT_EQ(readLinkTarget(path("worktree/.claude/skills/review/SKILL.md")).value_or("not a link"),
              "../../../docs/review.md");
    EXPECT_EQ(test::readFile(path("worktree/.claude/skills/review/SKILL.md")), "committed") << "the worktree's own";

    const Project elsewhere = test::makeProject(path("elsewhere"), QStringLiteral("Elsewhere"));
    // "elsewhere" has no docs/review.md, so the copy fails with copyFailed and a reason naming the
    // link and its absolute target. No staging folder and no trashed item remain.
    const auto refused = operation.executeCopy(entry, std::nullopt, elsewhere, std::nullopt, false);
    EXPECT_EQ(test::errorOf(refused),
              (SharedProjectCopyError{CopyKind::copyFailed, std::nullopt,
                                      QStringLiteral("The link SKILL.md leads to ") + repository +
                                          QStringLiteral("/docs/review.md, which a copy would not reach: a copy "
                                                         "would lead nowhere")}));
    EXPECT_TRUE(test::namesIn(path("elsewhere/.claude/skills")).isEmpty()) << "no copy, no staging";
    EXPECT_TRUE(m_trash.trashed.isEmpty());
}

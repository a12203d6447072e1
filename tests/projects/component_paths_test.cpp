/*
 * Checks the path helpers against a temp home laid out with links: whether two paths match once
 * links, "." and ".." are followed, whether a resolved path lies under a folder, and whether a
 * name exists.
 */
#include "projects/component_paths.h"

#include "base/path_utils.h"

#include "component_test_support.h"

#include <gtest/gtest.h>

using namespace mivolk;

using ComponentPathsTest = test::TempHomeTest;

TEST_F(ComponentPathsTest, SameResolvedPathFollowsEveryLink)
{
    const auto path = [&](const char *relative) { return m_home.path(QString::fromUtf8(relative)); };
    ASSERT_TRUE(test::writeFile(path("global/skills/lint/SKILL.md"), "x"));
    ASSERT_TRUE(test::makeLink(path("global/skills/lint"), path("project/.claude/skills/lint")));
    ASSERT_TRUE(test::makeLink(path("project"), path("alias")));
    ASSERT_TRUE(test::makeLink(path("nowhere"), path("project/dangling")));

    EXPECT_TRUE(isSameResolvedPath(path("project/.claude/skills/lint"), path("global/skills/lint")));
    EXPECT_TRUE(isSameResolvedPath(path("alias/./x/../file.md"), path("project/file.md")));
    // A dangling link still resolves to the path its text names.
    EXPECT_TRUE(isSameResolvedPath(path("project/dangling"), path("nowhere")));
    EXPECT_FALSE(isSameResolvedPath(path("project/.claude/skills/other"), path("global/skills/other")));

    EXPECT_TRUE(isResolvedPathInside(path("alias/.codex/agents"), path("project")));
    // The lint folder links out to global, so resolved it lies outside project.
    EXPECT_FALSE(isResolvedPathInside(path("project/.claude/skills/lint"), path("project")));

    // A dangling link counts as present.
    EXPECT_TRUE(entryExists(path("project/dangling")));
    EXPECT_FALSE(entryExists(path("project/.opencode")));
}

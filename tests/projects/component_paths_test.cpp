#include "projects/component_paths.h"

#include "component_test_support.h"

#include <gtest/gtest.h>

using namespace mivolk;

using ComponentPathsTest = test::TempHomeTest;

TEST_F(ComponentPathsTest, ResolvedPathsFollowLinksAlsoThroughMissingTails)
{
    const auto path = [&](const char *relative) { return m_home.path(QString::fromUtf8(relative)); };
    QDir().mkpath(path("project"));
    QDir().mkpath(path("outside/real"));
    ASSERT_TRUE(test::makeLink(path("outside"), path("project/.claude")));
    ASSERT_TRUE(test::makeLink(path("elsewhere/not-yet"), path("project/.cursor")));
    ASSERT_TRUE(test::makeLink(path("project"), path("alias")));

    const QString outside = resolvedPath(path("outside"));
    EXPECT_EQ(resolvedPath(path("project/.claude/skills/lint")), outside + QStringLiteral("/skills/lint"));
    EXPECT_EQ(resolvedPath(path("project/.cursor/rules/x.mdc")),
              resolvedPath(path("elsewhere")) + QStringLiteral("/not-yet/rules/x.mdc"));
    EXPECT_EQ(resolvedPath(path("project/./a/../b/")), resolvedPath(path("project")) + QStringLiteral("/b"));

    EXPECT_FALSE(isResolvedPathInside(path("project/.claude/skills"), path("project")));
    EXPECT_FALSE(isResolvedPathInside(path("project/.cursor/rules"), path("project")));
    EXPECT_TRUE(isResolvedPathInside(path("alias/.codex/agents"), path("project")));
    EXPECT_TRUE(isSameResolvedPath(path("alias/file.md"), path("project/file.md")));

    EXPECT_TRUE(entryExists(path("project/.cursor")));
    EXPECT_FALSE(entryExists(path("project/.opencode")));
}

#include "projects/project_paths.h"

#include "support/temp_home.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

using namespace mivolk;

class ProjectPathsTest : public test::TempHomeTest {
protected:
    QString mkdir(const QString &relative)
    {
        const QString path = m_home.path(relative);
        QDir().mkpath(path);
        return path;
    }
    void link(const QString &target, const QString &relativeLink)
    {
        ASSERT_TRUE(QFile::link(target, m_home.path(relativeLink))) << relativeLink.toStdString();
    }
};

TEST_F(ProjectPathsTest, ResolvesLinksAlongThePathAndKeepsMissingComponents)
{
    const QString real = mkdir("real/app");
    link(real, "linked");
    link("real/app", "relative"); // relative target, taken from the link's folder
    link(m_home.path("nowhere/deep"), "dangling");

    EXPECT_EQ(resolveSymlinks(m_home.path("linked")), real);
    EXPECT_EQ(resolveSymlinks(m_home.path("relative/./sub/../x")), real + "/x");
    EXPECT_EQ(resolveSymlinks(m_home.path("linked/missing/a")), real + "/missing/a");
    EXPECT_EQ(resolveSymlinks(m_home.path("dangling/x")), m_home.path("nowhere/deep/x"));
    EXPECT_EQ(resolveSymlinks(m_home.path("real/app/")), real);

    link(m_home.path("loopB"), "loopA");
    link(m_home.path("loopA"), "loopB");
    EXPECT_FALSE(resolveSymlinks(m_home.path("loopA/x")).has_value());
}

TEST_F(ProjectPathsTest, CanonicalProjectPathExpandsTildeAndResolvesLinks)
{
    const QString real = mkdir("code/app");
    link(real, "app-link");
    EXPECT_EQ(canonicalProjectPath("~/app-link/"), real);
    EXPECT_EQ(canonicalProjectPath("~/code/app/../app"), real);
    EXPECT_EQ(canonicalProjectPath("~/not-there/x"), m_home.path("not-there/x"));
}

TEST_F(ProjectPathsTest, ContainmentFollowsLinkedFoldersButNotTheLastComponent)
{
    const QString project = mkdir("project");
    const QString outside = mkdir("outside");
    mkdir("project/.cursor/rules");
    link(outside, "project/.claude");                        // provider folder redirected outside
    link(outside, "project/.cursor/rules/shared");           // the component itself is a link
    link(project + "/.cursor", "project/.cursor-alias");     // a link that stays inside
    link(m_home.path("elsewhere/new"), "project/.opencode"); // dangling link pointing outside

    EXPECT_TRUE(isContainedAfterResolvingLinks(project + "/.cursor/rules/style.mdc", project));
    EXPECT_TRUE(isContainedAfterResolvingLinks(project + "/.cursor/rules/shared", project));
    EXPECT_TRUE(isContainedAfterResolvingLinks(project + "/.cursor-alias/rules/x", project));
    EXPECT_TRUE(isContainedAfterResolvingLinks(project, project));
    EXPECT_FALSE(isContainedAfterResolvingLinks(project + "/.claude/skills/lint", project));
    EXPECT_FALSE(isContainedAfterResolvingLinks(project + "/.opencode/skills/lint", project));
    EXPECT_FALSE(isContainedAfterResolvingLinks(project + "/../outside/x", project));
    EXPECT_FALSE(isContainedAfterResolvingLinks(m_home.path("projectx/a"), project));

    // A root reached through a link contains what lies inside its target.
    link(project, "project-link");
    EXPECT_TRUE(
        isContainedAfterResolvingLinks(m_home.path("project-link/.cursor/rules/a"), m_home.path("project-link")));
}

/*
 * Tests ProjectInstallStatusRepository, which builds an index of what is installed in registered
 * projects from a ProjectRegistryStore and a MultiProviderProjectScanner inside a temporary home.
 * getIndex builds the first time it is called and then hands back the same index until refresh
 * builds a new one, as counted by buildCount. An index handed out earlier keeps its contents after
 * a refresh replaces it.
 */
#include "providers/project_install_status_repository.h"

#include "base/scheduler.h"
#include "projects/project_registry_store.h"
#include "support/temp_home.h"

#include <QtCore/QDir>

#include <gtest/gtest.h>

using namespace mivolk;
using mivolk::test::writeFile;

namespace {

class ProjectInstallStatusRepositoryTest : public mivolk::test::TempHomeTest {
protected:
    SystemClock m_clock;
    ProjectRegistryStore m_registry{m_home.path(QStringLiteral(".config/Mivolk/projects.json")), m_clock};
    // Declared after the registry it reads, so the registry is constructed first.
    ProjectInstallStatusRepository m_repository{m_registry, MultiProviderProjectScanner()};
};

} // namespace

TEST_F(ProjectInstallStatusRepositoryTest, BuildsOnceUntilRefreshed)
{
    const auto empty = m_repository.getIndex();
    EXPECT_EQ(m_repository.buildCount(), 1);
    EXPECT_EQ(m_repository.getIndex(), empty);
    EXPECT_EQ(m_repository.buildCount(), 1);
    // Each refresh builds at once, giving three builds in all. The new index differs from the old
    // even with no projects, so the comparison is by pointer.
    m_repository.refresh();
    m_repository.refresh();
    EXPECT_NE(m_repository.getIndex(), empty);
    EXPECT_EQ(m_repository.buildCount(), 3);
}

TEST_F(ProjectInstallStatusRepositoryTest, IndexesValidProjectsAndForgetsVanishedOnes)
{
    const QString shop = m_home.path(QStringLiteral("code/shop"));
    // A command file under .claude/commands with front-matter name "deploy" is what gives the
    // project a claude command component.
    ASSERT_TRUE(writeFile(shop + "/.claude/commands/deploy.md", "---\nname: deploy\n---\n"));
    const auto added = m_registry.addProject(shop);
    ASSERT_TRUE(added);
    EXPECT_TRUE(m_repository.getIndex()->componentExists("claude", ToolCategory::command, "deploy", added->id));

    const auto before = m_repository.getIndex();
    QDir(shop).removeRecursively();
    m_repository.refresh();
    EXPECT_FALSE(m_repository.getIndex()->componentExists("claude", ToolCategory::command, "deploy", added->id));
    // The index handed out before stays whole for whoever still reads it.
    EXPECT_TRUE(before->componentExists("claude", ToolCategory::command, "deploy", added->id));
}

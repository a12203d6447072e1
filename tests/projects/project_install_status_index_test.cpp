/*
 * Tests ProjectInstallStatusIndex. matchKey folds provider, category and name into a
 * "provider|category|name" string, lowercased and without accents. componentExists answers only
 * for projects that have been indexed, and a later indexComponents call replaces the project's
 * earlier set. indexMissingProject clears a project, so every lookup on it is false until it is
 * indexed again.
 */
#include "projects/project_install_status_index.h"

#include "component_test_support.h"

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

// Every test component shares the path "/p", because only provider, category and name take part in
// matching.
ProjectComponent component(const char *provider, ToolCategory category, const QString &name)
{
    return ProjectComponent{QUuid::createUuid(), name, category, QStringLiteral("/p"), QString::fromUtf8(provider), {}};
}

} // namespace

TEST(ProjectInstallStatusIndex, MatchesFoldedKeysPerProject)
{
    ProjectInstallStatusIndex index;
    const QUuid project = QUuid::createUuid();
    const QUuid other = QUuid::createUuid();
    // For example, "Claude", skill and "Révièw" fold to "claude|skill|review": lowercase letters,
    // with é and è reduced to e.
    EXPECT_EQ(ProjectInstallStatusIndex::matchKey(QStringLiteral("Claude"), ToolCategory::skill,
                                                  QString::fromUtf8("R\u00E9vi\u00E8w")),
              QStringLiteral("claude|skill|review"));

    EXPECT_FALSE(index.componentExists(QStringLiteral("claude"), ToolCategory::skill, QStringLiteral("review"),
                                       project)); // never indexed
    index.indexComponents(project, {component("claude", ToolCategory::skill, QStringLiteral("review"))});
    // other is indexed but empty, so it answers false even for a key that exists in project.
    index.indexComponents(other, {});
    // All nine spellings of provider and name fold to the key that was indexed.
    for (const char *provider : {"claude", "Claude", "CLAUDE"}) {
        for (const QString &name :
             {QStringLiteral("Review"), QStringLiteral("review"), QString::fromUtf8("R\u00E9vi\u00E8w")}) {
            EXPECT_TRUE(index.componentExists(QString::fromUtf8(provider), ToolCategory::skill, name, project));
        }
    }
    // Category, provider and project each keep keys apart: changing any one of them misses.
    EXPECT_FALSE(
        index.componentExists(QStringLiteral("claude"), ToolCategory::agent, QStringLiteral("review"), project));
    EXPECT_FALSE(
        index.componentExists(QStringLiteral("codex"), ToolCategory::skill, QStringLiteral("review"), project));
    EXPECT_FALSE(index.componentExists(QStringLiteral("claude"), ToolCategory::skill, QStringLiteral("review"), other));

    // Indexing again replaces; a missing project answers false until indexed again.
    index.indexComponents(project, {component("claude", ToolCategory::skill, QStringLiteral("lint"))});
    EXPECT_FALSE(
        index.componentExists(QStringLiteral("claude"), ToolCategory::skill, QStringLiteral("review"), project));
    // After the project is marked missing, even the freshly indexed "lint" is no longer found.
    index.indexMissingProject(project);
    EXPECT_FALSE(index.componentExists(QStringLiteral("claude"), ToolCategory::skill, QStringLiteral("lint"), project));
    index.indexComponents(project, {component("claude", ToolCategory::skill, QStringLiteral("lint"))});
    EXPECT_TRUE(index.componentExists(QStringLiteral("claude"), ToolCategory::skill, QStringLiteral("lint"), project));
}

/*
 * Checks that ProviderAutoDetector, given a directory scanner and a home folder, maps each tool
 * category to the folder it finds for a provider id. The fixture makes folders under a temporary
 * home and builds a fresh detector on every detect call.
 */
#include "config/provider_auto_detector.h"
#include "support/temp_home.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

using namespace mivolk;
using namespace mivolk::test;

class ProviderAutoDetectorTest : public TempHomeTest {
protected:
    void makeFolder(const char *relative) { ASSERT_TRUE(QDir().mkpath(m_home.path(QString::fromUtf8(relative)))); }
    QMap<ToolCategory, QString> detect(const char *id) const
    {
        return ProviderAutoDetector(m_scanner, m_home.home()).detect(QString::fromUtf8(id));
    }

    DefaultDirectoryScanner m_scanner;
};

TEST_F(ProviderAutoDetectorTest, ReportsTheCategoryFoldersThatExist)
{
    makeFolder(".claude/skills");
    makeFolder(".claude/agents");
    makeFolder(".claude/Workflows"); // another letter case is not the folder
    makeFolder("elsewhere");
    // A plain file with a category folder's name does not count.
    ASSERT_TRUE(writeFile(m_home.path(QStringLiteral(".claude/commands")), "a plain file"));
    // A link to a folder counts, and it is reported at the link's own path rather than at its
    // target.
    ASSERT_TRUE(QFile::link(m_home.path(QStringLiteral("elsewhere")), m_home.path(QStringLiteral(".claude/rules"))));

    const QMap<ToolCategory, QString> found = detect("claude");
    // QMap returns its keys sorted, so the expected list follows the category order, not the order
    // the folders were made in.
    EXPECT_EQ(found.keys(), QList<ToolCategory>({ToolCategory::skill, ToolCategory::agent, ToolCategory::rule}));
    EXPECT_EQ(found.value(ToolCategory::skill), m_home.path(QStringLiteral(".claude/skills")));
    EXPECT_EQ(found.value(ToolCategory::rule), m_home.path(QStringLiteral(".claude/rules")));
}

TEST_F(ProviderAutoDetectorTest, LooksOnlyUnderTheProvidersOwnId)
{
    makeFolder(".gemini/skills");
    // The detector looks only under the given id's own folder: .gemini/skills is not found for
    // "antigravity", a GUID-shaped id finds nothing, and a .codex that is a file yields no
    // categories.
    EXPECT_TRUE(detect("antigravity").isEmpty());
    EXPECT_TRUE(detect("3F2504E0-4F89-11D3-9A0C-0305E82C3301").isEmpty());
    ASSERT_TRUE(writeFile(m_home.path(QStringLiteral(".codex")), "not a folder"));
    EXPECT_TRUE(detect("codex").isEmpty());
}

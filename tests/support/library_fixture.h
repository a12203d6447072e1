/*
 * Sets up global skills and registered projects under a temporary home and computes the combined
 * library the way the product assembles it. Tests write global skills with globalSkill, which also
 * records a ToolItem, and project skills with addProject and writeProjectSkill; library() then
 * scans each registered project and merges the results with the recorded global tools.
 * librarySource and libraryItem build the same structures directly for rules that need no disk.
 */
#pragma once

#include "projects/library_management_index.h"
#include "projects/library_management_model.h"
#include "projects/project_component_scanner.h"
#include "projects/project_registry_store.h"
#include "support/manual_scheduler.h"
#include "support/temp_home.h"

#include <QtCore/QDir>

#include <gtest/gtest.h>

namespace mivolk::test {

// A real global intake and real registered projects in a temp home, and the combined library built from them.
class LibraryFixture : public ::testing::Test {
protected:
    // A skill folder with its SKILL.md in the global intake of a provider ("~/.claude/skills/<name>").
    QString globalSkill(const QString &name, const QString &provider = QStringLiteral("claude"))
    {
        // For name "review" and the default provider, this is "<home>/.claude/skills/review".
        const QString folder = home.path(QStringLiteral(".%1/skills/%2").arg(provider, name));
        EXPECT_TRUE(writeFile(folder + "/SKILL.md", "---\nname: " + name.toUtf8() + "\n---\n"));
        // Global tools are not scanned from disk: library() sees a global skill only through this
        // recorded entry.
        m_globalTools.append(
            ToolItem{QUuid::createUuid(), name, ToolCategory::skill, folder + "/SKILL.md", provider, {}, {}});
        return folder;
    }

    Project addProject(const QString &name, const QString &folder = QString())
    {
        // The folder defaults to the display name, so two projects need distinct folders when they
        // share a name.
        const QString path = home.path(folder.isEmpty() ? name : folder);
        QDir().mkpath(path);
        auto added = store.addProject(path);
        EXPECT_TRUE(added.has_value());
        auto renamed = store.renameProject(added->id, name);
        // When the rename fails, the project comes back as added, under whatever name the store
        // gave it.
        return renamed ? *renamed : *added;
    }

    static void writeProjectSkill(const Project &project, const QString &name)
    {
        EXPECT_TRUE(writeFile(project.rootPath + "/.claude/skills/" + name + "/SKILL.md",
                              "---\nname: " + name.toUtf8() + "\n---\n"));
    }

    // The combined library of the global tools written so far and every registered project, scanned now.
    QList<LibraryManagementItem> library() const
    {
        QList<std::pair<ProjectComponent, QString>> components;
        // Each registered project is scanned from its root at call time, so skills written after
        // addProject are included.
        for (const Project &project : store.validateAllProjectStatuses()) {
            for (const ProjectComponent &component : MultiProviderProjectScanner().scanProject(project.rootPath)) {
                components.append({component, project.displayName});
            }
        }
        return LibraryManagementIndex(m_globalTools, components).allItems();
    }

    static LibraryManagementItem named(const QList<LibraryManagementItem> &items, const QString &name)
    {
        for (const LibraryManagementItem &item : items) {
            // Items are matched on the normalized name in their match key, not on a display title.
            if (item.matchKey.normalizedName == name) {
                return item;
            }
        }
        // A missing name records a nonfatal test failure and returns an empty item, so the calling
        // test keeps running.
        ADD_FAILURE() << "no entry " << name.toStdString();
        return {};
    }

    TempHome home;
    ManualScheduler clock;
    // Members are built in declaration order, so home exists before the default projects file path
    // is computed here.
    ProjectRegistryStore store{ProjectRegistryStore::defaultProjectsFilePath(), clock};
    QList<ToolItem> m_globalTools;
};

// A source and an entry made by hand, for the rules that need no disk.
inline LibraryManagementSource librarySource(LibraryManagementSourceKind kind, const QString &project = QString(),
                                             bool available = true, const QString &provider = QStringLiteral("claude"),
                                             ToolCategory category = ToolCategory::skill,
                                             const QString &name = QStringLiteral("review"))
{
    LibraryManagementSource source;
    source.id = QUuid::createUuid();
    // Global sources live under "/home/u/.<provider>/skills/<name>", project sources under
    // "/code/<project>/.<provider>/skills/<name>".
    source.sourcePath = kind == LibraryManagementSourceKind::globalIntake
                            ? QStringLiteral("/home/u/.%1/skills/%2").arg(provider, name)
                            : QStringLiteral("/code/%1/.%2/skills/%3").arg(project, provider, name);
    source.sourceBasename = name;
    source.matchKey = {provider, category, name};
    source.projectDisplayName = kind == LibraryManagementSourceKind::project ? project : QString();
    source.availability =
        available ? LibraryManagementSourceAvailability::available : LibraryManagementSourceAvailability::missing;
    source.kind = kind;
    return source;
}

inline LibraryManagementItem libraryItem(QList<LibraryManagementSource> sources)
{
    // The item's match key is taken from the first source; with an empty list it is a
    // default-constructed key.
    LibraryManagementItem item{QUuid::createUuid(), sources.value(0).matchKey, {}};
    item.sources = std::move(sources);
    return item;
}

} // namespace mivolk::test

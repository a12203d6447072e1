/*
 * Adds to LibraryFixture a way to register a worktree, plus settings backed by an in-memory secret
 * store and the services object the library views take, all built on the fixture's store, home and
 * clock.
 */
#pragma once

#include "config/settings_manager.h"
#include "focus_keys.h"
#include "platform/memory_secret_store.h"
#include "support/event_loop.h"
#include "support/library_fixture.h"
#include "ui/library/library_views.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace mivolk::test {

// A real global intake, real projects in a temp home, the settings and the services the library views read.
class LibraryViewsTest : public LibraryFixture {
protected:
    Project addWorktree(const QString &name, const Project &parent)
    {
        // Registered as an ordinary project under worktrees/<name> first, then rewritten below as
        // the parent's worktree.
        Project worktree = addProject(name, QStringLiteral("worktrees/") + name);
        QList<Project> all = store.listProjects();
        // Searches the whole stored list for the new id, because the store saves the full list
        // rather than a single project.
        for (Project &project : all) {
            if (project.id == worktree.id) {
                project.parentId = parent.id;
                project.isWorktree = true;
                worktree = project;
            }
        }
        // A failed save fails the test, but the marked worktree is still returned.
        EXPECT_TRUE(store.saveProjects(all).has_value());
        return worktree;
    }

    MemorySecretStore secrets;
    // Settings live in a Mivolk folder under the temporary home's config directory, with secrets
    // kept in memory.
    SettingsManager settings{{home.configHome() + QStringLiteral("/Mivolk/"), {}}, secrets, clock};
    // Every factory in the tests receives this, so all views read the same store and settings.
    LibraryViewServices services{store, settings};
};

} // namespace mivolk::test

#pragma once

#include "bulkcopy/bulk_copy_sheet_view_model.h"
#include "platform/qt_trash.h"
#include "support/event_loop.h"
#include "support/manual_scheduler.h"
#include "support/temp_home.h"
#include "ui/bulkcopy/bulk_copy_sheet_view.h"
#include "ui/pickers/terminal_tree.h"

#include <QtCore/QDir>
#include <QtCore/QThreadPool>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

namespace mivolk::test {

// Real projects in a temp home, the real model over them, and the sheet; the scheduler (debounce, the close after a
// copy) is moved by hand.
class BulkCopySheetTest : public ::testing::Test {
protected:
    // A project folder under the home; a worktree names its parent.
    Project project(const QString &name, std::optional<QUuid> parent = std::nullopt)
    {
        Project made;
        made.id = QUuid::createUuid();
        made.displayName = name;
        made.rootPath = made.canonicalPath = m_home.path(QStringLiteral("code/") + name.left(40).toLower());
        made.parentId = parent;
        made.isWorktree = parent.has_value();
        QDir().mkpath(made.rootPath);
        return made;
    }
    static void skill(const Project &project, const QString &name, const QString &providerFolder = ".claude")
    {
        ASSERT_TRUE(writeFile(project.rootPath + u'/' + providerFolder + "/skills/" + name + "/SKILL.md",
                              "---\nname: " + name.toUtf8() + "\n---\nbody"));
    }
    static void rule(const Project &project, const QString &name)
    {
        ASSERT_TRUE(writeFile(project.rootPath + "/.claude/rules/" + name + ".md", "rule"));
    }

    // Makes the model and the sheet over it, and waits for the source scan.
    BulkCopySheetView &open(const Project &source, const QList<Project> &projects, QThreadPool *pool = nullptr)
    {
        m_view.reset();
        m_viewModel = std::make_unique<BulkCopySheetViewModel>(source, projects, BulkCopyPlanner(),
                                                               MultiProviderProjectScanner(), BulkCopyExecutor(m_trash),
                                                               BulkCopyConflictDetector(), m_scheduler, pool);
        m_view = std::make_unique<BulkCopySheetView>(*m_viewModel, [this] { ++m_dismissals; });
        EXPECT_TRUE(runEventsUntil([this] { return !m_viewModel->isScanning(); }));
        return *m_view;
    }
    // Lets the debounce fire and waits for the previews.
    void settle()
    {
        m_scheduler.advance(std::chrono::milliseconds(200));
        EXPECT_TRUE(runEventsUntil([this] { return !m_viewModel->isUpdatingPreviews(); }));
    }
    void waitCopied()
    {
        EXPECT_TRUE(runEventsUntil([this] { return !m_viewModel->isExecuting(); }, 20000));
    }

    // The rows as shown: lead cell, box, name and status cell.
    std::string rows() const
    {
        QStringList shown;
        for (const TerminalTreeRow *row : m_view->targetTree()->rows()) {
            QString text = row->markerText() + row->selectionMarkerText() + row->nameText();
            if (!row->unavailableText().isEmpty()) {
                text += u' ' + row->unavailableText();
            }
            for (const QString &badge : row->badgeTexts()) {
                text += u' ' + badge;
            }
            shown.append(text);
        }
        return shown.join(QStringLiteral(" | ")).toStdString();
    }

    TempHome m_home;
    ManualScheduler m_scheduler;
    QtTrash m_trash;
    std::unique_ptr<BulkCopySheetViewModel> m_viewModel;
    std::unique_ptr<BulkCopySheetView> m_view;
    int m_dismissals = 0;
};

inline std::string str(const QString &text)
{
    return text.toStdString();
}

} // namespace mivolk::test

/*
 * Tests for the popup that lists which registered projects hold a library item. Each test
 * registers project folders in a temp home, some holding a deploy command file, then builds the
 * popup over the project registry and the install status repository. It shows the popup active and
 * checks the listed projects, the keyboard path through the Remove buttons and Done, and that the
 * item's name shows as written. The callbacks record the names of removed projects and count
 * cancels.
 */
#include "picker_fixture.h"
#include "projects/project_registry_store.h"
#include "providers/project_install_status_repository.h"
#include "shown_text.h"
#include "ui/pickers/installed_projects_popup_view.h"

#include <QtCore/QDir>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace mivolk::test {
namespace {

class InstalledProjectsPopupTest : public PickerTest {
protected:
    // Makes the folder under code/ and, when asked, writes a command file named deploy into it;
    // value() requires the registration to succeed.
    QString project(const QString &name, bool holdsDeploy)
    {
        const QString folder = m_home.path(QStringLiteral("code/") + name);
        QDir().mkpath(folder);
        if (holdsDeploy) {
            EXPECT_TRUE(writeFile(folder + "/.claude/commands/deploy.md", "---\nname: deploy\n---\n"));
        }
        // m_projects keeps the projects in the order they were registered.
        m_projects.append(m_registry.addProject(folder).value());
        return folder;
    }
    // The item is a claude command with the given display name; the popup reads the registry and
    // the status repository directly.
    std::unique_ptr<InstalledProjectsPopupView> makePopup(const QString &displayName = QStringLiteral("deploy"))
    {
        GlobalLibraryItem item;
        item.providerId = QStringLiteral("claude");
        item.category = ToolCategory::command;
        item.displayName = displayName;
        InstalledProjectsPopupView::Callbacks callbacks;
        callbacks.onRemove = [this](const Project &project) { m_removed.append(project.displayName); };
        callbacks.onCancel = [this] { ++m_cancels; };
        return std::make_unique<InstalledProjectsPopupView>(item, std::move(callbacks), m_registry, m_status);
    }
    static QStringList names(const QList<Project> &projects)
    {
        QStringList result;
        for (const Project &project : projects) {
            result.append(project.displayName);
        }
        return result;
    }

    // Declared before m_status, which takes it, so it is constructed first.
    ProjectRegistryStore m_registry{m_home.path(QStringLiteral("projects.json")), m_clock};
    ProjectInstallStatusRepository m_status{m_registry, MultiProviderProjectScanner()};
    QList<Project> m_projects;
    QStringList m_removed;
    int m_cancels = 0;
};

TEST_F(InstalledProjectsPopupTest, ListsHoldersInRegistryOrderAndRemovesByKeyboard)
{
    project(QStringLiteral("api"), true);
    project(QStringLiteral("site"), false);
    const QString gone = project(QStringLiteral("gone"), true);
    project(QStringLiteral("shop"), true);
    // The index is built while "gone" still holds the item; its folder is deleted afterwards.
    m_status.getIndex(); // the index remembers "gone" holding the item
    QDir(gone).removeRecursively();

    auto popup = makePopup();
    showActive(*popup);
    EXPECT_EQ(popup->size(), QSize(440, 380));
    // site never held the item, and gone no longer exists though the index still lists it; the
    // rest stay in registry order.
    EXPECT_EQ(names(popup->installedProjects()).join(",").toStdString(), "api,shop");
    ASSERT_EQ(popup->removeButtons().size(), 2);

    // Tab from Done reaches the first Remove, Down the second; Space presses it.
    popup->doneButton()->setFocus();
    key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), popup->removeButtons().at(0));
    key(Qt::Key_Down);
    ASSERT_EQ(QApplication::focusWidget(), popup->removeButtons().at(1));
    key(Qt::Key_Space);
    EXPECT_EQ(m_removed.join(",").toStdString(), "shop");
    // Return acts as Done, which is reported through onCancel.
    key(Qt::Key_Return);
    EXPECT_EQ(m_cancels, 1);
}

TEST_F(InstalledProjectsPopupTest, ItemInNoProjectShowsTheEmptyStateAndReturnIsDone)
{
    project(QStringLiteral("site"), false);
    auto popup = makePopup(QStringLiteral("<i>&deploy</i>"));
    showActive(*popup);
    EXPECT_TRUE(popup->installedProjects().isEmpty());
    bool emptyText = false;
    bool nameAsWritten = false;
    for (const QLabel *label : popup->findChildren<QLabel *>()) {
        // The empty state shows this text instead of a list.
        emptyText = emptyText || label->text() == "Not installed in any registered Project";
        nameAsWritten = nameAsWritten || (label->text() == "<i>&deploy</i>" && label->textFormat() == Qt::PlainText);
    }
    EXPECT_TRUE(emptyText);
    EXPECT_TRUE(nameAsWritten);
    key(Qt::Key_Return);
    EXPECT_EQ(m_cancels, 1);
    EXPECT_TRUE(m_removed.isEmpty());
}

TEST_F(InstalledProjectsPopupTest, TheItemsNameShowsAsItStandsAndSoDoesItsTooltip)
{
    for (const QString &name : markupNames()) {
        SCOPED_TRACE(name.toStdString());
        auto popup = makePopup(name);
        showActive(*popup);
        const QLabel *caption = nullptr;
        for (const QLabel *label : popup->findChildren<QLabel *>()) {
            // Takes the last label with a tooltip as the name caption.
            if (!label->toolTip().isEmpty()) {
                caption = label;
            }
        }
        ASSERT_NE(caption, nullptr);
        // Both the caption and its tooltip must show the name exactly as given, markup and all.
        EXPECT_EQ(shownText(*caption), name);
        EXPECT_EQ(shownToolTip(caption->toolTip()), name);
    }
}

} // namespace
} // namespace mivolk::test

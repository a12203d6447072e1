/*
 * Tests the Providers tab's widgets over its real model in a temporary home, using the shared
 * fixture's shownView, settle and scripted folder-panel answers. The small helpers at the top
 * collect visible label texts, poll until texts appear, imitate the nested event loop of a menu or
 * panel, read category section titles, and make fixed-size boxes for the flow layout. Most tests
 * write a provider list, show the view, act through buttons, menus or sheets, then settle before
 * checking both the widgets and the stored providers. Several tests post a palette change inside a
 * menu's or panel's loop, to check that rebuilds wait until the menu or panel has closed.
 */
#include "providers_tab_fixture_ui.h"
#include "ui/app_font_scope.h"
#include "ui/message_box_fit_checks.h"
#include "ui/preferences/providers/add_provider_sheet.h"
#include "ui/preferences/providers/flow_layout.h"
#include "ui/preferences/providers/model_provider_sheet.h"
#include "ui/preferences/providers/provider_empty_state_view.h"
#include "ui/preferences/providers/provider_path_editor.h"
#include "ui/preferences/providers/provider_section_view.h"
#include "ui/preferences/settings_form.h"
#include "ui/shown_text.h"

#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtGui/QAccessible>
#include <QtGui/QContextMenuEvent>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionFrame>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace mivolk::test {
namespace {

// Returns the texts in findChildren order, duplicates kept.
QStringList labelTexts(const QWidget *root)
{
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        // Visibility is judged against the window, so a label counts if it would show while the
        // window is up. Labels inside a hidden child are left out.
        if (label->isVisibleTo(root->window())) {
            texts.append(label->text());
        }
    }
    return texts;
}

// Waits until the widget area() answers shows every one of texts. Asked again each time: a rebuild replaces it, and
// Qt shows a rebuilt widget's labels only once the event loop is back.
bool showsTexts(const std::function<QWidget *()> &area, const QStringList &texts)
{
    return runEventsUntil([&] {
        const QStringList shown = labelTexts(area());
        // A label must match a text exactly, not merely contain it. An empty list of texts passes
        // on the first poll.
        return std::ranges::all_of(texts, [&](const QString &text) { return shown.contains(text); });
    });
}

// Runs a nested event loop, as a menu or a folder panel does, until what is queued now, and what that queues in turn
// (a rebuild, the deletion of what it replaced), has had its turn.
void runNestedEventLoop()
{
    // hop(8) queues hop(7) and so on, down to hop(0), which quits. That makes eight queued rounds
    // through the loop, and each round lets one more generation of posted work run before the next
    // hop.
    QEventLoop loop;
    // The queued lambdas hold hop by reference. This works because hop lives until loop.exec()
    // returns, which is after the last hop has run.
    std::function<void(int)> hop = [&](int left) {
        if (left == 0) {
            loop.quit();
            return;
        }
        QMetaObject::invokeMethod(
            &loop, [&hop, left] { hop(left - 1); }, Qt::QueuedConnection);
    };
    hop(8);
    loop.exec();
}

QStringList sectionTitles(const ProviderPathEditor *editor)
{
    QStringList titles;
    // Titles come from the accessible names of the add buttons, in findChildren order, which the
    // tests compare against category order.
    for (const CategoryPathSection *section : editor->findChildren<CategoryPathSection *>()) {
        titles.append(section->addButton()->accessibleName());
    }
    return titles;
}

// A widget of fixed ideal size, for the flow layout.
QWidget *box(QWidget *parent, int width, int height)
{
    // A fixed size makes the size hint, minimum and maximum equal, so the layout's arithmetic
    // below is exact.
    auto *widget = new QWidget(parent);
    widget->setFixedSize(width, height);
    return widget;
}

TEST(FlowLayout, WrapsWhereTheNextWidgetWouldPassTheWidth)
{
    QWidget host;
    // Spacing of 6 between widgets and between rows.
    auto *flow = new FlowLayout(6, &host);
    QWidget *a = box(&host, 100, 20);
    QWidget *b = box(&host, 120, 20);
    QWidget *c = box(&host, 90, 20);
    for (QWidget *w : {a, b, c}) {
        flow->addWidget(w);
    }
    flow->setGeometry(QRect(0, 0, 250, 100));
    EXPECT_EQ(a->geometry().topLeft(), QPoint(0, 0));
    // b starts at 100 + 6 = 106 and ends at 226, inside 250. c would start at 232 and end at 322,
    // past 250, so it wraps to y = 20 + 6 = 26.
    EXPECT_EQ(b->geometry().topLeft(), QPoint(106, 0));
    EXPECT_EQ(c->geometry().topLeft(), QPoint(0, 26));
    // Two rows: 26 + 20 = 46.
    EXPECT_EQ(flow->heightForWidth(250), 46);
    // Without a width everything stays on one row; a right edge exactly on the width stays in its row.
    EXPECT_EQ(flow->measure(std::nullopt).height(), 20);
    // At 226, b's right edge equals the width and stays in row one; c wraps, giving 46.
    EXPECT_EQ(flow->measure(226).height(), 20 + 6 + 20);
    // 100 + 6 + 120 + 6 + 90 = 322, so at exactly 322 all three fit on one row.
    EXPECT_EQ(flow->measure(322).height(), 20);

    // A first widget wider than the width starts one spacing below the top.
    QWidget wide;
    auto *single = new FlowLayout(6, &wide);
    QWidget *big = box(&wide, 300, 20);
    single->addWidget(big);
    single->setGeometry(QRect(0, 0, 250, 100));
    EXPECT_EQ(big->geometry().topLeft(), QPoint(0, 6));
    // 6 above the widget plus its height of 20.
    EXPECT_EQ(single->heightForWidth(250), 26);
    // A layout with no widgets measures zero in both directions.
    EXPECT_EQ(FlowLayout(6).measure(100), QSize(0, 0));
}

class ProvidersTabViewTest : public ProvidersTabViewFixture {};

TEST_F(ProvidersTabViewTest, SectionsFollowTheListWithStatusSwitchCountAndEditor)
{
    // Only this folder is created. Every path under gone stays missing.
    ASSERT_TRUE(QDir().mkpath(home(QStringLiteral("p/skills"))));
    // off is disabled with a missing folder. p has an existing and a missing skill folder, a
    // missing rule folder and an empty agent list. hermes is enabled with no folders.
    writeProviders({provider(QStringLiteral("off"), {{ToolCategory::skill, {home(QStringLiteral("gone"))}}}, false,
                             QStringLiteral("Off")),
                    provider(QStringLiteral("p"),
                             {{ToolCategory::skill, {home(QStringLiteral("p/skills")), home(QStringLiteral("gone"))}},
                              {ToolCategory::rule, {home(QStringLiteral("gone"))}},
                              {ToolCategory::agent, {}}},
                             true, QStringLiteral("Mine")),
                    provider(QStringLiteral("hermes"), {}, true, QStringLiteral("Hermes Agent"))});
    auto view = shownView();

    QStringList order;
    for (const ProviderSectionView *section : view->providerSections()) {
        order.append(section->providerId());
    }
    // off is disabled, so it sorts after the enabled ones. The test pins only the first three ids
    // and the last, so the rest of the order is free.
    EXPECT_EQ(order.mid(0, 3), QStringList({"p", "hermes", "claude"})); // enabled first, in file order
    EXPECT_EQ(order.last(), QStringLiteral("opencode"));

    const ProviderSectionView *mine = view->providerSection(QStringLiteral("p"));
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->statusLabel()->text(), QStringLiteral("Enabled"));
    ASSERT_NE(mine->invalidLabel(), nullptr);
    // gone appears under both skill and rule, but it is counted as one folder.
    EXPECT_EQ(mine->invalidLabel()->text(), QStringLiteral("1 Invalid Paths")); // one folder, listed twice
    ASSERT_NE(mine->pathEditor(), nullptr);
    const auto *editor = static_cast<ProviderPathEditor *>(mine->pathEditor());
    // The agent category has an empty list, so it gets no section. Only categories holding paths
    // show up in the editor.
    EXPECT_EQ(sectionTitles(editor), QStringList({"Add Skill path", "Add Rule path"}));

    const ProviderSectionView *off = view->providerSection(QStringLiteral("off"));
    EXPECT_EQ(off->statusLabel()->text(), QStringLiteral("Disabled"));
    // A disabled provider shows no path editor, yet it still offers removal.
    EXPECT_EQ(off->pathEditor(), nullptr);
    EXPECT_FALSE(off->enabledSwitch()->isChecked());
    EXPECT_NE(off->removeButton(), nullptr);

    // Switched on in the file, but not usable yet.
    const ProviderSectionView *hermes = view->providerSection(QStringLiteral("hermes"));
    EXPECT_EQ(hermes->comingSoonBadge()->text(), QStringLiteral("COMING SOON"));
    EXPECT_EQ(hermes->statusLabel()->text(), QStringLiteral("Coming Soon"));
    // The switch is greyed out even though the file says enabled.
    EXPECT_FALSE(hermes->enabledSwitch()->isEnabled());
    EXPECT_EQ(hermes->pathEditor(), nullptr);

    // The switch never flips itself: it follows the list.
    QTest::mouseClick(view->providerSection(QStringLiteral("off"))->enabledSwitch(), Qt::LeftButton);
    // The click changes the model at once. The switch only catches up after the rebuild that
    // settle waits for.
    EXPECT_TRUE(view->model().provider(QStringLiteral("off"))->isEnabled);
    settle(*view);
    EXPECT_TRUE(view->providerSection(QStringLiteral("off"))->enabledSwitch()->isChecked());
    EXPECT_EQ(view->providerSection(QStringLiteral("off"))->statusLabel()->text(), QStringLiteral("Enabled"));
    // off is the first provider written, and the change reaches the stored file.
    EXPECT_TRUE(storedProviders().first().isEnabled);
}

TEST_F(ProvidersTabViewTest, RowsAreMarkedAndTheirMenuCreatesRemovesAndShowsFolders)
{
    const QString gone = home(QStringLiteral("made/skills"));
    const QString kept = home(QStringLiteral("kept"));
    ASSERT_TRUE(QDir().mkpath(kept));
    writeProviders({provider(QStringLiteral("p"), {{ToolCategory::skill, {gone, kept}}})});
    auto view = shownView();
    // gone is missing from the start, so the toolbar action is available.
    EXPECT_TRUE(view->toolbarButton(ProvidersTabView::ToolbarAction::removeInvalidPaths)->isEnabled());

    auto rows = [&] { return view->providerSection(QStringLiteral("p"))->findChild<PathRowsView *>(); };
    ASSERT_NE(rows(), nullptr);
    EXPECT_EQ(rows()->paths(), QStringList({gone, kept}));
    EXPECT_TRUE(view->model().isPathMissing(gone));

    // Row 0 is the missing folder, so its menu offers Create Folder first.
    std::unique_ptr<QMenu> menu = rows()->contextMenu(0);
    ASSERT_NE(menu, nullptr);
    QStringList items;
    for (const QAction *action : menu->actions()) {
        items.append(action->text());
    }
    EXPECT_EQ(items, QStringList({"Create Folder", "Remove Path", "Show in File Manager"}));

    // Creating the folder updates the model's missing state at once, before any rebuild.
    menu->actions().at(0)->trigger();
    EXPECT_TRUE(QFileInfo(gone).isDir());
    EXPECT_FALSE(view->model().isPathMissing(gone));
    // The menu is dropped before settle, so none of its actions outlive the rows that the rebuild
    // replaces.
    menu.reset();
    settle(*view);
    // Nothing is missing any more, so the section drops its invalid-paths label entirely.
    EXPECT_EQ(view->providerSection(QStringLiteral("p"))->invalidLabel(), nullptr);

    rows()->contextMenu(1)->actions().at(2)->trigger();
    // kept lies directly in the temporary home, so the folder that gets revealed is the home
    // itself, the parent of the row's path.
    EXPECT_EQ(m_revealer.revealed, QStringList({m_home.home()}));

    // After the rebuild, row 1 is kept again. Entry 1 of its menu is Remove Path.
    rows()->contextMenu(1)->actions().at(1)->trigger();
    settle(*view);
    EXPECT_EQ(rows()->paths(), QStringList({gone}));
    EXPECT_TRUE(QFileInfo(kept).isDir()); // the folder on disk stays
    EXPECT_EQ(storedProviders().first().paths(ToolCategory::skill), QStringList({gone}));
}

// What a screen reader says for the controls that show only a symbol, and for the entries of a folder row's menu,
// which name themselves by their labels rather than by what they show.
TEST_F(ProvidersTabViewTest, SymbolButtonsAndPathMenuEntriesAreNamedByTheirLabels)
{
    const QString kept = home(QStringLiteral("kept"));
    const QString gone = home(QStringLiteral("gone"));
    ASSERT_TRUE(QDir().mkpath(kept));
    writeProviders({provider(QStringLiteral("p"), {{ToolCategory::skill, {kept, gone}}})});
    // An endpoint, so the list has its icon-only Edit and Delete buttons to check.
    settings().addModelProvider({QStringLiteral("E1"), QStringLiteral("Router"), QStringLiteral("or"),
                                 QStringLiteral("http://r/v1/models"), QStringLiteral("sk")});
    auto view = shownView();
    ASSERT_TRUE(showsTexts([&] { return view->modelProvidersArea(); }, {"Router"}));

    QStringList symbolButtons;
    for (QAbstractButton *button : view->findChildren<QAbstractButton *>()) {
        // Only visible buttons without text are considered, since those show just a symbol.
        if (!button->isVisibleTo(view.get()) || !button->text().isEmpty()) {
            continue;
        }
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(accessible, nullptr);
        const QString name = accessible->text(QAccessible::Name);
        // On failure, the message names the button's class and tooltip, so the unnamed control can
        // be found.
        EXPECT_FALSE(name.isEmpty()) << button->metaObject()->className() << " " << button->toolTip().toStdString();
        symbolButtons.append(name);
    }
    for (const char *name : {"Add Skill path", "Edit Router", "Delete Router"}) {
        EXPECT_TRUE(symbolButtons.contains(QString::fromLatin1(name))) << name;
    }

    // The row's menu, opened as a right click opens it and walked with the keyboard; its second entry pressed as a
    // screen reader presses it.
    PathRowsView *rows = view->providerSection(QStringLiteral("p"))->findChild<PathRowsView *>();
    ASSERT_NE(rows, nullptr);
    QStringList entries;
    QList<QAccessible::Role> roles;
    QString focusedOnRemove;
    bool pressClosedTheMenu = false;
    // Queued so that it runs inside the menu's own event loop. sendEvent below blocks until the
    // menu closes.
    QMetaObject::invokeMethod(
        view.get(),
        [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (menu == nullptr) {
                // With no popup open, the lists stay empty and the checks after sendEvent fail.
                return;
            }
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(menu);
            for (int i = 0; i < accessible->childCount(); ++i) {
                entries.append(accessible->child(i)->text(QAccessible::Name));
                roles.append(accessible->child(i)->role());
            }
            // Down is pressed until Remove Path is active. The cap of six presses keeps the loop
            // finite if that entry is never reached.
            for (int step = 0; step < 6 && (menu->activeAction() == nullptr ||
                                            menu->activeAction()->text() != QStringLiteral("Remove Path"));
                 ++step) {
                QTest::keyClick(menu, Qt::Key_Down);
            }
            for (int i = 0; i < accessible->childCount(); ++i) {
                if (accessible->child(i)->state().focused) {
                    focusedOnRemove = accessible->child(i)->text(QAccessible::Name);
                }
            }
            if (accessible->childCount() > 1) {
                // Pressed through the accessibility action interface, not by a key or a click.
                accessible->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            }
            pressClosedTheMenu = !menu->isVisible();
            // Closing the menu if it is still open lets sendEvent return, so the test cannot hang.
            if (menu->isVisible()) {
                menu->close();
            }
        },
        Qt::QueuedConnection);
    QContextMenuEvent open(QContextMenuEvent::Mouse, rows->rowRect(0).center(),
                           rows->mapToGlobal(rows->rowRect(0).center()));
    QCoreApplication::sendEvent(rows, &open); // returns once the menu has closed
    // The accessible names differ from the visible entry texts checked in the earlier test.
    EXPECT_EQ(entries, QStringList({"Create folder at path", "Remove path", "Show in File Manager"}));
    EXPECT_EQ(roles, QList<QAccessible::Role>(3, QAccessible::MenuItem));
    EXPECT_EQ(focusedOnRemove, QStringLiteral("Remove path"));
    EXPECT_TRUE(pressClosedTheMenu);
    settle(*view);
    // Row 0 was kept, so pressing Remove path removed kept and left only gone.
    EXPECT_EQ(storedProviders().first().paths(ToolCategory::skill), QStringList({gone}));
}

TEST_F(ProvidersTabViewTest, TheAffordanceOffersTheEmptyCategoriesAndClosesBeforeThePanel)
{
    // Skill and rule already hold folders. Only the other categories can be offered.
    writeProviders({provider(QStringLiteral("p"), {{ToolCategory::skill, {home(QStringLiteral("s"))}},
                                                   {ToolCategory::rule, {home(QStringLiteral("r"))}}})});
    auto view = shownView();
    auto affordance = [&] { return view->providerSection(QStringLiteral("p"))->findChild<AddCategoryAffordance *>(); };
    ASSERT_NE(affordance(), nullptr);
    EXPECT_EQ(affordance()->button()->text(), QStringLiteral("Add category paths"));

    QTest::mouseClick(affordance()->button(), Qt::LeftButton);
    ASSERT_NE(affordance()->popup(), nullptr);
    ASSERT_TRUE(runEventsUntil([&] { return affordance()->popup()->isVisible(); }));
    QStringList offered;
    for (const QToolButton *choice : affordance()->popup()->findChildren<QToolButton *>()) {
        offered.append(choice->text());
    }
    // The popup offers only the categories with no paths, and skill and rule are absent.
    EXPECT_EQ(offered, QStringList({"Agent", "Command", "Workflow"}));

    // Cancelled: the popup is gone and nothing changes.
    QTest::mouseClick(affordance()->popup()->findChild<QToolButton *>(QStringLiteral("workflow")), Qt::LeftButton);
    // Recorded by the fixture's panel callback. The popup had already closed when the panel
    // opened.
    EXPECT_FALSE(m_popupOpenAtPanel);
    EXPECT_EQ(m_panelTitles, QStringList({"Select folder for Workflow"}));
    ASSERT_TRUE(runEventsUntil([&] { return affordance()->popup() == nullptr; }));
    // A cancelled panel leaves no store work queued.
    EXPECT_FALSE(view->model().hasPendingStoreWork());

    m_nextFolder = home(QStringLiteral("w"));
    affordance()->selectCategory(ToolCategory::workflow);
    settle(*view);
    EXPECT_EQ(storedProviders().first().paths(ToolCategory::workflow), QStringList({home(QStringLiteral("w"))}));
    const auto *editor = static_cast<ProviderPathEditor *>(view->providerSection(QStringLiteral("p"))->pathEditor());
    // The new section sits between Skill and Rule. Sections follow category order, not the order
    // in which they were added.
    EXPECT_EQ(sectionTitles(editor), QStringList({"Add Skill path", "Add Workflow path", "Add Rule path"}));

    // A section's own add button asks for a folder of its category.
    m_nextFolder = home(QStringLiteral("r2"));
    // The last section is Rule. Its new folder is appended after r.
    editor->findChildren<CategoryPathSection *>().last()->addButton()->click();
    EXPECT_EQ(m_panelTitles.last(), QStringLiteral("Select folder for Rule"));
    settle(*view);
    EXPECT_EQ(storedProviders().first().paths(ToolCategory::rule),
              QStringList({home(QStringLiteral("r")), home(QStringLiteral("r2"))}));
}

TEST_F(ProvidersTabViewTest, TheEmptyStateSuggestsFoundFoldersAndBrowseFillsTheFirstCategory)
{
    // The provider's id is p, so folders under .p in the home are what the empty state looks for.
    ASSERT_TRUE(QDir().mkpath(home(QStringLiteral(".p/skills"))));
    ASSERT_TRUE(QDir().mkpath(home(QStringLiteral(".p/rules"))));
    // The provider has one category with an empty list, so it has no folder at all and shows the
    // empty state.
    writeProviders({provider(QStringLiteral("p"), {{ToolCategory::skill, {}}}, true, QStringLiteral("Pi"))});
    auto view = shownView();
    auto emptyState = [&] { return view->providerSection(QStringLiteral("p"))->findChild<ProviderEmptyStateView *>(); };
    ASSERT_NE(emptyState(), nullptr);
    EXPECT_TRUE(labelTexts(emptyState()).contains(QStringLiteral("No paths configured")));
    EXPECT_TRUE(
        labelTexts(emptyState()).contains(QStringLiteral("Add folders where Mivolk should search for Pi items.")));
    QStringList chips;
    for (const QPushButton *chip : emptyState()->chips()) {
        chips.append(chip->text());
    }
    // The chips show paths with the home abbreviated to ~. Rule comes before Skill here.
    EXPECT_EQ(chips, QStringList({"Rule: ~/.p/rules", "Skill: ~/.p/skills"}));

    // A chip hands over its absolute folder and leaves.
    emptyState()->chips().first()->click();
    // The first chip is Rule. Clicking it adds the absolute folder to the model at once, before
    // the rebuild.
    EXPECT_EQ(view->model().provider(QStringLiteral("p"))->paths(ToolCategory::rule),
              QStringList({home(QStringLiteral(".p/rules"))}));
    settle(*view);
    EXPECT_EQ(emptyState(), nullptr); // the provider has a folder now: its lists show

    // Back to no folder: the suggestions come back; Browse fills skill, the first category.
    view->model().removePath(home(QStringLiteral(".p/rules")), QStringLiteral("p"), ToolCategory::rule);
    settle(*view);
    ASSERT_NE(emptyState(), nullptr);
    EXPECT_EQ(emptyState()->chips().size(), 2);
    m_nextFolder = home(QStringLiteral("elsewhere"));
    emptyState()->browseButton()->click();
    // The panel's title names the provider, not a category.
    EXPECT_EQ(m_panelTitles.last(), QStringLiteral("Select folder for Pi"));
    settle(*view);
    EXPECT_EQ(storedProviders().first().paths(ToolCategory::skill), QStringList({home(QStringLiteral("elsewhere"))}));
}

TEST_F(ProvidersTabViewTest, ModelEndpointsAreListedWithoutTheirKeysAndEditedInTheSheet)
{
    settings().addModelProvider({QStringLiteral("E1"), QStringLiteral("Router"), QStringLiteral("or"),
                                 QStringLiteral("http://r/v1/models"), QStringLiteral("sk-very-secret")});
    // Waits until the keyring has answered, so the list is built with the key already known.
    ASSERT_TRUE(waitForSecretAnswers(settings()));
    auto view = shownView();
    const auto area = [&] { return view->modelProvidersArea(); };
    EXPECT_TRUE(showsTexts(area, {"Router", "Prefix: or", "URL: http://r/v1/models",
                                  "Configure dynamically fetched model providers (like OpenRouter, 9Router)."}));
    // The key must not appear in any label of the tab, whether part of the endpoint row or not.
    for (const QString &text : labelTexts(view.get())) {
        EXPECT_FALSE(text.contains(QStringLiteral("secret"))) << text.toStdString();
    }

    view->modelProvidersArea()->findChild<QToolButton *>(QStringLiteral("edit"))->click();
    auto *sheet = qobject_cast<ModelProviderSheet *>(view->sheet());
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(runEventsUntil([&] { return sheet->isVisible(); }));
    EXPECT_EQ(sheet->titleLabel()->text(), QStringLiteral("Edit Model Provider"));
    EXPECT_EQ(sheet->confirmButton()->text(), QStringLiteral("Save"));
    EXPECT_EQ(sheet->apiKeyField()->echoMode(), QLineEdit::Password);
    // The edit sheet opens at a fixed 400 by 400.
    EXPECT_EQ(sheet->size(), QSize(400, 400));
    EXPECT_EQ(sheet->apiKeyNote(), nullptr); // the keyring keeps the key
    sheet->nameField()->selectAll();
    QTest::keyClicks(sheet->nameField(), QStringLiteral("Renamed"));
    QTest::keyClick(sheet->nameField(), Qt::Key_Return); // Return takes the default button
    ASSERT_TRUE(runEventsUntil([&] { return view->sheet() == nullptr; }));
    // Closing the sheet also clears the model's record of an open sheet.
    EXPECT_FALSE(view->model().activeSheet().has_value());
    // The key goes to the Secret Service before the record is stored: wait for the stored record, then its row.
    ASSERT_TRUE(runEventsUntil([&] { return settings().settings().modelProviders.first().name == "Renamed"; }));
    // Renaming keeps the stored key unchanged.
    EXPECT_EQ(settings().settings().modelProviders.first().apiKey, QStringLiteral("sk-very-secret"));
    EXPECT_TRUE(showsTexts(area, {"Renamed"}));

    // No question is answered here. The test only waits for the list to empty.
    view->modelProvidersArea()->findChild<QToolButton *>(QStringLiteral("delete"))->click();
    ASSERT_TRUE(runEventsUntil([&] { return settings().settings().modelProviders.isEmpty(); }));
    EXPECT_TRUE(showsTexts(area, {"No model providers configured"}));
}

// The empty address field shows a model list's address as its example, whole at the usual font sizes.
TEST_F(ProvidersTabViewTest, TheEmptyAddressFieldShowsAModelListAddressWhole)
{
    auto view = shownView();
    // The destructor restores the application font even when an ASSERT below returns early from
    // the test.
    const struct FontKept {
        QFont font = QApplication::font();
        ~FontKept() { QApplication::setFont(font); }
    } original;
    // Each pass opens the sheet fresh, so the field is laid out under the new font.
    for (const int pointSize : {10, 12}) {
        QFont font = original.font;
        font.setPointSize(pointSize);
        QApplication::setFont(font);
        view->toolbarButton(ProvidersTabView::ToolbarAction::addModelProvider)->click();
        auto *sheet = qobject_cast<ModelProviderSheet *>(view->sheet());
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(runEventsUntil([&] { return sheet->isVisible(); }));
        QLineEdit *field = sheet->endpointField();
        EXPECT_EQ(field->placeholderText(), ModelProviderSheetModel::endpointPlaceholder());
        EXPECT_TRUE(field->text().isEmpty());

        // The style option is built the way the line edit builds it for painting, so the contents
        // rectangle matches what the field really shows.
        QStyleOptionFrame option;
        option.initFrom(field);
        option.rect = field->rect();
        option.lineWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field);
        // Qt keeps 2 pixels on either side of a line edit's text.
        const int room = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field).width() - 4;
        // For example, contents 300 wide leave 296 pixels, and the placeholder's advance must not
        // exceed that.
        EXPECT_LE(field->fontMetrics().horizontalAdvance(field->placeholderText()), room) << pointSize << " pt";

        sheet->reject();
        ASSERT_TRUE(runEventsUntil([&] { return view->sheet() == nullptr; }));
    }
}

TEST_F(ProvidersTabViewTest, AddProviderSheetPreviewsTheFoldersAndAddsAProviderSwitchedOff)
{
    // An empty provider list, so the new provider is the only one stored.
    writeProviders({});
    auto view = shownView();
    view->toolbarButton(ProvidersTabView::ToolbarAction::addProvider)->click();
    auto *sheet = qobject_cast<AddProviderSheet *>(view->sheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->previewLines(), QStringList({"No paths (empty provider)"}));
    // Add stays disabled while the name is empty.
    EXPECT_FALSE(sheet->addButton()->isEnabled());
    EXPECT_GE(sheet->width(), 300);
    EXPECT_GE(sheet->height(), 200);

    // Escape cancels.
    QTest::keyClick(sheet->nameField(), Qt::Key_Escape);
    ASSERT_TRUE(runEventsUntil([&] { return view->sheet() == nullptr; }));
    EXPECT_FALSE(view->model().activeSheet().has_value());

    view->toolbarButton(ProvidersTabView::ToolbarAction::addProvider)->click();
    sheet = qobject_cast<AddProviderSheet *>(view->sheet());
    QTest::keyClicks(sheet->nameField(), QStringLiteral("My Tool"));
    sheet->templateButton(ProviderTemplate::cursor)->click();
    // The name My Tool becomes the folder .mytool, and the template's five category folders are
    // listed under it in alphabetical order.
    EXPECT_EQ(sheet->previewLines(), QStringList({"Paths to create:", "~/.mytool/agents", "~/.mytool/commands",
                                                  "~/.mytool/rules", "~/.mytool/skills", "~/.mytool/workflows"}));
    ASSERT_TRUE(sheet->addButton()->isEnabled());
    sheet->addButton()->click();
    // The sheet is gone as soon as Add is clicked, before any settle.
    EXPECT_EQ(view->sheet(), nullptr);
    settle(*view);
    const ProviderConfig added = storedProviders().last();
    EXPECT_EQ(added.name, QStringLiteral("My Tool"));
    // A provider added this way is stored switched off, so its section has no path editor.
    EXPECT_FALSE(added.isEnabled);
    const ProviderSectionView *section = view->providerSection(added.id);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->pathEditor(), nullptr);
}

TEST_F(ProvidersTabViewTest, RemovalAndResetAskFirstAndRemoveInvalidPathsDoesNot)
{
    // A disabled provider whose only folder is missing enables Remove Invalid Paths from the
    // start.
    writeProviders({provider(QStringLiteral("mine"), {{ToolCategory::skill, {home(QStringLiteral("gone"))}}}, false,
                             QStringLiteral("Mine"))});
    auto view = shownView();
    QToolButton *removeInvalid = view->toolbarButton(ProvidersTabView::ToolbarAction::removeInvalidPaths);
    EXPECT_EQ(removeInvalid->text(), QStringLiteral("Remove Invalid Paths"));
    EXPECT_EQ(removeInvalid->toolTip(), QStringLiteral("Remove all invalid paths"));
    EXPECT_TRUE(removeInvalid->isEnabled());

    view->providerSection(QStringLiteral("mine"))->removeButton()->click();
    QMessageBox *box = view->confirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Remove Provider?"));
    EXPECT_EQ(box->informativeText(),
              QStringLiteral("Are you sure you want to remove 'Mine'? This action cannot be undone."));
    QTest::keyClick(box, Qt::Key_Escape);
    ASSERT_TRUE(runEventsUntil([&] { return view->confirmation() == nullptr; }));
    // Escape clears the provider marked for removal and queues no store work.
    EXPECT_FALSE(view->model().providerToRemove().has_value());
    EXPECT_FALSE(view->model().hasPendingStoreWork());

    view->toolbarButton(ProvidersTabView::ToolbarAction::resetToDefaults)->click();
    box = view->confirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Reset to Defaults?"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("This will restore the default provider configuration. Any "
                                                     "custom providers will be removed."));
    // The Cancel button is found by its role, not its text. The last match wins.
    QAbstractButton *cancel = nullptr;
    for (QAbstractButton *button : box->buttons()) {
        if (box->buttonRole(button) == QMessageBox::RejectRole) {
            cancel = button;
        }
    }
    cancel->click();
    ASSERT_TRUE(runEventsUntil([&] { return view->confirmation() == nullptr; }));
    EXPECT_FALSE(view->model().showsResetConfirmation());

    view->providerSection(QStringLiteral("mine"))->removeButton()->click();
    for (QAbstractButton *button : view->confirmation()->buttons()) {
        if (button->text() == QStringLiteral("Remove")) {
            button->click();
            break;
        }
    }
    settle(*view);
    EXPECT_EQ(view->providerSection(QStringLiteral("mine")), nullptr);
    // The removal reaches the stored file, not just the view.
    EXPECT_FALSE(storedProviders().contains(provider(QStringLiteral("mine"))));

    // Removing the missing folders runs at once.
    view->toolbarButton(ProvidersTabView::ToolbarAction::removeInvalidPaths)->click();
    // This action opens no confirmation.
    EXPECT_EQ(view->confirmation(), nullptr);
    settle(*view);
    // Once the missing folders are removed, nothing is left to remove, and the action is disabled.
    EXPECT_FALSE(view->toolbarButton(ProvidersTabView::ToolbarAction::removeInvalidPaths)->isEnabled());
}

TEST_F(ProvidersTabViewTest, ARebuildWhileAPathMenuIsOpenWaitsUntilTheMenuCloses)
{
    writeProviders({provider(QStringLiteral("p"), {{ToolCategory::skill, {home(QStringLiteral("a"))}}})});
    auto view = shownView();
    // A QPointer becomes null when the rows are deleted, which is how the rebuild is detected.
    const QPointer<PathRowsView> rows = view->providerSection(QStringLiteral("p"))->findChild<PathRowsView *>();
    ASSERT_NE(rows, nullptr);

    // Inside the menu's own event loop: the palette changes, what that queues runs, then the menu closes.
    bool menuOpen = false;
    bool rowsKept = false;
    QMetaObject::invokeMethod(
        view.get(),
        [&] {
            menuOpen = qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr;
            // A palette change to the view is what makes the tab ask for a rebuild.
            QCoreApplication::postEvent(view.get(), new QEvent(QEvent::PaletteChange));
            runNestedEventLoop();
            // The rows are still alive after the nested loop has run the queued work, so the
            // rebuild did not replace them while the menu was open.
            rowsKept = !rows.isNull();
            // Closing the popup ends the menu's loop, so sendEvent can return.
            if (QWidget *popup = QApplication::activePopupWidget()) {
                popup->close();
            }
        },
        Qt::QueuedConnection);
    QContextMenuEvent open(QContextMenuEvent::Mouse, rows->rowRect(0).center(),
                           rows->mapToGlobal(rows->rowRect(0).center()));
    QCoreApplication::sendEvent(rows, &open); // returns once the menu has closed
    EXPECT_TRUE(menuOpen);
    EXPECT_TRUE(rowsKept);
    // The rebuild is still owed once the menu has closed.
    EXPECT_TRUE(view->rebuildPending());

    // The rebuild follows the menu.
    settle(*view);
    EXPECT_TRUE(rows.isNull());
    // New rows replace the old ones.
    EXPECT_NE(view->providerSection(QStringLiteral("p"))->findChild<PathRowsView *>(), nullptr);
}

TEST_F(ProvidersTabViewTest, AFolderChosenWhileTheTabRebuildsIsStillAdded)
{
    writeProviders({provider(QStringLiteral("p"), {{ToolCategory::skill, {home(QStringLiteral("s"))}}}),
                    provider(QStringLiteral("e"), {}, true, QStringLiteral("Empty One"))});
    auto view = shownView();
    auto section = [&](const char *id) { return view->providerSection(QString::fromLatin1(id)); };
    // Each entry is one way of reaching the folder panel: through a category's add button, the
    // category popup, or the empty state's Browse.
    const struct {
        const char *how;
        const char *provider;
        ToolCategory category;
        std::function<void()> choose;
    } rows[] = {
        {"a category's add button", "p", ToolCategory::skill,
         [&] { section("p")->findChild<CategoryPathSection *>()->addButton()->click(); }},
        {"a category of Add category paths", "p", ToolCategory::agent,
         [&] { section("p")->findChild<AddCategoryAffordance *>()->selectCategory(ToolCategory::agent); }},
        {"the empty state's Browse", "e", ToolCategory::skill,
         [&] { section("e")->findChild<ProviderEmptyStateView *>()->browseButton()->click(); }},
    };
    for (const auto &row : rows) {
        // A distinct folder for each way, so a path stored by an earlier pass cannot satisfy a
        // later check.
        const QString folder = home(QStringLiteral("chosen/") + QString::fromLatin1(row.how));
        m_nextFolder = folder;
        // While the panel is open, the palette changes and the tab gets to rebuild.
        QPointer<ProviderSectionView> chosenIn = section(row.provider);
        bool sectionKept = false;
        // Runs from inside the fixture's panel callback, before the panel returns m_nextFolder.
        m_whilePanelOpen = [&] {
            QCoreApplication::postEvent(view.get(), new QEvent(QEvent::PaletteChange));
            runNestedEventLoop();
            sectionKept = !chosenIn.isNull();
        };
        row.choose();
        // Cleared so that later panels in this loop do not post another palette change.
        m_whilePanelOpen = {};
        EXPECT_TRUE(sectionKept) << row.how;
        settle(*view);
        EXPECT_TRUE(chosenIn.isNull()) << row.how; // rebuilt once the panel had answered
        QStringList stored;
        // The stored path list is looked up by provider id, since the list holds both providers.
        for (const ProviderConfig &config : storedProviders()) {
            if (config.id == QLatin1String(row.provider)) {
                stored = config.paths(row.category);
            }
        }
        EXPECT_TRUE(stored.contains(folder)) << row.how;
        // The model holds the folder as well as the stored file.
        EXPECT_TRUE(view->model().provider(QString::fromLatin1(row.provider))->paths(row.category).contains(folder))
            << row.how;
    }
}

TEST_F(ProvidersTabViewTest, FoldersDeletedWhileTheWindowIsAwayAreMarkedOnItsReturn)
{
    // Every folder there when the tab is shown: nothing to remove.
    const QString kept = home(QStringLiteral("kept"));
    writeProviders({provider(QStringLiteral("p"), {{ToolCategory::skill, {kept}}})});
    // Every default provider's folders are created, so the only path that can go missing is kept.
    for (const ProviderConfig &config : ProviderConfigStore::defaultConfigs(m_home.home())) {
        for (const QStringList &paths : config.categoryPaths) {
            for (const QString &path : paths) {
                ASSERT_TRUE(QDir().mkpath(path));
            }
        }
    }
    ASSERT_TRUE(QDir().mkpath(kept));
    auto view = shownView();
    QToolButton *removeInvalid = view->toolbarButton(ProvidersTabView::ToolbarAction::removeInvalidPaths);
    view->activateWindow();
    ASSERT_TRUE(runEventsUntil([&] { return view->isActiveWindow(); }));
    // Nothing is missing yet, so the action is disabled.
    EXPECT_FALSE(removeInvalid->isEnabled());

    // Another window in front while the folder is deleted; then back.
    QWidget elsewhere;
    elsewhere.resize(200, 100);
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(runEventsUntil([&] { return elsewhere.isActiveWindow(); }));
    // Deleted while the view is not the active window.
    ASSERT_TRUE(QDir(kept).removeRecursively());
    view->activateWindow();
    ASSERT_TRUE(runEventsUntil([&] { return view->isActiveWindow(); }));
    // Reactivating the window makes the tab check its folders again. The label and the toolbar
    // action appear together once that check has run.
    ASSERT_TRUE(runEventsUntil([&] {
        const ProviderSectionView *section = view->providerSection(QStringLiteral("p"));
        return section && section->invalidLabel() && removeInvalid->isEnabled();
    }));
    EXPECT_EQ(view->providerSection(QStringLiteral("p"))->invalidLabel()->text(), QStringLiteral("1 Invalid Paths"));

    removeInvalid->click();
    settle(*view);
    // Removing the invalid path empties the skill list.
    EXPECT_TRUE(storedProviders().first().paths(ToolCategory::skill).isEmpty());
    EXPECT_FALSE(removeInvalid->isEnabled());
}

TEST_F(ProvidersTabViewTest, RemovalAndResetQuestionsFitTheirTitleAndMessageOnOneLineEach)
{
    // A long provider name tests the width of the removal question.
    writeProviders({provider(QStringLiteral("mine"), {}, true, QStringLiteral("My Company Toolkit"))});
    auto view = shownView();
    const std::function<void()> asks[] = {
        [&] { view->providerSection(QStringLiteral("mine"))->removeButton()->click(); },
        [&] { view->toolbarButton(ProvidersTabView::ToolbarAction::resetToDefaults)->click(); }};
    for (const qreal points : {10.0, 12.0}) {
        // The scope sets the application font for this pass and restores it when the pass ends.
        AppFontScope font(points);
        for (const auto &ask : asks) {
            ask();
            QMessageBox *box = view->confirmation();
            ASSERT_NE(box, nullptr);
            SCOPED_TRACE(box->text().toStdString() + " at " + std::to_string(int(points)) + " pt");
            ASSERT_TRUE(runEventsUntil([&] { return box->isVisible(); }));
            expectFitsItsTitleAndText(*box);
            // Escape closes each question before the next one is asked.
            QTest::keyClick(box, Qt::Key_Escape);
            ASSERT_TRUE(runEventsUntil([&] { return view->confirmation() == nullptr; }));
        }
    }
}

TEST_F(ProvidersTabViewTest, NamesAndPathsShowAsTheyStandInHeadersTooltipsChipsAndTheRemovalQuestion)
{
    // Each provider named after one of the names, its folder holding the name where a folder can.
    const QStringList names = markupNames();
    QList<ProviderConfig> providers;
    QStringList folders;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString id = QStringLiteral("p%1").arg(i);
        // A name containing a slash cannot be one folder name, so the id is used for its folder
        // instead.
        folders.append(home(names.at(i).contains(QLatin1Char('/')) ? id : names.at(i)) + QStringLiteral("/skills"));
        providers.append(provider(id, {{ToolCategory::skill, {folders.last()}}}, true, names.at(i)));
        // Each endpoint is also named after the name, has an empty key, and uses E followed by the
        // index, which is the object name it is looked up by below.
        settings().addModelProvider(
            {QStringLiteral("E%1").arg(i), names.at(i), id, QStringLiteral("http://r/v1/models"), QString()});
    }
    // An empty provider whose hidden folder holds the name suggests its folders as chips.
    for (const QString &folder : markupFolderNames()) {
        // Each folder name gets a hidden folder containing skills. The provider with the same id
        // has an empty skill list, so it offers exactly one chip.
        ASSERT_TRUE(QDir().mkpath(home(QStringLiteral(".") + folder + QStringLiteral("/skills"))));
        providers.append(provider(folder, {{ToolCategory::skill, {}}}));
    }
    writeProviders(providers);
    auto view = shownView();

    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString &name = names.at(i);
        SCOPED_TRACE(name.toStdString());
        const QString id = QStringLiteral("p%1").arg(i);
        const auto *section = view->providerSection(id)->findChild<SettingsSection *>();
        ASSERT_NE(section, nullptr);
        // Read through shownText, so the header must show the name exactly as written.
        EXPECT_EQ(shownText(*section->header()), name);
        const auto *rows = view->providerSection(id)->findChild<PathRowsView *>();
        ASSERT_NE(rows, nullptr);
        // The tooltip of the first row is read where a hover at its centre would show it.
        EXPECT_EQ(shownToolTipAt(const_cast<PathRowsView *>(rows), rows->rowRect(0).center()), folders.at(i));

        const QWidget *endpoint = view->modelProvidersArea()->findChild<QWidget *>(QStringLiteral("E%1").arg(i));
        ASSERT_NE(endpoint, nullptr);
        EXPECT_EQ(shownToolTip(endpoint->findChild<QToolButton *>(QStringLiteral("edit"))->toolTip()),
                  QStringLiteral("Edit ") + name);
        EXPECT_EQ(shownToolTip(endpoint->findChild<QToolButton *>(QStringLiteral("delete"))->toolTip()),
                  QStringLiteral("Delete ") + name);

        // The question is opened and closed for each name. The provider is never removed.
        view->providerSection(id)->removeButton()->click();
        QMessageBox *box = view->confirmation();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(shownInformativeText(*box), QStringLiteral("Are you sure you want to remove '") + name +
                                                  QStringLiteral("'? This action cannot be undone."));
        QTest::keyClick(box, Qt::Key_Escape);
        ASSERT_TRUE(runEventsUntil([&] { return view->confirmation() == nullptr; }));
    }

    for (const QString &folder : markupFolderNames()) {
        SCOPED_TRACE(folder.toStdString());
        const auto *emptyState = view->providerSection(folder)->findChild<ProviderEmptyStateView *>();
        ASSERT_NE(emptyState, nullptr);
        ASSERT_EQ(emptyState->chips().size(), 1);
        const QPushButton *chip = emptyState->chips().first();
        EXPECT_EQ(shownButtonText(*chip), QStringLiteral("Skill: ~/.") + folder + QStringLiteral("/skills"));
        // A name must not make the chip grab a keyboard shortcut.
        EXPECT_TRUE(chip->shortcut().isEmpty());
        // The chip's tooltip gives the absolute folder, while its text uses ~.
        EXPECT_EQ(shownToolTip(chip->toolTip()), home(QStringLiteral(".") + folder + QStringLiteral("/skills")));
    }
}

} // namespace
} // namespace mivolk::test

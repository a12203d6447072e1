/*
 * Drives each library view with real key presses, clicks, scrolling and accessibility calls, and
 * checks what the views show and which callbacks they run. Views come from the factory functions
 * with lambdas that record confirms, cancels and row actions, so tests can assert counts and
 * order. Helpers read back the picker's row texts (rowNames), measure the keyboard ring in grabbed
 * pixels (ringShare), check that every visible widget and label fits (expectAllShown) and find a
 * row's name tooltip. Layout tests repeat at 10 and 12 pt, and the list row test steps through
 * several fonts and widths.
 */
#include "app_font_scope.h"
#include "library_views_fixture.h"
#include "shown_text.h"
#include "support/screenshots.h"
#include "ui/components/elided_label.h"
#include "ui/library/copy_confirmation_view.h"
#include "ui/library/global_library_browser.h"
#include "ui/library/global_library_list_view.h"
#include "ui/library/library_sheet.h"
#include "ui/library/library_source_picker_view.h"
#include "ui/library/multi_project_picker_view.h"
#include "ui/library/project_copy_picker_view.h"
#include "ui/library/source_removal_view.h"
#include "ui/pickers/antigravity_target_path_toggle.h"
#include "ui/pickers/terminal_tree.h"
#include "ui/preferences/projects/projects_tab_style.h"
#include "ui/style/window_style.h"

#include <QtCore/QDir>
#include <QtCore/QtMath>
#include <QtGui/QAccessible>
#include <QtGui/QClipboard>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyleOption>

#include <optional>

namespace mivolk::test {
namespace {

using Kind = LibraryManagementSourceKind;

QStringList rowNames(const MultiProjectPickerView &view)
{
    // Each row reads as marker, tick and name, plus the unavailable text after a space when there
    // is one; for example "[ ]" and "GONE" with " < UNAVAILABLE >" give "[ ]GONE < UNAVAILABLE >".
    QStringList names;
    for (const TerminalTreeRow *row : view.tree()->rows()) {
        names.append(row->markerText().trimmed() + row->selectionMarkerText() + row->nameText() +
                     (row->unavailableText().isEmpty() ? QString() : QStringLiteral(" ") + row->unavailableText()));
    }
    return names;
}

// Three rows as the library lists them: a global entry, a shared one whose global copy has gone, a combined one.
QList<LibraryManagementItem> threeRows()
{
    // Project sources sit in "web", and global ones get an empty project; every source is a
    // "claude" skill.
    const auto source = [](Kind kind, bool available, const QString &name) {
        return librarySource(kind, kind == Kind::project ? "web" : QString(), available, "claude", ToolCategory::skill,
                             name);
    };
    // The second entry's global copy is unavailable while its web copy is available. The
    // accessibility test shows the buttons that follow from this: Move, Copy and Remove, and
    // Manage.
    return {libraryItem({source(Kind::globalIntake, true, "alpha")}),
            libraryItem({source(Kind::globalIntake, false, "beta"), source(Kind::project, true, "beta")}),
            libraryItem({source(Kind::globalIntake, true, "gamma"), source(Kind::project, true, "gamma")})};
}

// Every row action, each recording its button's title and the entry's name: "Move alpha".
GlobalLibraryListActions recordingActions(QStringList &pressed)
{
    // A factory is used so each action captures its own title. `pressed` is captured by reference
    // and must outlive the view.
    const auto record = [&pressed](const QString &title) {
        return [&pressed, title](const LibraryManagementItem &item) {
            pressed.append(title + " " + item.matchKey.normalizedName);
        };
    };
    return {record("Move"), record("Copy"), record("Manage"), record("Remove")};
}

// How much of the band just outside a row's button wears the given colour (by default the accent): the keyboard's
// ring.
double ringShare(const GlobalLibrarySettingsListView &view, int row, LibraryEntryAction action,
                 const std::optional<QColor> &ringColor = std::nullopt)
{
    // Reads the viewport as drawn. actionRect is in logical pixels, so each point is scaled by the
    // image's device pixel ratio before sampling.
    const QImage image = view.list()->viewport()->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const QRect button = view.actionRect(row, action);
    const QColor accent = ringColor.value_or(view.palette().color(QPalette::Highlight));
    int band = 0;
    int ring = 0;
    // Walks a band two pixels wide around the button and skips the button itself. For an 80×24
    // button that is 84×28 − 80×24 = 432 pixels.
    for (int y = button.top() - 2; y <= button.bottom() + 2; ++y) {
        for (int x = button.left() - 2; x <= button.right() + 2; ++x) {
            if (button.contains(x, y)) {
                continue;
            }
            ++band;
            const QColor pixel = image.pixelColor(QPoint(int(x * ratio), int(y * ratio)));
            // Sum of the channel differences; for example a pixel 30 off in each channel sums to
            // 90 and is not counted as ring.
            const int distance = std::abs(pixel.red() - accent.red()) + std::abs(pixel.green() - accent.green()) +
                                 std::abs(pixel.blue() - accent.blue());
            ring += distance < 90 ? 1 : 0;
        }
    }
    // An empty rect makes an empty band, which gives 0 rather than a division by zero.
    return band == 0 ? 0.0 : double(ring) / band;
}

TEST_F(LibraryViewsTest, TheMovePickerTicksWithTheKeyboardAndAnswersInRegistryOrder)
{
    // Projects are added as zeta, alpha, gone, which is not alphabetical, so the answer's order
    // shows it follows the registry.
    globalSkill("review");
    const Project zeta = addProject("zeta");
    const Project alpha = addProject("alpha");
    const Project gone = addProject("gone");
    // With its root deleted, gone is listed but marked unavailable.
    QDir(gone.rootPath).removeRecursively();
    QList<QList<Project>> confirmed;
    int cancels = 0;
    std::unique_ptr<MultiProjectPickerView> view(makeLibraryMoveTargetPicker(
        named(library(), "review"), services, [&](const QList<Project> &targets) { confirmed.append(targets); },
        [&] { ++cancels; }));
    showActive(*view);
    // The picker's fixed size.
    EXPECT_EQ(view->size(), QSize(500, 500));
    // Only antigravity components get the target-path toggle; this one is a claude skill.
    EXPECT_EQ(view->accessory(), nullptr) << "no target-path toggle for a claude component";
    EXPECT_EQ(rowNames(*view), (QStringList{"[ ]ZETA", "[ ]ALPHA", "[ ]GONE < UNAVAILABLE >"}));
    EXPECT_FALSE(view->confirmButton()->isEnabled());
    EXPECT_EQ(view->confirmButton()->text(), "Move");
    // Sent to the focused window; with nothing ticked, Return must not confirm.
    key(Qt::Key_Return);
    EXPECT_TRUE(confirmed.isEmpty()) << "Return does nothing while nothing is ticked";

    // Into the list (Tab from the search field), then Space ticks, Down moves on.
    view->tree()->rows().at(0)->setFocus();
    key(Qt::Key_Space);
    key(Qt::Key_Down);
    key(Qt::Key_Space);
    key(Qt::Key_Down);
    // The third Space falls on gone; the count stays at 2.
    key(Qt::Key_Space); // the missing project cannot be ticked
    EXPECT_EQ(view->confirmButton()->text(), "Move to 2 Projects");
    ASSERT_TRUE(view->confirmButton()->isEnabled());
    key(Qt::Key_Return);
    ASSERT_EQ(confirmed.size(), 1);
    QStringList names;
    for (const Project &p : confirmed.first()) {
        names.append(p.displayName);
    }
    // Zeta before alpha: confirmation keeps registry order, not the order of display names.
    EXPECT_EQ(names, (QStringList{"zeta", "alpha"}));
    // Both Escape and the Cancel button run the cancel callback; closing is left to whoever
    // presented the view.
    key(Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    view->cancelButton()->click();
    EXPECT_EQ(cancels, 2);
    EXPECT_TRUE(view->isVisible()) << "the picker never closes itself";
}

TEST_F(LibraryViewsTest, ALongMovePickerBuildsItsRowsAsItIsScrolledAndTicksThemAllUnbuilt)
{
    globalSkill("review");
    // Two full batches plus five, so a third, partial batch exists.
    constexpr int kProjects = TerminalTree::kRowsPerBatch * 2 + 5;
    for (int i = 0; i < kProjects; ++i) {
        // Zero-padded to three digits: p000, p001, and so on. Rows show them in capitals, so the
        // last reads P and the padded index.
        addProject(QStringLiteral("p%1").arg(i, 3, 10, QLatin1Char('0')));
    }
    QList<Project> confirmed;
    std::unique_ptr<MultiProjectPickerView> view(makeLibraryMoveTargetPicker(
        named(library(), "review"), services, [&](const QList<Project> &targets) { confirmed = targets; }, [] {}));
    showActive(*view);
    TerminalTree *tree = view->tree();
    // Only the first batch of rows is built when the picker opens.
    ASSERT_EQ(tree->rows().size(), TerminalTree::kRowsPerBatch) << "one batch at first";

    // "[ SELECT_ALL ]" ticks the rows not built yet too.
    tree->selectAllButton()->click();
    // The confirm count covers every project, not only the built rows.
    EXPECT_EQ(view->confirmButton()->text(), QStringLiteral("Move to %1 Projects").arg(kProjects));

    // Down from the last row built reaches the next one.
    tree->rows().last()->setFocus();
    // Down on the last built row builds the next batch and moves focus to its first row.
    key(Qt::Key_Down);
    ASSERT_EQ(tree->rows().size(), TerminalTree::kRowsPerBatch * 2);
    EXPECT_EQ(QApplication::focusWidget(), tree->rows().at(TerminalTree::kRowsPerBatch));

    // Scrolled to the end, every row is there and shows its tick.
    auto *bar = static_cast<QScrollArea *>(tree->listBox())->verticalScrollBar();
    // The scroll bar is pushed to the end on each poll, because every new batch raises its
    // maximum.
    ASSERT_TRUE(runEventsUntil([&] {
        bar->setValue(bar->maximum());
        return tree->rows().size() == kProjects;
    }));
    EXPECT_EQ(tree->rows().last()->nameText(), QStringLiteral("P%1").arg(kProjects - 1, 3, 10, QLatin1Char('0')));
    // Rows built after Select All show the same tick as the first row, and that tick is not the
    // empty box.
    EXPECT_EQ(tree->rows().last()->selectionMarkerText(), tree->rows().first()->selectionMarkerText());
    EXPECT_NE(tree->rows().last()->selectionMarkerText(), QStringLiteral("[ ]"));
    key(Qt::Key_Return);
    // All ticks reach the callback, including rows that were ticked before they were built.
    EXPECT_EQ(confirmed.size(), kProjects);
}

TEST_F(LibraryViewsTest, AnAntigravityPickerCarriesTheTargetPathToggleWhichStoresTheSetting)
{
    // The "antigravity" provider is what gives this picker the toggle.
    globalSkill("pdf", "antigravity");
    addProject("alpha");
    std::unique_ptr<MultiProjectPickerView> view(
        makeLibraryCopyTargetPicker(named(library(), "pdf"), services, {}, {}));
    auto *toggle = qobject_cast<AntigravityTargetPathToggle *>(view->accessory());
    ASSERT_NE(toggle, nullptr);
    ASSERT_EQ(toggle->segments().size(), 2);
    EXPECT_TRUE(toggle->segments().at(0)->isChecked()) << ".gemini, the default";
    // A click writes the chosen root name to the settings at once, and the segments follow.
    toggle->segments().at(1)->click();
    EXPECT_EQ(settings.settings().antigravityRootName, ".agents");
    EXPECT_TRUE(toggle->segments().at(1)->isChecked());
    EXPECT_FALSE(toggle->segments().at(0)->isChecked());
    // A change made directly in settings reaches the toggle; "custom" matches neither segment, so
    // neither is checked.
    settings.updateAntigravityRootName("custom");
    EXPECT_FALSE(toggle->segments().at(0)->isChecked() || toggle->segments().at(1)->isChecked())
        << "a value that is neither shows no segment chosen";
}

TEST_F(LibraryViewsTest, TheSourcePickerContinuesWithTheMarkedSource)
{
    const auto global = librarySource(Kind::globalIntake);
    const auto alpha = librarySource(Kind::project, "alpha");
    // The false marks this source unavailable; its row is disabled below.
    const auto missing = librarySource(Kind::project, "beta", false);
    QList<std::pair<LibraryManagementSource, LibrarySourceAction>> chosen;
    int cancels = 0;
    std::unique_ptr<LibrarySourcePickerView> view(makeLibrarySourcePicker(
        libraryItem({global, alpha, missing}), services,
        [&](const LibraryManagementSource &source, LibrarySourceAction action) {
            chosen.append({source, action});
        },
        [&] { ++cancels; }));
    showActive(*view);
    ASSERT_EQ(view->rows().size(), 3);
    EXPECT_FALSE(view->rows().at(2)->isEnabled()) << "a missing source cannot be marked";
    EXPECT_FALSE(view->continueButton()->isEnabled()) << "nothing is marked at first";
    key(Qt::Key_Return);
    EXPECT_TRUE(chosen.isEmpty());

    // The keyboard starts on the first row.
    ASSERT_EQ(QApplication::focusWidget(), view->rows().at(0)) << "the first row has the keyboard";
    key(Qt::Key_Down); // from the first row to the second
    ASSERT_EQ(QApplication::focusWidget(), view->rows().at(1));
    key(Qt::Key_Space);
    EXPECT_TRUE(view->rows().at(1)->isChecked());
    // A click marks the first row and clears the mark on the second.
    view->rows().at(0)->click();
    EXPECT_TRUE(view->rows().at(0)->isChecked());
    EXPECT_FALSE(view->rows().at(1)->isChecked()) << "one mark at a time";
    key(Qt::Key_Return);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0].first, global);
    // This factory answers with moveToProject together with the chosen source.
    EXPECT_EQ(chosen[0].second, LibrarySourceAction::moveToProject);
    key(Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
}

TEST_F(LibraryViewsTest, TheRemovalConfirmationRemovesOnlyAnAvailableProjectCopy)
{
    const auto alpha = librarySource(Kind::project, "alpha");
    const auto beta = librarySource(Kind::project, "beta");
    QList<LibraryManagementSource> removed;
    int cancels = 0;
    // Two available project copies, so one remains after the removal.
    std::unique_ptr<SourceRemovalView> view(makeSourceRemovalView(
        libraryItem({alpha, beta}), [&](const LibraryManagementSource &s) { removed.append(s); }, [&] { ++cancels; }));
    showActive(*view);
    EXPECT_EQ(view->warningText(),
              "This action will move the component to Trash. Other Project copies remain available.");
    EXPECT_TRUE(view->showsTrashBlock());
    // The width is fixed at 380 and the height has a 340 minimum.
    EXPECT_EQ(view->width(), 380);
    EXPECT_GE(view->height(), 340);
    key(Qt::Key_Return);
    ASSERT_EQ(removed.size(), 1);
    // Return removes the first available project source, alpha.
    EXPECT_EQ(removed[0], alpha) << "the first available project source";

    // A global source plus an unavailable project copy: there is nothing in a project that can be
    // removed.
    std::unique_ptr<SourceRemovalView> none(makeSourceRemovalView(
        libraryItem({librarySource(Kind::globalIntake), librarySource(Kind::project, "alpha", false)}),
        [&](const LibraryManagementSource &s) { removed.append(s); }, [&] { ++cancels; }));
    showActive(*none);
    EXPECT_FALSE(none->removeButton()->isEnabled());
    EXPECT_FALSE(none->showsTrashBlock());
    // Return on a disabled Remove does nothing; the count stays at 1.
    key(Qt::Key_Return);
    EXPECT_EQ(removed.size(), 1);
    key(Qt::Key_Escape);
    // Only this second view has been cancelled, so the count is 1.
    EXPECT_EQ(cancels, 1);
}

// Where a widget lies in one of its ancestors.
QRect rectIn(const QWidget *widget, const QWidget *ancestor)
{
    // The widget's top-left mapped into the ancestor's coordinates, with the widget's own size.
    return {widget->mapTo(ancestor, QPoint(0, 0)), widget->size()};
}

// Every widget a person sees lies inside the view, and every label has room for all of its text: a line as wide as
// the text, or a wrapped text as high as its lines.
void expectAllShown(const QWidget &view)
{
    // findChildren searches the whole subtree. Widgets hidden within the view are skipped, so
    // collapsed parts do not fail the check.
    for (const QWidget *child : view.findChildren<QWidget *>()) {
        if (!child->isVisibleTo(&view)) {
            continue;
        }
        EXPECT_TRUE(view.rect().contains(rectIn(child, &view)))
            << child->metaObject()->className() << " " << child->objectName().toStdString() << " at "
            << rectIn(child, &view).x() << "," << rectIn(child, &view).y() << " " << child->width() << "x"
            << child->height();
        const auto *label = qobject_cast<const QLabel *>(child);
        if (label == nullptr || label->text().isEmpty()) {
            continue;
        }
        // A wrapped label must be at least as tall as heightForWidth at its width. A single-line
        // label must be at least as wide as its text's advance, rounded up: an advance of 120.3
        // needs 121 px.
        if (label->wordWrap()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        } else {
            EXPECT_GE(label->contentsRect().width(),
                      qCeil(QFontMetricsF(label->font()).horizontalAdvance(label->text())))
                << label->text().toStdString();
        }
    }
}

// A path of 200 characters with no place to break but its underscores, which are none.
QString underscorePath()
{
    // After the prefix, only 25-character pieces are added, with no spaces and no slashes.
    QString path = QStringLiteral("/code/alpha/.claude/skills/");
    while (path.size() < 200) {
        path += QStringLiteral("very_long_component_name_");
    }
    // Cut to exactly 200 characters, so the last piece may end mid-word.
    path.truncate(200);
    return path;
}

TEST_F(LibraryViewsTest, TheRemovalSheetKeepsALongPathAndItsWholeWarningInsideItsWidthAtEitherFontSize)
{
    const QString path = underscorePath();
    for (const qreal points : {10.0, 12.0}) {
        SCOPED_TRACE(points);
        // Each pass uses its own font size, so the layout checks run at 10 and at 12 pt.
        const AppFontScope font(points);
        auto source = librarySource(Kind::project, "alpha");
        source.sourcePath = path;
        // The last copy: the red box and its note.
        std::unique_ptr<SourceRemovalView> view(makeSourceRemovalView(
            libraryItem({source}), [](const LibraryManagementSource &) {}, [] {}));
        showActive(*view);
        EXPECT_EQ(view->width(), 380);
        expectAllShown(*view);

        // Among them the warning box's text and its note, all their lines.
        for (const QLabel *wrapped : {view->warningLabel(), view->findChild<QLabel *>("finalCopyNote")}) {
            ASSERT_NE(wrapped, nullptr);
            EXPECT_TRUE(wrapped->wordWrap() && wrapped->isVisible()) << wrapped->text().toStdString();
        }

        // Wrapped at any character, cut at the end of the third line; the whole path as tooltip and to copy.
        ElidedLabel *shown = view->pathLabel();
        ASSERT_NE(shown, nullptr);
        // The lines as laid out at the label's own width.
        const QStringList lines = shown->visibleLines(shown->width());
        EXPECT_EQ(lines.size(), 3);
        EXPECT_GE(shown->height(), shown->heightForWidth(shown->width()));
        QString joined = lines.join(QString());
        // A 200-character path does not fit in three lines at 380 px, so the third line must end
        // in the ellipsis U+2026.
        ASSERT_TRUE(joined.endsWith(QChar(0x2026))) << "the path needs more than three lines";
        // With the ellipsis removed, what is shown must be a prefix of the real path, and more
        // than 100 of its characters.
        joined.chop(1);
        EXPECT_TRUE(path.startsWith(joined)) << joined.toStdString();
        EXPECT_GT(joined.size(), 100) << "three lines nearly full";
        EXPECT_EQ(shown->toolTip(), path);
        shown->setFocus();
        // Ctrl+A selects and Ctrl+C copies the whole path, not only what is shown.
        key(Qt::Key_A, Qt::ControlModifier);
        key(Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), path);
        // A drag from the first character across the ellipsis takes in what the ellipsis stands for.
        const auto mouse = [&](QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons) {
            // Events are sent straight to the label, with the global position worked out from the
            // local one.
            QMouseEvent event(type, at, shown->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(shown, &event);
        };
        // Pressing at the top-left and dragging to the middle selects part of what is shown, which
        // is a strict prefix of the path.
        mouse(QEvent::MouseButtonPress, QPoint(0, 2), Qt::LeftButton);
        mouse(QEvent::MouseMove, QPoint(shown->width() / 2, shown->height() / 2), Qt::LeftButton);
        EXPECT_TRUE(path.startsWith(shown->selectedText()));
        EXPECT_LT(shown->selectedText().size(), path.size());
        // Releasing at the bottom-right corner, past the ellipsis, selects the whole path,
        // including the hidden part.
        mouse(QEvent::MouseMove, QPoint(shown->width() - 1, shown->height() - 1), Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, QPoint(shown->width() - 1, shown->height() - 1), Qt::NoButton);
        EXPECT_EQ(shown->selectedText(), path);

        // The category tile: 28 by 28, the category's colour at 15 % behind its symbol.
        SymbolLabel *tile = view->categoryTile();
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->size(), QSize(28, 28));
        EXPECT_EQ(tile->symbol(), QStringLiteral("sparkles"));
        const QImage pixels = view->grab(rectIn(tile, view.get())).toImage();
        const qreal scale = pixels.devicePixelRatio();
        // A point near the tile's left edge at mid height, scaled by the device pixel ratio.
        const QColor edge = pixels.pixelColor(int(3 * scale), int(14 * scale));
        const QColor window = view->palette().color(QPalette::Window);
        const QColor purple = SymbolLabel::color(QStringLiteral("purple"), view->palette());
        // 15% tint over 85% window colour: a red of 200 over 240 gives 30 + 204 = 234, with 3
        // units of tolerance.
        const auto blend = [](int tint, int under) { return tint * 0.15 + under * 0.85; };
        EXPECT_NEAR(edge.red(), blend(purple.red(), window.red()), 3);
        EXPECT_NEAR(edge.green(), blend(purple.green(), window.green()), 3);
        EXPECT_NEAR(edge.blue(), blend(purple.blue(), window.blue()), 3);
    }
}

TEST_F(LibraryViewsTest, TheProjectCopyPickerScansOnlyTheRowsInViewAndAnswersItsTicks)
{
    QList<Project> projects;
    for (int i = 0; i < 30; ++i) {
        projects.append(addProject(QStringLiteral("project-%1").arg(i, 2, 10, QLatin1Char('0'))));
    }
    // Only the first project holds "review", so it scans as installed and the others as missing.
    writeProjectSkill(projects.first(), "review");
    GlobalLibraryItem record;
    record.id = QUuid::createUuid();
    record.providerId = "claude";
    record.displayName = "review";
    QList<std::pair<QSet<QUuid>, bool>> confirmed;
    int cancels = 0;
    std::unique_ptr<ProjectCopyPickerView> view(makeProjectCopyPicker(
        record, services,
        [&](const QSet<QUuid> &ids, bool overwrite) {
            confirmed.append({ids, overwrite});
        },
        [&] { ++cancels; }));
    showActive(*view);
    // Waits for the first row's scan and for the queue to drain before checking the rest.
    ASSERT_TRUE(runEventsUntil([&] {
        return view->model().installStatus(projects.first().id) == InstallStatus::installed &&
               view->model().pendingScans() == 0;
    }));
    EXPECT_EQ(view->model().installStatus(projects.at(1).id), InstallStatus::missing);
    // The last project is off screen, so it stays notChecked until it is scrolled into view.
    EXPECT_EQ(view->model().installStatus(projects.last().id), InstallStatus::notChecked)
        << "a row never shown is never scanned";
    // A claude record gets no target-path box.
    EXPECT_EQ(view->targetPathBox(), nullptr);

    // Scrolling to the end brings the last rows into view, which starts their scans.
    view->list()->verticalScrollBar()->setValue(view->list()->verticalScrollBar()->maximum());
    ASSERT_TRUE(
        runEventsUntil([&] { return view->model().installStatus(projects.last().id) == InstallStatus::missing; }));

    EXPECT_FALSE(view->copyButton()->isEnabled());
    view->list()->setFocus();
    // Row 29 is the last of the 30 projects.
    view->list()->setCurrentIndex(view->list()->model()->index(29, 0));
    key(Qt::Key_Space);
    EXPECT_TRUE(view->copyButton()->isEnabled());
    // Space toggles: the second press removes the tick, and the third ticks the row again.
    key(Qt::Key_Space);
    EXPECT_FALSE(view->copyButton()->isEnabled()) << "unticking the only tick";
    key(Qt::Key_Space);
    view->overwriteToggle()->setChecked(true);
    view->list()->setFocus();
    key(Qt::Key_Return);
    ASSERT_EQ(confirmed.size(), 1);
    // The answer carries exactly the ticked id and the state of the overwrite box.
    EXPECT_EQ(confirmed[0].first, QSet<QUuid>{projects.last().id});
    EXPECT_TRUE(confirmed[0].second);
    key(Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
}

TEST_F(LibraryViewsTest, TheOverwriteBoxStandsOutOnADarkKdeScheme)
{
    // The box's strongest pixel against the footer behind it: a square a person can find, ticked or not.
    const auto boxContrast = [](QCheckBox &box) {
        // Uses the style's indicator rect, so only the square itself is sampled and not the label.
        QStyleOptionButton option;
        option.initFrom(&box);
        const QRect indicator = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
        const QImage image = box.grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        // The checkbox's last column at mid height stands in for the footer colour behind it.
        const QColor behind = image.pixelColor(image.width() - 1, image.height() / 2);
        // A contrast ratio is never below 1:1, so 1.0 is the starting floor.
        qreal best = 1.0;
        for (int y = qRound(indicator.top() * ratio); y <= qRound(indicator.bottom() * ratio); ++y) {
            for (int x = qRound(indicator.left() * ratio); x <= qRound(indicator.right() * ratio); ++x) {
                best = std::max(best, WindowStyle::contrastRatio(image.pixelColor(x, y), behind));
            }
        }
        return best;
    };
    GlobalLibraryItem record;
    record.id = QUuid::createUuid();
    record.providerId = "claude";
    record.displayName = "review";
    addProject("marketing-site");
    std::unique_ptr<ProjectCopyPickerView> view(makeProjectCopyPicker(
        record, services, [](const QSet<QUuid> &, bool) {}, [] {}));
    // The dark palette is applied before showing, so the box is first painted under it.
    view->setPalette(test::kdeDarkPalette());
    showActive(*view);
    QCheckBox &box = *view->overwriteToggle();
    EXPECT_GE(boxContrast(box), 3.0) << "unticked";
    box.setChecked(true);
    EXPECT_GE(boxContrast(box), 3.0) << "ticked";
}

TEST_F(LibraryViewsTest, TheCopySummaryShowsFiveRowsThenAllAndEndsOnDone)
{
    QList<ComponentOperationResult> results;
    for (int i = 0; i < 12; ++i) {
        results.append(ComponentOperationResult::makeSuccess("/s", "/d", ToolCategory::skill, QString::number(i)));
    }
    // The second result becomes an "already exists" failure, so the title reads partial success
    // and 11 of 12 succeed.
    results[1] = ComponentOperationResult::makeFailure(
        "/s", std::nullopt, ComponentOperationError::of(ComponentOperationError::Kind::destinationExists),
        ToolCategory::skill, "1");
    int done = 0;
    std::unique_ptr<CopyConfirmationView> view(makeCopyConfirmation(results, [&] { ++done; }));
    showActive(*view);
    EXPECT_EQ(view->titleLabel()->text(), "Partial Success");
    EXPECT_EQ(view->summaryLabel()->text(), "11 succeeded, 1 failed of 12");
    EXPECT_EQ(view->shownProjects(), (QStringList{"0", "1", "2", "3", "4"}));
    EXPECT_EQ(view->shownDetails().at(1), "Already exists (overwrite disabled)");
    EXPECT_TRUE(view->overflowLabel()->isVisible());
    // 12 results minus the 5 shown gives 7 more.
    EXPECT_EQ(view->overflowLabel()->text(), "+ 7 more...");
    // Opening the details shows all 12 rows and hides the overflow line; the second click goes
    // back to 5.
    view->detailsButton()->click();
    EXPECT_EQ(view->shownProjects().size(), 12);
    EXPECT_FALSE(view->overflowLabel()->isVisible());
    EXPECT_EQ(view->detailsButton()->text(), "Show Details");
    view->detailsButton()->click();
    EXPECT_EQ(view->shownProjects().size(), 5);
    // Return runs the done callback once.
    key(Qt::Key_Return);
    EXPECT_EQ(done, 1);
}

TEST_F(LibraryViewsTest, TheCopySummaryWrapsAnErrorLineAndShowsItWhole)
{
    const QString reason = QStringLiteral("The file ") + underscorePath() +
                           QStringLiteral("/SKILL.md could not be written: No space left on device");
    const QList<ComponentOperationResult> results{
        ComponentOperationResult::makeSuccess("/s", "/d", ToolCategory::skill, "payments-api"),
        ComponentOperationResult::makeFailure("/s", std::nullopt, ComponentOperationError::copyFailed(reason),
                                              ToolCategory::skill, "docs-site")};
    // Spaces are dropped before comparing, so spaces gained or lost at line breaks do not count;
    // every other character must still appear.
    const auto squeezed = [](QString text) { return text.remove(QLatin1Char(' ')); };
    for (const qreal points : {10.0, 12.0}) {
        SCOPED_TRACE(points);
        const AppFontScope font(points);
        std::unique_ptr<CopyConfirmationView> view(makeCopyConfirmation(results, [] {}));
        showActive(*view);
        expectAllShown(*view);
        ASSERT_EQ(view->detailLabels().size(), 1);
        const ElidedLabel *error = view->detailLabels().first();
        EXPECT_EQ(error->text(), QStringLiteral("Copy failed: ") + reason);
        const QStringList lines = error->visibleLines(error->width());
        // A failure message this long must wrap to more than two lines, without an ellipsis.
        EXPECT_GT(lines.size(), 2);
        EXPECT_EQ(squeezed(lines.join(QString())), squeezed(error->text())) << "every character shown, no ellipsis";
        EXPECT_GE(error->height(), error->heightForWidth(error->width()));
        // The error label must also lie inside its own row.
        EXPECT_TRUE(error->parentWidget()->rect().contains(rectIn(error, error->parentWidget()))) << "inside its row";
    }
}

TEST_F(LibraryViewsTest, TheListPagesDrawsOnlyOfferedButtonsAndRunsThem)
{
    QList<LibraryManagementItem> items;
    for (int i = 0; i < 250; ++i) {
        items.append(libraryItem({librarySource(Kind::globalIntake, {}, true, "claude", ToolCategory::skill,
                                                QStringLiteral("skill-%1").arg(i, 3, 10, QLatin1Char('0')))}));
    }
    // One project-only entry, which the global-intake filter leaves out and the shared filter
    // keeps.
    items.append(
        libraryItem({librarySource(Kind::project, "alpha", true, "claude", ToolCategory::skill, "zz-shared")}));
    GlobalLibrarySettingsListView view;
    view.resize(640, 600);
    view.setTitle("Global Library");
    QList<QString> moved;
    GlobalLibraryListActions actions;
    // Only the move action is set; copy and remove get no handler.
    actions.onMoveToProject = [&](const LibraryManagementItem &item) { moved.append(item.matchKey.normalizedName); };
    view.setActions(actions);
    view.setItems(items);
    view.setFilter({LibrarySourceKindFilter::globalIntake, {}, {}, {}});
    showActive(view);
    EXPECT_EQ(view.page(), GlobalLibrarySettingsListView::Page::list);
    // The global-intake filter counts only the 250 global entries.
    EXPECT_EQ(view.countLabel()->text(), "250 items");
    EXPECT_EQ(view.list()->model()->rowCount(), 100);
    EXPECT_EQ(view.loadNextButton()->text(), "Load next 100");
    // Pages hold 100 rows: the first click shows 200, the second adds the last 50 and hides the
    // button.
    view.loadNextButton()->click();
    view.loadNextButton()->click();
    EXPECT_EQ(view.list()->model()->rowCount(), 250);
    EXPECT_FALSE(view.loadNextButton()->isVisible());

    const QRect move = view.actionRect(0, LibraryEntryAction::move);
    ASSERT_FALSE(move.isEmpty());
    // A real click at the center of row 0's Move button.
    QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {}, move.center());
    // The action may run after the click returns, so the test waits for it.
    ASSERT_TRUE(runEventsUntil([&] { return !moved.isEmpty(); }));
    EXPECT_EQ(moved, QList<QString>{"skill-000"});

    // Without the copy and remove actions a shared entry shows neither button.
    view.setFilter({LibrarySourceKindFilter::sharedProject, {}, {}, {}});
    EXPECT_EQ(view.list()->model()->rowCount(), 1);
    // With no copy or remove handler, the shared entry draws neither button, so both rects are
    // empty.
    EXPECT_TRUE(view.actionRect(0, LibraryEntryAction::copy).isEmpty());
    EXPECT_TRUE(view.actionRect(0, LibraryEntryAction::remove).isEmpty());

    // A path too long for its line keeps its beginning and its end.
    LibraryManagementSource deep = librarySource(Kind::globalIntake);
    // A path far too long for one line; its middle is cut and replaced by the ellipsis.
    deep.sourcePath = "/home/u/" + QString(40, 'a') + "/" + QString(200, 'b') + "/.claude/skills/review";
    view.setItems({libraryItem({deep})});
    view.setFilter({});
    const QString shown = view.shownSourcePath(0, 0);
    EXPECT_TRUE(shown.startsWith("/home/u/aaa"));
    EXPECT_TRUE(shown.endsWith("skills/review"));
    EXPECT_TRUE(shown.contains(QChar(0x2026)));

    view.setFilter({{}, {}, ToolCategory::rule, {}});
    EXPECT_EQ(view.page(), GlobalLibrarySettingsListView::Page::empty);
    // The empty page hides the count and leaves only the title.
    EXPECT_FALSE(view.countLabel()->isVisible()) << "the title without a count";
    view.setFilter({});
    view.setLoading(true);
    EXPECT_EQ(view.page(), GlobalLibrarySettingsListView::Page::loading);
    // The single deep entry is still counted while the loading page shows.
    EXPECT_EQ(view.countLabel()->text(), "1 items") << "the count still shows while loading";
}

// A row's texts are measured once for each font and its height worked out again at each width from what was measured:
// at every width and font the list takes, and once its entries change, each row is as tall as in a list that never had
// another width, font or entries, and its provider and category read whole.
TEST_F(LibraryViewsTest, ListRowsKeepNoHeightFromAWidthFontOrEntriesTheyNoLongerHave)
{
    // A long project name makes the metadata wrap at narrow widths, which changes row heights.
    const QString place = "web-application-frontend-with-a-long-name";
    const auto source = [&](Kind kind, const QString &name, bool available = true) {
        return librarySource(kind, kind == Kind::project ? place : QString(), available, "claude",
                             ToolCategory::command, name);
    };
    const QList<LibraryManagementItem> first{
        libraryItem({source(Kind::globalIntake, "deploy")}),
        libraryItem({source(Kind::globalIntake, "review", false), source(Kind::project, "review")}),
        libraryItem({source(Kind::project, "release-notes")}),
    };
    const QList<LibraryManagementItem> second{
        libraryItem({source(Kind::project, "lint"), source(Kind::globalIntake, "lint")}),
        libraryItem({source(Kind::globalIntake, "zz-top", false)}),
    };
    QStringList pressed;
    GlobalLibrarySettingsListView view;
    view.setActions(recordingActions(pressed));
    view.setItems(first);
    showActive(view);
    // Builds a new list with the same font and entries. Each row's drawn height must equal the
    // height the new list works out at the current viewport width, and the shown metadata must
    // match primaryMetadata, ignoring spaces lost at wraps.
    const auto expectRowsAsFresh = [&](const QList<LibraryManagementItem> &items) {
        GlobalLibrarySettingsListView fresh;
        fresh.setFont(view.font());
        fresh.setActions(recordingActions(pressed));
        fresh.setItems(items);
        const int width = view.list()->viewport()->width();
        ASSERT_EQ(view.model().rowCount(), fresh.model().rowCount());
        for (int row = 0; row < view.model().rowCount(); ++row) {
            SCOPED_TRACE(testing::Message() << "row " << row << " at " << width << " px");
            EXPECT_EQ(view.list()->visualRect(view.model().index(row)).height(), fresh.rowHeight(row, width));
            QString metadata;
            for (const GlobalLibraryRowText &text : view.shownTexts(row)) {
                if (text.part == GlobalLibraryRowText::Part::metadata) {
                    metadata += text.text;
                }
            }
            EXPECT_EQ(metadata.remove(' '), QString(view.model().presentationAt(row).primaryMetadata).remove(' '));
        }
    };
    // The font grows, shrinks and then goes smaller again, and widths shrink and then return to
    // 900, so any height kept from an earlier width or font would show.
    for (const qreal points : {10.0, 14.0, 9.0}) {
        SCOPED_TRACE(testing::Message() << points << " pt");
        QFont font = view.font();
        font.setPointSizeF(points);
        view.setFont(font);
        for (const int width : {900, 420, 300, 240, 520, 900}) {
            view.resize(width, 700);
            // The width may be clamped to the minimum width: if the minimum were 300, a request
            // for 240 waits for 300.
            ASSERT_TRUE(runEventsUntil([&] { return view.width() == std::max(width, view.minimumWidth()); }));
            // Layout requests are flushed so the list lays out again at its new width before rows
            // are compared.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            processPendingEvents();
            expectRowsAsFresh(first);
        }
    }
    // New entries must not inherit row heights from the old ones.
    view.setItems(second);
    processPendingEvents();
    expectRowsAsFresh(second);
}

TEST_F(LibraryViewsTest, TabReachesTheListRowsWhoseButtonsTheArrowsChooseAndReturnOrSpacePresses)
{
    QStringList pressed;
    GlobalLibraryBrowser browser({}, false);
    browser.resize(640, 520);
    browser.setContent({"Global Library", threeRows(), false, {}, {"claude"}}, recordingActions(pressed));
    showActive(browser);
    GlobalLibrarySettingsListView &view = *browser.list();
    browser.filterBar()->searchField()->setFocus();
    // Up to 12 Tabs from the search field, stopping once the list has focus.
    for (int i = 0; i < 12 && QApplication::focusWidget() != view.list(); ++i) {
        key(Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), view.list()) << "Tab from the search field reaches the rows";
    EXPECT_EQ(view.list()->currentIndex().row(), 0);
    // A row gains focus on its first button, here Move; Return presses it for alpha.
    EXPECT_EQ(view.focusedAction(), LibraryEntryAction::move);
    key(Qt::Key_Return);

    // Down moves to beta and starts again at its first button, Copy.
    key(Qt::Key_Down);
    EXPECT_EQ(view.focusedAction(), LibraryEntryAction::copy) << "each row starts at its first button";
    EXPECT_GT(ringShare(view, 1, LibraryEntryAction::copy), 0.5);
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    // Beta offers two buttons, so the second Right keeps Remove chosen.
    EXPECT_EQ(view.focusedAction(), LibraryEntryAction::remove) << "the last button stays chosen";
    EXPECT_GT(ringShare(view, 1, LibraryEntryAction::remove), 0.5) << "the ring follows the keyboard";
    EXPECT_LT(ringShare(view, 1, LibraryEntryAction::copy), 0.05);
    // Space presses Remove beta. Left goes back to Copy, and Enter presses it.
    key(Qt::Key_Space);
    key(Qt::Key_Left);
    key(Qt::Key_Enter);
    key(Qt::Key_Down);
    EXPECT_EQ(view.focusedAction(), LibraryEntryAction::manage);
    key(Qt::Key_Return);
    // Actions may arrive after the key events, so the test waits for all four.
    ASSERT_TRUE(runEventsUntil([&] { return pressed.size() == 4; }));
    EXPECT_EQ(pressed, (QStringList{"Move alpha", "Remove beta", "Copy beta", "Manage gamma"}));
    EXPECT_EQ(QApplication::focusWidget(), view.list()) << "the arrows never leave the list";

    // Without focus the chosen button is kept, but the ring is not drawn.
    view.list()->clearFocus();
    processPendingEvents();
    EXPECT_EQ(view.focusedAction(), LibraryEntryAction::manage);
    EXPECT_LT(ringShare(view, 2, LibraryEntryAction::manage), 0.05) << "no ring while the list lacks the keyboard";
}

// An accent too pale to stand out from the row's card (under 3:1) would leave the keyboard's place unseen: the ring
// takes the text colour there.
TEST_F(LibraryViewsTest, AnAccentTooPaleForTheCardRingsTheChosenButtonInTheTextColour)
{
    QStringList pressed;
    GlobalLibrarySettingsListView view;
    view.resize(640, 520);
    QPalette pale = view.palette();
    pale.setColor(QPalette::Base, Qt::white);
    // A pale accent on a white card, below 3:1 contrast.
    pale.setColor(QPalette::Highlight, QColor(0xc8, 0xdc, 0xff));
    pale.setColor(QPalette::WindowText, QColor(0x20, 0x20, 0x20));
    pale.setColor(QPalette::Text, QColor(0x20, 0x20, 0x20));
    view.setPalette(pale);
    view.setActions(recordingActions(pressed));
    view.setItems(threeRows());
    showActive(view);
    view.list()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(runEventsUntil([&] { return view.list()->hasFocus(); }));
    ASSERT_EQ(view.focusedAction(), LibraryEntryAction::move);

    // Worked out against the card colour: the pale accent is replaced by a colour that reaches at
    // least 3:1 against white.
    const QColor ring = WindowStyle::focusRingColor(view.palette(), view.palette().color(QPalette::Base));
    EXPECT_NE(ring, pale.color(QPalette::Highlight));
    EXPECT_GE(WindowStyle::contrastRatio(ring, Qt::white), 3.0) << ring.name().toStdString();
    // The ring is actually drawn in that replacement colour.
    EXPECT_GT(ringShare(view, 0, LibraryEntryAction::move, ring), 0.5) << ring.name().toStdString();
    QPalette strong = pale;
    // A dark accent reaches 3:1 on white and is kept as the ring colour.
    strong.setColor(QPalette::Highlight, QColor(0x1a, 0x5f, 0xb4));
    EXPECT_EQ(WindowStyle::focusRingColor(strong, Qt::white), strong.color(QPalette::Highlight))
        << "an accent that stands out stays the ring's colour";
}

TEST_F(LibraryViewsTest, AScreenReaderFindsEachListRowWithItsStatusSourcesAndButtonsAndPressesThem)
{
    QStringList pressed;
    GlobalLibrarySettingsListView view;
    view.resize(640, 520);
    view.setActions(recordingActions(pressed));
    view.setItems(threeRows());
    showActive(view);
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view.list());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    ASSERT_EQ(list->childCount(), 3);

    struct Source {
        QString name;
        QString path;
        QString description;
    };
    struct Row {
        QString name;
        QString description;
        QStringList buttons;
        QList<Source> sources;
    };
    // U+00B7 is the middle dot that joins the provider and category parts in the spoken texts.
    const QString skill = QStringLiteral("Claude Code \u00B7 Skill");
    const QList<Row> rows = {
        {"alpha, " + skill + ", Global intake only",
         "Source status: Global intake only",
         {"Move"},
         {{skill + " \u00B7 Global", "/home/u/.claude/skills/alpha", ""}}},
        {"beta, " + skill + ", Shared project only, Source unavailable",
         "Source status: Shared project only",
         {"Copy", "Remove"},
         {{skill + " \u00B7 Global", "/home/u/.claude/skills/beta", "Source unavailable"},
          {skill + " \u00B7 web", "/code/web/.claude/skills/beta", ""}}},
        {"gamma, " + skill + ", Global intake and shared project",
         "Source status: Global intake and shared project",
         {"Manage"},
         {{skill + " \u00B7 Global", "/home/u/.claude/skills/gamma", ""},
          {skill + " \u00B7 web", "/code/web/.claude/skills/gamma", ""}}},
    };
    for (int r = 0; r < rows.size(); ++r) {
        const Row &expected = rows.at(r);
        QAccessibleInterface *row = list->child(r);
        ASSERT_NE(row, nullptr);
        SCOPED_TRACE(expected.name.toStdString());
        EXPECT_EQ(row->role(), QAccessible::ListItem);
        EXPECT_EQ(row->text(QAccessible::Name), expected.name);
        QStringList paths;
        for (const Source &source : expected.sources) {
            paths.append(source.path);
        }
        // The Linux accessibility bus carries no value that is text: the paths follow the status.
        EXPECT_EQ(row->text(QAccessible::Description), expected.description + '\n' + paths.join('\n'));
        EXPECT_EQ(row->text(QAccessible::Value), paths.join('\n'));
        EXPECT_EQ(row->parent(), list);
        EXPECT_EQ(list->indexOfChild(row), r);
        ASSERT_NE(row->actionInterface(), nullptr);
        EXPECT_EQ(row->actionInterface()->actionNames(), expected.buttons);
        // Buttons come first, then source lines: beta has 2 buttons and 2 sources, so 4 children,
        // with the source lines at indexes 2 and 3.
        ASSERT_EQ(row->childCount(), expected.buttons.size() + expected.sources.size());
        for (int b = 0; b < expected.buttons.size(); ++b) {
            QAccessibleInterface *button = row->child(b);
            EXPECT_EQ(button->role(), QAccessible::Button);
            EXPECT_EQ(button->text(QAccessible::Name), expected.buttons.at(b));
            EXPECT_EQ(button->parent(), row);
            EXPECT_EQ(row->indexOfChild(button), b);
            ASSERT_NE(button->actionInterface(), nullptr);
            EXPECT_EQ(button->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
            const QPoint center = button->rect().center();
            // A point inside a button resolves to its row from the list and to the button from the
            // row.
            EXPECT_EQ(list->childAt(center.x(), center.y()), row);
            EXPECT_EQ(row->childAt(center.x(), center.y()), button) << "where the button is drawn";
        }
        for (int s = 0; s < expected.sources.size(); ++s) {
            QAccessibleInterface *line = row->child(int(expected.buttons.size()) + s);
            EXPECT_EQ(line->role(), QAccessible::StaticText);
            EXPECT_EQ(line->text(QAccessible::Name), expected.sources.at(s).name);
            EXPECT_EQ(line->text(QAccessible::Value), expected.sources.at(s).path);
            EXPECT_EQ(line->text(QAccessible::Description), expected.sources.at(s).description);
            // The path is the line's text, which the bus carries.
            QAccessibleTextInterface *text = line->textInterface();
            ASSERT_NE(text, nullptr);
            // The text interface carries the whole path, character for character.
            EXPECT_EQ(text->characterCount(), expected.sources.at(s).path.size());
            EXPECT_EQ(text->text(0, text->characterCount()), expected.sources.at(s).path);
            EXPECT_EQ(row->indexOfChild(line), expected.buttons.size() + s);
        }
    }

    // The row runs the action named "Remove"; the button child of gamma runs Manage through a
    // press.
    list->child(1)->actionInterface()->doAction("Remove");
    list->child(2)->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(runEventsUntil([&] { return pressed.size() == 2; }));
    EXPECT_EQ(pressed, (QStringList{"Remove beta", "Manage gamma"}));

    // Where the keyboard is, as a reader asks for it.
    view.list()->setFocus();
    ASSERT_TRUE(runEventsUntil([&] { return view.list()->hasFocus(); }));
    // Down to beta, then Right to its second button.
    key(Qt::Key_Down);
    key(Qt::Key_Right);
    QAccessibleInterface *beta = list->child(1);
    EXPECT_TRUE(beta->state().focused);
    EXPECT_FALSE(beta->child(0)->state().focused);
    EXPECT_TRUE(beta->child(1)->state().focused);
    // The list reports the focused button as its focus child.
    EXPECT_EQ(list->focusChild(), beta->child(1));

    // A filter that keeps one entry leaves the others' items stale, never pointing at another entry.
    view.setFilter({{}, {}, {}, "alpha"});
    EXPECT_EQ(list->childCount(), 1);
    EXPECT_FALSE(beta->isValid());
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), rows.at(0).name);
}

// The tooltip over a row's name: the first one met going down the row from its top, above its source lines.
QString libraryRowNameToolTip(const GlobalLibrarySettingsListView &view, int row)
{
    const QRect rect = view.list()->visualRect(view.list()->model()->index(row, 0));
    // Probes at a quarter of the row's width, going down from its top until the first tooltip, and
    // stops above the first source path line.
    const int x = rect.left() + rect.width() / 4;
    for (int y = rect.top(); y < view.sourcePathRect(row, 0).top(); ++y) {
        if (const QString shown = shownToolTipAt(view.list()->viewport(), QPoint(x, y)); !shown.isEmpty()) {
            return shown;
        }
    }
    // Empty when no point in that band has a tooltip.
    return {};
}

TEST_F(LibraryViewsTest, NamesAndPathsShowAsTheyStandInTheListsAndTheRemovalSheetsTooltips)
{
    for (const QString &name : markupNames()) {
        SCOPED_TRACE(name.toStdString());
        // Each name comes from markupNames() and becomes the last part of the source path.
        const LibraryManagementSource source = librarySource(Kind::project, QStringLiteral("alpha"), true,
                                                             QStringLiteral("claude"), ToolCategory::skill, name);
        ASSERT_TRUE(source.sourcePath.endsWith(name));
        GlobalLibrarySettingsListView list;
        list.resize(640, 400);
        list.setItems({libraryItem({source})});
        list.setFilter({});
        showActive(list);
        ASSERT_EQ(list.shownNames(), QStringList{name});
        EXPECT_EQ(libraryRowNameToolTip(list, 0), name);
        // The name tooltip, the source line tooltip and the removal sheet's path tooltip all show
        // the raw text, not rendered markup.
        EXPECT_EQ(shownToolTipAt(list.list()->viewport(), list.sourcePathRect(0, 0).center()), source.sourcePath);

        std::unique_ptr<SourceRemovalView> removal(makeSourceRemovalView(
            libraryItem({source}), [](const LibraryManagementSource &) {}, [] {}));
        showActive(*removal);
        ASSERT_NE(removal->pathLabel(), nullptr);
        EXPECT_EQ(shownToolTip(removal->pathLabel()->toolTip()), source.sourcePath);
    }
}

TEST_F(LibraryViewsTest, TheFilterBarWritesOnlyThroughItsPresenter)
{
    QList<std::optional<QString>> providers;
    QList<std::optional<LibrarySourceKindFilter>> kinds;
    QStringList searches;
    GlobalLibraryFilterBar::Callbacks callbacks;
    callbacks.onSearchText = [&](const QString &text) { searches.append(text); };
    callbacks.onProvider = [&](const std::optional<QString> &provider) { providers.append(provider); };
    callbacks.onSourceKind = [&](const std::optional<LibrarySourceKindFilter> &kind) { kinds.append(kind); };
    GlobalLibraryFilterBar bar(callbacks, false);
    bar.setState({}, {"CLAUDE", "codex"}, std::nullopt, ToolCategory::agent, std::nullopt);
    showActive(bar);
    EXPECT_FALSE(bar.clearButton()->isVisible());
    bar.searchField()->setFocus();
    key(Qt::Key_Space);
    // A single space counts as a search, so the clear button appears and the text reaches the
    // callback.
    EXPECT_TRUE(bar.clearButton()->isVisible()) << "one blank is a search";
    bar.clearButton()->click();
    // Clearing sends the empty string after " ".
    EXPECT_EQ(searches, (QStringList{" ", ""}));
    // Clearing the search leaves the category pill's selection as it was.
    EXPECT_EQ(bar.categoryPill()->state(), (FilterPillState{"Agent", true})) << "menus keep their selection";

    QStringList titles;
    for (QAction *action : bar.providerPill()->menu()->actions()) {
        titles.append(action->isSeparator() ? "--" : action->text());
    }
    // Index 1 is the separator, so index 2 is the first provider. Its title is "Claude Code", but
    // the callback below receives the raw id "CLAUDE".
    EXPECT_EQ(titles, (QStringList{"All Providers", "--", "Claude Code", "codex"}));
    bar.providerPill()->menu()->actions().at(2)->trigger();
    bar.providerPill()->menu()->actions().at(0)->trigger();
    EXPECT_EQ(providers, (QList<std::optional<QString>>{QString("CLAUDE"), std::nullopt}));
    // The first entry clears the source kind (nullopt) and index 2 picks all.
    bar.sourceKindPill()->menu()->actions().at(2)->trigger(); // "All"
    bar.sourceKindPill()->menu()->actions().at(0)->trigger(); // "All Sources"
    EXPECT_EQ(kinds, (QList<std::optional<LibrarySourceKindFilter>>{LibrarySourceKindFilter::all, std::nullopt}));

    // The active pill's text: black on the accent in the light appearance, white in the dark one.
    QPalette light = bar.palette();
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::WindowText, Qt::black);
    bar.categoryPill()->setPalette(light);
    // Black on the accent in the light palette.
    EXPECT_EQ(bar.categoryPill()->textColor(), QColor(Qt::black));
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, Qt::white);
    bar.categoryPill()->setPalette(dark);
    EXPECT_EQ(bar.categoryPill()->textColor(), QColor(Qt::white));

    // Passing true builds the bar without a source-kind pill.
    GlobalLibraryFilterBar hidden({}, true);
    EXPECT_EQ(hidden.sourceKindPill(), nullptr);
}

TEST_F(LibraryViewsTest, EverySheetKeepsItsContentCentredInAWiderWindow)
{
    const Project alpha = addProject("alpha");
    addProject("beta");
    QWidget window;
    window.resize(900, 800);
    showActive(window);
    const LibraryManagementSource global = librarySource(Kind::globalIntake);
    const LibraryManagementSource copy = librarySource(Kind::project, "alpha");
    const LibraryManagementItem entry = libraryItem({global, copy});
    GlobalLibraryItem record;
    record.id = QUuid::createUuid();
    record.providerId = "claude";
    record.displayName = "review";
    const struct {
        const char *name;
        std::function<QDialog *()> present;
    } sheets[] = {
        {"move", [&] { return presentLibraryMoveTargetPicker(&window, entry, services, {}, {}); }},
        {"copy", [&] { return presentLibraryCopyTargetPicker(&window, entry, services, {}, {}); }},
        {"source target",
         [&] {
             return presentLibrarySourceTargetPicker(&window, copy, LibrarySourceAction::copyToProject, services, {},
                                                     {});
         }},
        {"source", [&] { return presentLibrarySourcePicker(&window, entry, services, {}, {}); }},
        {"removal", [&] { return presentSourceRemoval(&window, entry, {}, {}); }},
        {"project copy", [&] { return presentProjectCopyPicker(&window, record, services, {}, {}); }},
        {"summary",
         [&] {
             return presentCopyConfirmation(
                 &window, {ComponentOperationResult::makeSuccess("/s", "/d", ToolCategory::skill, alpha.displayName)},
                 {});
         }},
    };
    for (const auto &row : sheets) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<QDialog> sheet(row.present());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        // The sheet holds the view; its frame is compared with the widened window.
        const QWidget *view = static_cast<LibrarySheet *>(sheet.get())->view();
        // As a window manager may do: the window wider and taller than it asked for.
        const QSize wider = sheet->size() + QSize(60, 40);
        // Without lifting the maximum, the resize would be clamped to the sheet's size.
        sheet->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        sheet->resize(wider);
        ASSERT_TRUE(runEventsUntil([&] { return sheet->size() == wider; })) << sheet->width() << "x" << sheet->height();
        test::processPendingEvents();
        const QRect frame = view->geometry();
        // The view keeps its maximum size instead of stretching with the window.
        EXPECT_EQ(frame.size(), view->maximumSize()) << "the content keeps its frame";
        // Equal margins within 1 px: a width of 560 with the frame spanning 30 to 529 leaves 560 −
        // 1 − 529 = 30 on the right.
        EXPECT_NEAR(frame.left(), sheet->width() - 1 - frame.right(), 1);
        EXPECT_NEAR(frame.top(), sheet->height() - 1 - frame.bottom(), 1);
        sheet->hide();
    }
}

TEST_F(LibraryViewsTest, ASheetCancelsThroughItsViewAndNeverClosesItself)
{
    QWidget window;
    window.resize(600, 600);
    showActive(window);
    int cancels = 0;
    // Presented over the parent window; the test owns the returned dialog and deletes it at the
    // end.
    QDialog *sheet =
        presentSourceRemoval(&window, libraryItem({librarySource(Kind::project, "alpha")}), {}, [&] { ++cancels; });
    ASSERT_TRUE(runEventsUntil([&] { return sheet->isVisible(); }));
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->windowTitle(), "Remove Project Source");
    // Escape and close() each run the cancel callback, giving 2, and neither hides the sheet.
    QTest::keyClick(sheet, Qt::Key_Escape);
    sheet->close();
    EXPECT_EQ(cancels, 2);
    EXPECT_TRUE(sheet->isVisible()) << "only the presenter closes it";
    // Hidden and deleted here, since nothing else closes the sheet.
    sheet->hide();
    delete sheet;
}

} // namespace
} // namespace mivolk::test

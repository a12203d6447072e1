/*
 * Tests for InstallPickerView driven by real key events. Each test builds a view over the
 * fixture's five targets, with callbacks that count confirms, cancels and re-resolve requests into
 * fixture fields. It then shows the view active, presses keys, and checks focus, the rows the
 * target tree shows, the confirm button's label and what reached the callbacks. Rows are compared
 * as one string per list, with each row's expand marker, pick marker, name and any unavailable
 * text joined by " | ", so a failure shows the whole list at once.
 */
#include "install/install_picker_view_model.h"
#include "picker_fixture.h"
#include "support/event_loop.h"
#include "ui/pickers/install_picker_view.h"
#include "ui/pickers/install_target_tree.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace mivolk::test {
namespace {

class InstallPickerViewTest : public PickerTest {
protected:
    // Keeps the exact list in m_shown, so a test can pass the very same targets back to
    // setTargets.
    std::unique_ptr<InstallPickerView> makeView(const InstallPickerSummary &summary = pickerSummary())
    {
        InstallPickerView::Callbacks callbacks;
        callbacks.onConfirm = [this](const InstallPickerResult &result) { m_confirmed.append(result); };
        callbacks.onCancel = [this] { ++m_cancels; };
        callbacks.onReResolve = [this] { ++m_reResolves; };
        m_shown = m_targets.all();
        auto view = std::make_unique<InstallPickerView>(InstallReadyData(summary, m_shown, {}), std::move(callbacks),
                                                        m_settings);
        return view;
    }
    // Lists the rows in the order the tree shows them; a row's unavailable text follows its name
    // after a space.
    static std::string shownRows(const InstallPickerView &view)
    {
        QStringList rows;
        for (const InstallTargetRow *row : view.targetTree()->rows()) {
            rows.append(row->markerText() + row->selectionMarkerText() + row->nameText() +
                        (row->unavailableText().isEmpty() ? QString() : " " + row->unavailableText()));
        }
        return rows.join(" | ").toStdString();
    }
    static std::string rows(const QStringList &expected) { return expected.join(" | ").toStdString(); }
    // Leaves out the unavailable text; it is used only to check the expand marker and the name.
    static std::string rowAt(const InstallPickerView &view, int index)
    {
        const InstallTargetRow *row = view.targetTree()->rows().at(index);
        return QString(row->markerText() + row->selectionMarkerText() + row->nameText()).toStdString();
    }
    // Used as a failure message: the focused widget's class name, plus the row's name when the
    // focus is on a row.
    static std::string focusName()
    {
        QWidget *focus = QApplication::focusWidget();
        if (!focus) {
            return "none";
        }
        QString name = QString::fromLatin1(focus->metaObject()->className());
        if (auto *row = qobject_cast<InstallTargetRow *>(focus)) {
            name += QStringLiteral(" ") + row->nameText();
        }
        return name.toStdString();
    }
    static QStringList names(const QList<InstallTargetOption> &targets)
    {
        QStringList result;
        for (const InstallTargetOption &target : targets) {
            result.append(target.name);
        }
        return result;
    }

    PickerTargets m_targets;
    QList<InstallTargetOption> m_shown; // the list the last view was made with
    QList<InstallPickerResult> m_confirmed;
    int m_cancels = 0;
    int m_reResolves = 0;
};

TEST_F(InstallPickerViewTest, KeyboardAloneRenamesPicksTargetsAndInstalls)
{
    auto view = makeView();
    showActive(*view);
    EXPECT_EQ(view->size(), QSize(480, 520));
    ASSERT_EQ(QApplication::focusWidget(), view->installNameField());

    // Return with nothing picked does nothing; the button says so.
    key(Qt::Key_Return);
    EXPECT_TRUE(m_confirmed.isEmpty());
    EXPECT_FALSE(view->confirmButton()->isEnabled());
    EXPECT_EQ(view->confirmButton()->text(), "Install");

    // An emptied name reaches the view model as it stands.
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_Backspace);
    // Ctrl+A and Backspace leave the name empty, and the view model holds that empty name.
    EXPECT_EQ(view->viewModel().summary().installName, "");
    type("pdf-tools");
    EXPECT_EQ(view->viewModel().summary().installName, "pdf-tools");

    // Tab: select all, search, then the list (its first row).
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), view->targetTree()->searchField());
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), view->targetTree()->rows().at(0));
    // Worktrees start collapsed under their project's "[+]", so app-feature and app-legacy are not
    // yet rows.
    EXPECT_EQ(shownRows(*view), rows({"   [ ]GLOBAL INTAKE", "[+][ ]APP", "   [ ]DOCS"}));

    // Space on the first row picks the global intake.
    key(Qt::Key_Space);
    EXPECT_EQ(view->confirmButton()->text(), "Install to 1 Target");
    key(Qt::Key_Down);
    key(Qt::Key_Right); // opens the project's worktrees
    EXPECT_EQ(rowAt(*view, 1), "[-][ ]APP");
    EXPECT_EQ(rowAt(*view, 2), "|--[ ]APP-FEATURE");
    key(Qt::Key_Down);
    key(Qt::Key_Space);
    key(Qt::Key_Down);
    // app-legacy is unavailable, so Space on it leaves the count at 2.
    key(Qt::Key_Space); // a target that cannot take the install stays unpicked
    EXPECT_EQ(view->confirmButton()->text(), "Install to 2 Targets");
    EXPECT_EQ(shownRows(*view), rows({"   [X]GLOBAL INTAKE", "[-][ ]APP", "|--[X]APP-FEATURE",
                                      "|--[ ]APP-LEGACY < UNAVAILABLE: CATEGORY NOT SUPPORTED >", "   [ ]DOCS"}));

    // With two targets picked, Return now confirms. The result carries the name typed earlier and
    // only the picked targets.
    key(Qt::Key_Return);
    ASSERT_EQ(m_confirmed.size(), 1);
    EXPECT_EQ(m_confirmed.front().result, InstallPickerResult::Case::confirmed);
    EXPECT_EQ(m_confirmed.front().installName, "pdf-tools");
    EXPECT_EQ(names(m_confirmed.front().targets).join(" | ").toStdString(), "Global Intake | app-feature");
    EXPECT_EQ(m_cancels, 0);
}

TEST_F(InstallPickerViewTest, EscapeCancelsFromAnyControl)
{
    // With no tabs the focus stays in the name field; three tabs reach the list's first row.
    for (int tabs : {0, 3}) {
        m_confirmed.clear();
        m_cancels = 0;
        auto view = makeView();
        showActive(*view);
        for (int i = 0; i < tabs; ++i) {
            key(Qt::Key_Tab);
        }
        key(Qt::Key_Space); // in the list: picks the first row; in the name field: types a space
        key(Qt::Key_Escape);
        EXPECT_EQ(m_cancels, 1) << tabs;
        EXPECT_TRUE(m_confirmed.isEmpty());
        // The view model reports cancelled even though a row, or a space, was entered first.
        EXPECT_EQ(view->viewModel().resultForCaller().result, InstallPickerResult::Case::cancelled);
    }
}

TEST_F(InstallPickerViewTest, SelectAllSearchAndTabOrderAroundTheList)
{
    auto view = makeView();
    showActive(*view);
    key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), view->targetTree()->selectAllButton());
    key(Qt::Key_Space);
    // Select all picks four of the five targets; the unavailable app-legacy is skipped.
    EXPECT_EQ(view->confirmButton()->text(), "Install to 4 Targets");

    // Spaces only: nothing is filtered out, yet every group shows its children.
    key(Qt::Key_Tab);
    type("  ");
    EXPECT_EQ(shownRows(*view), rows({"   [X]GLOBAL INTAKE", "[+][X]APP", "|--[X]APP-FEATURE",
                                      "|--[ ]APP-LEGACY < UNAVAILABLE: CATEGORY NOT SUPPORTED >", "   [X]DOCS"}));
    // Ctrl+A makes the typed text replace the query. The lowercase name app-feature matches
    // "FEAT", and its parent stays shown above it.
    key(Qt::Key_A, Qt::ControlModifier);
    type("FEAT");
    EXPECT_EQ(shownRows(*view), rows({"[+][X]APP", "|--[X]APP-FEATURE"}));
    key(Qt::Key_A, Qt::ControlModifier);
    type("nothing matches");
    EXPECT_TRUE(view->targetTree()->rows().isEmpty());
    // With no rows left, the tree box itself stays visible.
    EXPECT_TRUE(view->targetTree()->treeBox()->isVisible());

    // Tab from the list goes on to the footer; Shift+Tab from there comes back into the list.
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_Backspace);
    key(Qt::Key_Tab);
    // After the search is cleared, Tab from the search field lands on the first row.
    ASSERT_EQ(QApplication::focusWidget(), view->targetTree()->rows().at(0)) << focusName();
    key(Qt::Key_Down);
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), view->cancelButton());
    // Shift+Tab returns to the row that last had focus, row 1, not the first row.
    key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), view->targetTree()->rows().at(1));
    key(Qt::Key_Tab);
    key(Qt::Key_Space); // Cancel
    EXPECT_EQ(m_cancels, 1);
}

TEST_F(InstallPickerViewTest, HeaderShowsTheSummaryAsPlainText)
{
    InstallPickerSummary summary = pickerSummary(QStringLiteral("claude"), std::nullopt);
    // Markup and an ampersand in the provider name; the label must show them as written, not
    // render them.
    summary.providerDisplayName = "<b>&Claude</b>";
    summary.warnings = {ClassificationWarning::of(ClassificationWarning::Kind::ambiguousMarkdown),
                        ClassificationWarning::of(ClassificationWarning::Kind::missingEntryFile)};
    summary.confidence = ClassificationConfidence::ambiguous;
    auto view = makeView(summary);
    QStringList separators;
    bool providerShownAsWritten = false;
    for (const QLabel *label : view->findChildren<QLabel *>()) {
        // Counts the "·" separator labels; without a category the header has one.
        if (label->text() == "·") {
            separators.append(label->text());
        }
        if (label->text() == "<b>&Claude</b>") {
            providerShownAsWritten = label->textFormat() == Qt::PlainText;
        }
    }
    EXPECT_EQ(separators.size(), 1); // no category: one separator
    EXPECT_TRUE(providerShownAsWritten);
    EXPECT_EQ(view->confidenceBadge()->text(), "?");
    QStringList warnings;
    for (const QLabel *label : view->findChildren<QLabel *>("warning")) {
        warnings.append(label->text());
    }
    EXPECT_EQ(rows(warnings),
              rows({"Markdown file has no clear category indicators", "Required entry file not found in folder"}));
    // The claude provider gets no root choice.
    EXPECT_TRUE(view->rootSegments().isEmpty());

    const struct {
        ClassificationConfidence confidence;
        const char *label;
    } badges[] = {{ClassificationConfidence::high, "High"},
                  {ClassificationConfidence::medium, "Medium"},
                  {ClassificationConfidence::low, "Low"},
                  {ClassificationConfidence::ambiguous, "?"}};
    for (const auto &badge : badges) {
        EXPECT_EQ(InstallPickerView::confidenceLabel(badge.confidence), badge.label);
    }
    // The capitalised "Antigravity" also gets no root choice, while "antigravity" in the next test
    // gets two segments.
    EXPECT_TRUE(makeView(pickerSummary(QStringLiteral("Antigravity")))->rootSegments().isEmpty());
}

TEST_F(InstallPickerViewTest, AntigravityRootIsSavedAndTheTargetsResolvedAgain)
{
    auto view = makeView(pickerSummary(QStringLiteral("antigravity")));
    showActive(*view);
    ASSERT_EQ(view->rootSegments().size(), 2);
    EXPECT_TRUE(view->rootSegments().at(0)->isChecked()); // ".gemini", the default
    // Pick the global intake first: the selection survives the new target list by location.
    view->viewModel().toggleTarget(view->viewModel().groupedTargets().front().parent.id);

    // Two tabs from the name field reach the second root segment.
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), view->rootSegments().at(1));
    key(Qt::Key_Space);
    // Pressing the segment writes the root name to settings at once.
    EXPECT_EQ(m_settings.settings().antigravityRootName, ".agents");
    EXPECT_FALSE(view->rootSegments().at(0)->isChecked());
    EXPECT_TRUE(view->rootSegments().at(1)->isChecked());
    // The re-resolve count is read only after pending events have run, so the view may post the
    // request rather than make it during the key press.
    processPendingEvents();
    EXPECT_EQ(m_reResolves, 1);

    // The same list again changes nothing; a new one (fresh ids, as every resolution makes) replaces the targets.
    int regroupings = 0;
    QObject::connect(&view->viewModel(), &InstallPickerViewModel::groupedTargetsChanged,
                     [&regroupings] { ++regroupings; });
    // The identical list, with the same ids, emits no regrouping.
    view->setTargets(m_shown);
    EXPECT_EQ(regroupings, 0);
    // all() gives every option a new id, so this list differs from the shown one even where names
    // and paths match.
    QList<InstallTargetOption> fresh = m_targets.all();
    fresh[0].targetPath = "/home/u/.agents/skills/pdf";
    view->setTargets(fresh);
    EXPECT_EQ(regroupings, 1);
    EXPECT_EQ(view->targetTree()->rows().at(0)->pathText(), "/home/u/.agents/skills/pdf");
    // The global intake stays picked after the swap, although its id and path changed.
    EXPECT_EQ(view->confirmButton()->text(), "Install to 1 Target");
}

} // namespace
} // namespace mivolk::test

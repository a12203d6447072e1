/*
 * Saves PNG pictures of the library views in a light and a dark palette into the folder that
 * screenshotFolder() gives, and skips when it gives none. SetUp seeds global skills and four
 * projects, one of them a worktree of payments-api. It then deletes one global skill folder and
 * one project root before reading library(), so the pictures include vanished sources and
 * unavailable projects. Each test builds views through the factory functions and hands them to
 * `shoot`, which shows each view, lets the test prepare it, grabs it and restores the application
 * palette afterwards. The last test presents each sheet over a parent window, widens it and saves
 * it in three palettes.
 */
#include "app_font_scope.h"
#include "library_views_fixture.h"
#include "support/screenshots.h"
#include "ui/library/copy_confirmation_view.h"
#include "ui/library/global_library_browser.h"
#include "ui/library/library_source_picker_view.h"
#include "ui/library/multi_project_picker_view.h"
#include "ui/library/project_copy_picker_view.h"
#include "ui/library/source_removal_view.h"
#include "ui/pickers/terminal_tree.h"

#include <QtCore/QDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>

namespace mivolk::test {
namespace {

// Pictures of every library view to look at, light and dark (see support/screenshots.h).
class LibraryScreenshots : public LibraryViewsTest {
protected:
    void SetUp() override
    {
        // With no folder there is nowhere to save, so the test stops here before any fixture data
        // is written.
        m_folder = screenshotFolder();
        if (m_folder.isEmpty()) {
            GTEST_SKIP() << kScreenshotSkipReason;
        }
        // The last two skills pass a second argument; those values are the ones the list pictures
        // later offer as providers next to "claude".
        globalSkill("code-review");
        globalSkill("release-notes");
        globalSkill("pdf-tools", "antigravity");
        globalSkill("scratch", "hermes");
        // old-linter exists globally and in legacy-tools. Its global folder and the legacy-tools
        // root are both removed below, so it ends up with no available source for the
        // "removal-nothing-to-remove" picture.
        const QString gone = globalSkill("old-linter");
        payments = addProject("payments-api");
        web = addProject("marketing-site");
        feature = addWorktree("payments-api-feature", payments);
        legacy = addProject("legacy-tools");
        // Spreads skills so that entries have several sources: code-review is global and in
        // payments-api, db-migrate is in two projects, seo-audit is in one project only.
        writeProjectSkill(payments, "code-review");
        writeProjectSkill(payments, "db-migrate");
        writeProjectSkill(web, "db-migrate");
        writeProjectSkill(web, "seo-audit");
        writeProjectSkill(legacy, "old-linter");
        // Deleted only after every project skill is written, so the registry still lists these
        // places while their folders are gone.
        QDir(gone).removeRecursively();
        QDir(legacy.rootPath).removeRecursively();
        // Read after the deletions so each entry's sources carry the availability the pictures are
        // meant to show.
        items = library();
    }

    // Builds the view in both appearances with `make`, lets `prepare` act on it once shown, and saves
    // <name>-light/-dark.png.
    void shoot(const QString &name, const std::function<QWidget *()> &make,
               const std::function<void(QWidget &)> &prepare = {})
    {
        // Kept so the light pass uses the palette the application started with, and so the palette
        // can be put back after the dark pass.
        const QPalette original = QApplication::palette();
        for (const bool isDark : {false, true}) {
            // The palette is set before make() runs, so each view is built under the appearance it
            // is pictured in.
            QApplication::setPalette(isDark ? darkScreenshotPalette() : original);
            // Owns the view for one pass only: the dark pass builds and frees a fresh widget
            // instead of repainting the light one.
            std::unique_ptr<QWidget> view(make());
            // The grab then carries the palette's window colour as the background instead of
            // whatever lay behind the widget.
            view->setAutoFillBackground(true);
            view->show();
            // Events are processed before and after `prepare`, so layout and any work posted by a
            // tick, key or toggle have landed before the grab.
            processPendingEvents();
            if (prepare) {
                prepare(*view);
            }
            processPendingEvents();
            // For example, name "list" in the dark pass gives <folder>/library-list-dark.png.
            const QString file = m_folder + "/library-" + name + (isDark ? "-dark.png" : "-light.png");
            EXPECT_TRUE(view->grab().save(file)) << file.toStdString();
        }
        // Put back so later tests and the next shoot call start from the original palette.
        QApplication::setPalette(original);
    }

    QString m_folder;
    Project payments, web, feature, legacy;
    QList<LibraryManagementItem> items;
};

TEST_F(LibraryScreenshots, TheListWithItsFilterBarAndItsPlaceholders)
{
    // Builds a 640×620 browser. Every row action gets a no-op handler, so each row can draw every
    // button its entry offers; the list tests show that a missing handler hides its button.
    const auto browser = [this](const GlobalLibraryListFilter &filter, bool loading, bool hideKinds) {
        // hideKinds is passed straight to the browser; the filtered picture passes true, and the
        // filter-bar test shows that this leaves the source-kind pill out.
        auto *view = new GlobalLibraryBrowser({}, hideKinds);
        view->resize(640, 620);
        GlobalLibraryListActions actions;
        actions.onMoveToProject = [](const LibraryManagementItem &) {};
        actions.onCopyToProject = [](const LibraryManagementItem &) {};
        actions.onRemoveFromProject = [](const LibraryManagementItem &) {};
        actions.onManageCombinedItem = [](const LibraryManagementItem &) {};
        // The last list is the providers the filter bar offers, matching the ones SetUp gave to
        // the global skills.
        view->setContent({"Global Library", items, loading, filter, {"claude", "antigravity", "hermes"}}, actions);
        return view;
    };
    shoot("list", [&] { return browser({}, false, false); });
    shoot("list-filtered", [&] {
        // The filter's fields in order: source kind all, provider "claude", category skill, search
        // text "re".
        return browser({LibrarySourceKindFilter::all, QString("claude"), ToolCategory::skill, "re"}, false, true);
    });
    // The keyboard on the list, moved by `keys` from its first row.
    const auto keyboard = [](std::initializer_list<Qt::Key> keys) {
        // Returns a `prepare` callback. The window is made active first, because key presses only
        // reach the list once it is.
        return [keys](QWidget &view) {
            showActive(view);
            // Focus goes to the inner list view, which is the widget that turns arrow keys into a
            // chosen row and button.
            static_cast<GlobalLibraryBrowser &>(view).list()->list()->setFocus();
            for (const Qt::Key pressed : keys) {
                key(pressed);
            }
        };
    };
    // Down then Right: the second row, moved from its first button to the next one.
    shoot(
        "list-keyboard", [&] { return browser({}, false, false); }, keyboard({Qt::Key_Down, Qt::Key_Right}));
    // Down twice lands on the third row with no sideways move.
    shoot(
        "list-keyboard-no-buttons", [&] { return browser({}, false, false); }, keyboard({Qt::Key_Down, Qt::Key_Down}));
    // No seeded entry is a rule, so the category filter leaves the list empty and the placeholder
    // shows.
    shoot("list-empty", [&] { return browser({{}, {}, ToolCategory::rule, {}}, false, false); });
    // loading=true with the full item list gives the loading page rather than the rows.
    shoot("list-loading", [&] { return browser({}, true, false); });
}

TEST_F(LibraryScreenshots, TheTargetPickers)
{
    // code-review has a global copy and a payments-api copy, so several projects remain as move
    // targets.
    const LibraryManagementItem review = named(items, "code-review");
    shoot(
        "move-target-picker", [&] { return makeLibraryMoveTargetPicker(review, services, {}, {}); },
        [&](QWidget &view) {
            auto &picker = static_cast<MultiProjectPickerView &>(view);
            // Ticked only after the view is shown, so the picture carries a ticked row and the
            // confirm button's count.
            picker.model().toggleSelected(web.id);
        });
    // Register the vanished folder again so the picture shows a missing row too.
    const LibraryManagementItem pdf = named(items, "pdf-tools");
    // A pdf-tools entry from the "antigravity" provider, so this picker also carries the
    // target-path toggle the views test checks.
    shoot(
        "copy-target-picker-antigravity", [&] { return makeLibraryCopyTargetPicker(pdf, services, {}, {}); },
        [&](QWidget &view) {
            auto &picker = static_cast<MultiProjectPickerView &>(view);
            // Ticks every row that can be ticked; an unavailable row stays unticked.
            picker.model().selectAll();
        });
    shoot("source-target-picker", [&] {
        // Uses the entry's second source, as the source picker would pass it on after a mark.
        return makeLibrarySourceTargetPicker(review.sources.at(1), LibrarySourceAction::copyToProject, services, {},
                                             {});
    });
}

TEST_F(LibraryScreenshots, TheSourcePickerAndTheRemovalConfirmation)
{
    const LibraryManagementItem review = named(items, "code-review");
    // A copy of code-review with an extra legacy-tools source marked unavailable (the false), so
    // the picker shows a disabled row.
    LibraryManagementItem withMissing = review;
    withMissing.sources.append(librarySource(LibraryManagementSourceKind::project, "legacy-tools", false, "claude",
                                             ToolCategory::skill, "code-review"));
    shoot(
        "source-picker", [&] { return makeLibrarySourcePicker(withMissing, services, {}, {}); },
        [](QWidget &view) { static_cast<LibrarySourcePickerView &>(view).mark(1); });
    // Each removal picture uses an entry with a different spread of copies: seo-audit sits in one
    // project only, old-linter has no available copy, code-review keeps a global copy, and
    // db-migrate is in two projects.
    shoot("removal-last-copy", [&] { return makeSourceRemovalView(named(items, "seo-audit"), {}, {}); });
    shoot("removal-nothing-to-remove", [&] { return makeSourceRemovalView(named(items, "old-linter"), {}, {}); });
    shoot("removal-global-remains", [&] { return makeSourceRemovalView(review, {}, {}); });
    shoot("removal-other-projects", [&] { return makeSourceRemovalView(named(items, "db-migrate"), {}, {}); });

    // A path with no place to break, at two font sizes: wrapped inside the sheet, cut at the end of three lines.
    LibraryManagementItem longPath = named(items, "seo-audit");
    // No spaces or slashes are added after the prefix, so the label can only break inside words.
    QString path = QStringLiteral("/home/user/code/marketing-site/.claude/skills/");
    // Appends 20-character pieces until the path reaches 200 characters or more; the result is not
    // truncated.
    while (path.size() < 200) {
        path += QStringLiteral("seo_audit_component_");
    }
    longPath.sources.first().sourcePath = path;
    for (const int points : {10, 12}) {
        // Held across one shoot call, so both appearances of a picture share one font size; the
        // point size is part of the file name.
        const AppFontScope font(points);
        shoot(QStringLiteral("removal-long-path-%1pt").arg(points),
              [&] { return makeSourceRemovalView(longPath, {}, {}); });
    }
}

TEST_F(LibraryScreenshots, TheProjectCopyPickerAndTheSummary)
{
    // A record for the project-copy picker with a fresh id, a provider, a category and the name it
    // looks for in each project.
    GlobalLibraryItem record;
    record.id = QUuid::createUuid();
    record.providerId = "claude";
    record.category = ToolCategory::skill;
    record.displayName = "db-migrate";
    // Waits until no scan is pending and rows are on screen, then ticks the last available project
    // and turns overwrite on, so the picture shows install statuses and a tick.
    const auto settle = [](QWidget &view) {
        auto &picker = static_cast<ProjectCopyPickerView &>(view);
        // The wait's result is ignored: the picture is taken even if scanning never settles.
        runEventsUntil([&] { return picker.model().pendingScans() == 0 && !picker.rowsOnScreen().isEmpty(); });
        picker.model().toggleSelect(picker.model().availableProjects().constLast().id);
        picker.overwriteToggle()->setChecked(true);
    };
    shoot(
        "project-copy-picker", [&] { return makeProjectCopyPicker(record, services, {}, {}); }, settle);
    // `make` captures `record` by reference, so the second picture uses the new provider and name.
    record.providerId = "antigravity";
    record.displayName = "pdf-tools";
    shoot(
        "project-copy-picker-antigravity", [&] { return makeProjectCopyPicker(record, services, {}, {}); }, settle);

    using E = ComponentOperationError;
    // One success, one skip, one "already exists" failure and one copy failure with a message. The
    // eight successes below bring the total to 12, more than the five rows the summary shows at
    // first, so the overflow line appears.
    QList<ComponentOperationResult> results{
        ComponentOperationResult::makeSuccess("/s", "/d", ToolCategory::skill, "payments-api"),
        ComponentOperationResult::makeSkipped("/s", ToolCategory::skill, "marketing-site"),
        ComponentOperationResult::makeFailure("/s", std::nullopt, E::of(E::Kind::destinationExists),
                                              ToolCategory::skill, "payments-api-feature"),
        ComponentOperationResult::makeFailure("/s", std::nullopt, E::copyFailed("No space left on device"),
                                              ToolCategory::skill, "docs-site")};
    for (int i = 0; i < 8; ++i) {
        results.append(ComponentOperationResult::makeSuccess("/s", "/d", ToolCategory::skill,
                                                             QStringLiteral("service-%1").arg(i)));
    }
    shoot("copy-summary", [&] { return makeCopyConfirmation(results, {}); });
    shoot(
        "copy-summary-details", [&] { return makeCopyConfirmation(results, {}); },
        [](QWidget &view) { static_cast<CopyConfirmationView &>(view).toggleDetails(); });
    // Only the first two results, a success and a skip, so the summary has no failure in it.
    shoot("copy-summary-complete", [&] { return makeCopyConfirmation(results.mid(0, 2), {}); });

    // An error that needs several lines, at two font sizes.
    QList<ComponentOperationResult> longError = results.mid(0, 3);
    // The first three results plus a failure whose message is long enough to wrap over several
    // lines.
    longError.append(ComponentOperationResult::makeFailure(
        "/s", std::nullopt,
        E::copyFailed(
            "The file /home/user/code/docs-site/.claude/skills/db_migrate_component_with_a_long_name/SKILL.md "
            "could not be written: No space left on device"),
        ToolCategory::skill, "docs-site"));
    for (const int points : {10, 12}) {
        const AppFontScope font(points);
        shoot(QStringLiteral("copy-summary-long-error-%1pt").arg(points),
              [&] { return makeCopyConfirmation(longError, {}); });
    }
}

// A dark palette as KDE's Breeze Dark gives it.
QPalette breezeDarkPalette()
{
    // Starts from a default palette, so roles not set here keep their defaults.
    QPalette palette;
    const QColor text(0xfc, 0xfc, 0xfc);
    palette.setColor(QPalette::Window, QColor(0x20, 0x23, 0x26));
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, QColor(0x1b, 0x1e, 0x20));
    palette.setColor(QPalette::AlternateBase, QColor(0x23, 0x26, 0x29));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x29, 0x2c, 0x30));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
    palette.setColor(QPalette::HighlightedText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0xa1, 0xa9, 0xb1));
    // Text in disabled widgets gets the same grey as placeholders in all three text roles.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, QColor(0xa1, 0xa9, 0xb1));
    }
    return palette;
}

// Each sheet as the Projects tab presents it, in a window the window manager made wider and taller than the sheet's
// frame, light, dark and Breeze Dark: the content stays in the middle.
TEST_F(LibraryScreenshots, TheSheetsInAWiderWindow)
{
    const LibraryManagementItem review = named(items, "code-review");
    GlobalLibraryItem record;
    record.id = QUuid::createUuid();
    record.providerId = "claude";
    record.displayName = "db-migrate";
    const QList<ComponentOperationResult> results{
        ComponentOperationResult::makeSuccess("/s", "/d", ToolCategory::skill, "payments-api"),
        ComponentOperationResult::makeSkipped("/s", ToolCategory::skill, "marketing-site")};
    // The parent the sheets are presented over; it is shown first so the sheets have a visible
    // window to attach to.
    QWidget window;
    window.resize(900, 800);
    window.show();
    // Each entry pairs a file name part with a call that presents that sheet over `window`.
    const struct {
        const char *name;
        std::function<QDialog *()> present;
    } sheets[] = {
        {"move-target-picker", [&] { return presentLibraryMoveTargetPicker(&window, review, services, {}, {}); }},
        {"source-picker", [&] { return presentLibrarySourcePicker(&window, review, services, {}, {}); }},
        {"removal", [&] { return presentSourceRemoval(&window, named(items, "db-migrate"), {}, {}); }},
        {"project-copy-picker", [&] { return presentProjectCopyPicker(&window, record, services, {}, {}); }},
        {"copy-summary", [&] { return presentCopyConfirmation(&window, results, {}); }},
    };
    const QPalette original = QApplication::palette();
    // Breeze Dark is a third appearance next to the shared dark palette.
    const std::pair<const char *, QPalette> appearances[] = {
        {"light", original}, {"dark", darkScreenshotPalette()}, {"breeze-dark", breezeDarkPalette()}};
    for (const auto &[appearance, palette] : appearances) {
        QApplication::setPalette(palette);
        for (const auto &sheet : sheets) {
            // The presenter returns the dialog; the unique_ptr frees it once its pictures are
            // taken.
            std::unique_ptr<QDialog> shown(sheet.present());
            // Waits for exposure so that the size read next is the one the sheet asked for.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(shown.get()));
            // Widened by 60 px and heightened by 40 px, as a window manager might do.
            const QSize wider = shown->size() + QSize(60, 40);
            // Without lifting the maximum, Qt's resize would clamp the sheet back to its own
            // frame.
            shown->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            shown->resize(wider);
            // Neither wait's result is checked; the picture is taken regardless. The second wait
            // lets background work, such as the copy picker's scans, finish before the grab.
            runEventsUntil([&] { return shown->size() == wider; });
            runEventsUntilThreadPoolIsIdle();
            // For example "library-sheet-removal-wide-breeze-dark.png".
            const QString file = m_folder + "/library-sheet-" + sheet.name + "-wide-" + appearance + ".png";
            EXPECT_TRUE(shown->grab().save(file)) << file.toStdString();
            // Hidden before the next sheet is presented over the same window.
            shown->hide();
        }
    }
    QApplication::setPalette(original);
}

} // namespace
} // namespace mivolk::test

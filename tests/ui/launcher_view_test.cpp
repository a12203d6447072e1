/*
 * Tests the launcher's view, its colours and the launcher panel as the application builds it.
 * LauncherViewTest drives a LauncherView over a LauncherViewModel that runs on a ManualScheduler,
 * with a close callback that only counts closes and a SizedSection whose wanted height each test
 * sets by hand. LauncherPanelTest builds the whole LauncherWindow over the ResultsSectionFixture's
 * view-model and section, and runs only under xcb. Its tests call build, then open, then settle,
 * and only then measure rows and grab pixels. The free tests check key mapping, colours resolved
 * against a palette, and WCAG contrast.
 */
#include "results_test_fixture.h"

#include "base/notification_center.h"
#include "launcher/launcher_view_model.h"
#include "support/event_loop.h"
#include "support/fake_accessibility_trust.h"
#include "support/fake_front_application_tracker.h"
#include "support/manual_scheduler.h"
#include "support/screenshots.h"
#include "system/app_focus_observer.h"
#include "system/permission_manager.h"
#include "ui/launcher/launcher_search_field.h"
#include "ui/launcher/launcher_view.h"
#include "ui/launcher/launcher_window.h"
#include "ui/launcher/results/grouped_catalog_view.h"
#include "ui/launcher/results/result_list_model.h"
#include "ui/launcher/results/result_list_view.h"
#include "ui/launcher/results/result_row_delegate.h"
#include "ui/launcher/results/result_style.h"
#include "ui/style/window_style.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

// A results section of a chosen height, as the real one reports its size.
class SizedSection final : public QWidget {
public:
    // The width of 750 is the panel width the geometry test expects; only the height varies.
    QSize sizeHint() const override { return {750, height}; }
    // Changes the reported height the way a real section would when its content changes.
    void setWantedHeight(int value)
    {
        height = value;
        // Without updateGeometry the layout would keep the cached hint, and the panel would never
        // grow.
        updateGeometry();
    }
    // Starts at zero, so a freshly built view holds the search row alone.
    int height = 0;
};

// Builds a bare LauncherView on a real view-model, with a results section of a height each test
// controls.
class LauncherViewTest : public ::testing::Test {
protected:
    LauncherViewTest()
    {
        // Only the scheduler and notifications are filled in; the test needs nothing else from the
        // view-model.
        LauncherViewModel::Dependencies deps;
        deps.scheduler = &scheduler;
        deps.notifications = &notifications;
        // The close callback ignores the function it is handed and only counts, so tests can tell
        // a cancelled picker from a closed launcher.
        model = std::make_unique<LauncherViewModel>(
            std::move(deps), [this](std::function<void()>) { ++closes; }, nullptr);
        view = std::make_unique<LauncherView>(*model);
        // 810 wide leaves 30 px of margin on each side of the 750-wide panel; at 200 high a
        // 60-high panel centres at y = (200 - 60) / 2 = 70.
        view->resize(810, 200);
        // Kept as a raw pointer so tests can change its wanted height after handing it to the
        // view.
        section = new SizedSection;
        view->setResultsSection(section);
    }

    // Shows and activates the view, waits up to 2 s for it to become active, then drains queued
    // events so layout and focus have settled.
    void show()
    {
        view->show();
        view->activateWindow();
        test::runEventsUntil([&] { return view->isActiveWindow(); }, 2000);
        test::processPendingEvents();
    }

    // Delivers the press straight to the target, bypassing focus. It reports whether the event was
    // still accepted afterwards, which shows whether that widget consumed the key.
    bool sendKey(QWidget *target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(target, &press);
        return press.isAccepted();
    }

    // An item with one source named as given; fresh UUIDs keep every item distinct.
    LibraryManagementItem moveItem(const QString &name)
    {
        LibraryManagementItem item;
        item.id = QUuid::createUuid();
        LibraryManagementSource source;
        source.id = QUuid::createUuid();
        source.sourceBasename = name;
        item.sources.append(source);
        return item;
    }

    QLineEdit *field() const { return view->searchField()->lineEdit(); }

    // Declared before the view-model so that, destroyed in reverse order, they outlive it.
    test::ManualScheduler scheduler;
    NotificationCenter notifications;
    // Incremented by the view-model's close callback.
    int closes = 0;
    // The view is declared after the model, so it is destroyed first and never outlives the
    // view-model it reads.
    std::unique_ptr<LauncherViewModel> model;
    std::unique_ptr<LauncherView> view;
    // Not deleted by the fixture.
    SizedSection *section = nullptr;
};

} // namespace

TEST_F(LauncherViewTest, PanelIsCentredInsideTheMarginsAndAsTallAsItsContent)
{
    show();
    // The search row alone: 60 high, centred in the 140 left inside the margins.
    EXPECT_EQ(view->panel()->geometry(), QRect(30, 70, 750, 60));
    // The wanted window height is the panel plus 30 px of margin above and below: 60 + 30 + 30 =
    // 120.
    EXPECT_EQ(view->idealHeight(), 120);
    // With no picker open, nothing dims the panel and no card exists.
    EXPECT_FALSE(view->isDimmed());
    EXPECT_EQ(view->modalCard(), nullptr);

    // A section that grows makes the panel and the wanted window height follow.
    std::vector<int> announced;
    // Records every announced height, so the check below proves the signal fired once and with the
    // final value.
    QObject::connect(view.get(), &LauncherView::idealHeightChanged, [&](int h) { announced.push_back(h); });
    section->setWantedHeight(380);
    // Growth goes through the layout, hence the wait: 60 for the search row plus 380 for the
    // section gives 440.
    ASSERT_TRUE(test::runEventsUntil([&] { return view->panel()->height() == 440; }));
    // 440 plus the two 30 px margins gives 500.
    EXPECT_EQ(announced, std::vector<int>{500});
    // Giving the window the height it asked for leaves exactly the margins, so the panel starts at
    // y = 30.
    view->resize(810, 500);
    test::processPendingEvents();
    EXPECT_EQ(view->panel()->geometry(), QRect(30, 30, 750, 440));
}

TEST_F(LauncherViewTest, APickerIsHostedInTheCardOverTheDimmedPanelAndEscapeClosesIt)
{
    // The factory builds a widget only for the move-target picker; any other picker gets nullptr,
    // which the copy-target step below relies on.
    view->setPickerFactory(
        [](LauncherViewModel::Picker picker, LauncherViewModel &model, QWidget *parent) -> QWidget * {
            if (picker != LauncherViewModel::Picker::moveTarget) {
                return nullptr;
            }
            auto *widget = new QPushButton(QStringLiteral("targets"), parent);
            widget->setObjectName(QStringLiteral("HostedPicker"));
            widget->setFixedSize(300, 120);
            // The model is captured by reference, so a click cancels the picker through the same
            // view-model the view watches.
            QObject::connect(widget, &QPushButton::clicked, [&model] { model.cancelActivePicker(); });
            return widget;
        });
    show();
    model->openPicker(LauncherViewModel::MoveTargetPicker{moveItem(QStringLiteral("reviewer"))});
    test::processPendingEvents();
    // Opening a picker dims the panel and hosts the factory's widget in the modal card.
    EXPECT_TRUE(view->isDimmed());
    QWidget *card = view->modalCard();
    ASSERT_NE(card, nullptr);
    auto *hosted = card->findChild<QPushButton *>(QStringLiteral("HostedPicker"));
    ASSERT_NE(hosted, nullptr);
    // Panel and card share their centre (to the pixel: odd sizes round).
    const QPoint offset = card->geometry().center() - view->panel()->geometry().center();
    // A tolerance of 1 px on each axis allows for rounding when one size is odd.
    EXPECT_LE(std::abs(offset.x()), 1);
    EXPECT_LE(std::abs(offset.y()), 1);

    // Escape with the field focused cancels the picker rather than closing the launcher.
    EXPECT_TRUE(sendKey(field(), Qt::Key_Escape));
    EXPECT_EQ(model->openPickerState<LauncherViewModel::MoveTargetPicker>(), nullptr);
    EXPECT_FALSE(view->isDimmed());
    EXPECT_EQ(view->modalCard(), nullptr);
    // Cancelling a picker must not count as a close.
    EXPECT_EQ(closes, 0);

    // The picker's own answer closes it too.
    model->openPicker(LauncherViewModel::MoveTargetPicker{moveItem(QStringLiteral("reviewer"))});
    // Nothing is processed between the click and the check, so the card must go away during the
    // cancel itself.
    view->modalCard()->findChild<QPushButton *>(QStringLiteral("HostedPicker"))->click();
    EXPECT_EQ(view->modalCard(), nullptr);

    // A picker nothing can draw closes again instead of leaving the panel dimmed.
    model->openPicker(LauncherViewModel::CopyTargetPicker{moveItem(QStringLiteral("reviewer"))});
    // The copy-target picker gets no widget, and the picker closes again; the wait allows for that
    // close being queued.
    ASSERT_TRUE(test::runEventsUntil([&] { return !model->hasActiveModal(); }));
    EXPECT_FALSE(view->isDimmed());

    // Without a picker Escape closes the launcher.
    sendKey(field(), Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
}

TEST_F(LauncherViewTest, ClearButtonShowsWithTextAndClearingKeepsTheFocusInTheField)
{
    show();
    // The clear button is hidden while the field is empty.
    QToolButton *clear = view->searchField()->clearButton();
    EXPECT_TRUE(clear->isHidden());
    EXPECT_EQ(field()->placeholderText(), QStringLiteral("What would you like to do?"));
    EXPECT_EQ(field()->font().pixelSize(), 18);
    // Either the requested font is fixed-pitch or the font the system matched to it is.
    EXPECT_TRUE(field()->font().fixedPitch() || QFontInfo(field()->font()).fixedPitch());

    // The text argument matters: the line edit inserts what the event carries, not the key code.
    sendKey(field(), Qt::Key_R, Qt::NoModifier, QStringLiteral("r"));
    EXPECT_EQ(model->searchText(), QStringLiteral("r"));
    EXPECT_FALSE(clear->isHidden());

    // Moves the focus to the search field's container, away from the line edit, so the refocus
    // below is a real change.
    view->searchField()->setFocus(); // somewhere else in the panel
    clear->click();
    // Clearing empties both the view-model's search text and the line edit.
    EXPECT_TRUE(model->searchText().isEmpty());
    EXPECT_TRUE(field()->text().isEmpty());
    EXPECT_TRUE(clear->isHidden());
    // Focus returns through the event loop, hence the wait of up to 2 s.
    EXPECT_TRUE(test::runEventsUntil([&] { return field()->hasFocus(); }, 2000));
}

TEST_F(LauncherViewTest, KeysReachTheViewModelWithTheirModifiersMapped)
{
    // One key event as built, and the press the view-model is expected to receive from it.
    struct Row {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        LauncherKey expected;
        QString character;
        bool command, shift, option, control;
    };
    // Keypad Enter counts as return and Backtab as Tab with shift. Control maps to command, Alt to
    // option and Meta to control. The character comes from the key, not from the control code in
    // the text: "\x0b" still gives "k".
    const Row rows[] = {
        {Qt::Key_Escape, Qt::NoModifier, {}, LauncherKey::escape, {}, false, false, false, false},
        {Qt::Key_Enter, Qt::KeypadModifier, {}, LauncherKey::returnKey, {}, false, false, false, false},
        {Qt::Key_Backtab, Qt::ShiftModifier, {}, LauncherKey::tab, {}, false, true, false, false},
        {Qt::Key_K, Qt::ControlModifier, QStringLiteral("\x0b"), LauncherKey::other, QStringLiteral("k"), true, false,
         false, false},
        {Qt::Key_T, Qt::AltModifier | Qt::MetaModifier, QStringLiteral("t"), LauncherKey::other, QStringLiteral("t"),
         false, false, true, true},
        {0xe9, Qt::NoModifier, QStringLiteral("é"), LauncherKey::other, QStringLiteral("é"), false, false, false,
         false},
    };
    // Every row must produce a press; each field is compared with the row's key code attached for
    // the failure message.
    for (const Row &row : rows) {
        const QKeyEvent event(QEvent::KeyPress, row.key, row.modifiers, row.text);
        const std::optional<LauncherKeyPress> press = launcherKeyPress(event);
        ASSERT_TRUE(press.has_value()) << row.key;
        EXPECT_EQ(press->key, row.expected) << row.key;
        EXPECT_EQ(press->character, row.character) << row.key;
        EXPECT_EQ(press->command, row.command) << row.key;
        EXPECT_EQ(press->shift, row.shift) << row.key;
        EXPECT_EQ(press->option, row.option) << row.key;
        EXPECT_EQ(press->control, row.control) << row.key;
    }
    // A press of a modifier alone yields no press at all.
    EXPECT_FALSE(launcherKeyPress(QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier)).has_value());
    // The final true marks the event as an autorepeat, which must reach the press as isRepeat.
    const QKeyEvent repeat(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), true);
    EXPECT_TRUE(launcherKeyPress(repeat)->isRepeat);
}

TEST(WindowStyleTest, LauncherColoursResolveAgainstThePalette)
{
    // Two palettes that differ only in window and text colours; both share one highlight so the
    // accent rows can be compared across schemes.
    QPalette light;
    light.setColor(QPalette::Window, QColor(0xf0, 0xf0, 0xf0));
    light.setColor(QPalette::WindowText, Qt::black);
    light.setColor(QPalette::Highlight, QColor(0x30, 0x70, 0xe0));
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, Qt::white);

    // The scheme follows the palette: a pale window reads as light, a dark one as dark.
    EXPECT_EQ(WindowStyle::colorScheme(light), ColorScheme::light);
    EXPECT_EQ(WindowStyle::colorScheme(dark), ColorScheme::dark);
    struct Row {
        LauncherColor color;
        const QPalette &palette;
        QColor expected;
    };
    // Dark values are fixed colours. The light surface and border derive from the text colour, and
    // selection from the palette's highlight at 80 %.
    const Row rows[] = {
        // Dark: surface black at 90 %, border white at 15 %, shadow black at 50 %.
        {AppColors::surfacePrimary(ColorScheme::dark), dark, QColor(0, 0, 0, qRound(0.9 * 255))},
        {AppColors::stroke(ColorScheme::dark), dark, QColor(255, 255, 255, qRound(0.15 * 255))},
        {AppColors::shadow(ColorScheme::dark), dark, QColor(0, 0, 0, qRound(0.5 * 255))},
        // Light: surface the text colour at 5 %, shadow black at 15 %, the accent from the palette.
        {AppColors::surfacePrimary(ColorScheme::light), light, QColor(0, 0, 0, qRound(0.05 * 255))},
        {AppColors::shadow(ColorScheme::light), light, QColor(0, 0, 0, qRound(0.15 * 255))},
        {AppColors::selectionBackground(ColorScheme::light), light, QColor(0x30, 0x70, 0xe0, qRound(0.8 * 255))},
        {AppColors::selectionBackground(ColorScheme::dark), dark, QColor(0x30, 0x70, 0xe0, qRound(0.8 * 255))},
    };
    for (const Row &row : rows) {
        const QColor resolved = WindowStyle::resolve(row.color, row.palette);
        // RGB must match exactly; alpha may differ by 1, since the fractions are rounded to 0-255
        // on both sides.
        EXPECT_EQ(resolved.rgb(), row.expected.rgb()) << row.expected.name().toStdString();
        EXPECT_NEAR(resolved.alpha(), row.expected.alpha(), 1) << row.expected.name().toStdString();
    }
    // The border of the light panel is the secondary colour: the text colour, weaker than the primary at 20 %.
    const QColor border = WindowStyle::resolve(AppColors::stroke(ColorScheme::light), light);
    EXPECT_EQ(border.rgb(), QColor(Qt::black).rgb());
    EXPECT_LT(border.alphaF(), 0.2);
}

namespace {

// The launcher as the application opens it: its window, the view and the real results section over a real
// view-model.
class LauncherPanelTest : public test::ResultsSectionFixture {
protected:
    // Runs before the fixture's base is torn down. It restores the application font that build may
    // have changed, so later tests start from the same font.
    ~LauncherPanelTest() override
    {
        // Dropping the window first ensures the widgets stop watching the view-model before the
        // fixture destroys it.
        window.reset(); // the view and the section go with it, before the view-model they watch
        QApplication::setFont(m_font);
    }

    void SetUp() override
    {
        // Grabs and window activation need a real window system, so any other platform skips.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X server";
        }
    }

    // Builds the window as the application does. The font is applied after the widgets were made, as a desktop may
    // change it while the application runs: nothing may keep a height measured before.
    void build(std::optional<int> pointSize = std::nullopt)
    {
        // makeSection comes from the fixture; the section is then handed to the view through
        // release().
        makeSection();
        auto *view = new LauncherView(vm());
        view->setResultsSection(section.release());
        // Uses the fixture's notifications, scheduler and toasts along with this class's
        // permission manager and focus observer.
        window = std::make_unique<LauncherWindow>(LauncherWindow::Services{
            notifications, m_permissions, m_focusObserver, scheduler, &toasts.manager(), nullptr});
        window->setView(view);
        // Applied last, after every widget exists, so any height cached from the earlier font
        // shows up as clipped rows.
        if (pointSize) {
            QFont font = QApplication::font();
            font.setPointSize(*pointSize);
            QApplication::setFont(font);
        }
    }

    void open()
    {
        window->show();
        // Waits until the window is mapped, so later geometry comes from a real layout.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    LauncherView &view() const { return *window->view(); }
    // The cast assumes the view's results section is a LauncherResultsSection.
    LauncherResultsSection &results() const { return static_cast<LauncherResultsSection &>(*view().resultsSection()); }
    // The catalog shows its own list; a typed query shows the result list. Tests measure whichever
    // is on screen.
    ResultListView &shownList() const
    {
        return results().content() == LauncherResultsSection::Content::catalog ? results().catalog().list()
                                                                               : results().resultList();
    }

    // Waits until the window has grown to show the panel and the list has stopped scrolling.
    void settle()
    {
        // All three must hold at once: the window has reached the wanted height, scrolling has
        // stopped, and the panel has its final height.
        ASSERT_TRUE(test::runEventsUntil([&] {
            return window->height() >= view().idealHeight() && !shownList().isScrolling() &&
                   view().panel()->height() == view().panelHeight();
        })) << window->height()
            << " for " << view().idealHeight();
        // settleLayout comes from the fixture and runs after the window stops changing.
        settleLayout();
    }

    // The rows in sight of the list, with their bounds in its viewport.
    static std::vector<std::pair<int, QRect>> rowsInSight(const ResultListView &list)
    {
        std::vector<std::pair<int, QRect>> out;
        for (int row = 0; row < list.model()->rowCount(); ++row) {
            const QRect rect = list.visualRect(list.model()->index(row, 0));
            if (rect.intersects(list.viewport()->rect())) {
                out.emplace_back(row, rect);
            }
        }
        return out;
    }

    // The list's viewport in the panel's coordinates.
    QRect viewportInPanel(const ResultListView &list) const
    {
        // The viewport's top-left mapped into panel coordinates, with its own size.
        return {list.viewport()->mapTo(view().panel(), QPoint(0, 0)), list.viewport()->size()};
    }

    test::FakeFrontApplicationTracker m_tracker;
    test::FakeAccessibilityTrust m_trust;
    // Members initialise in declaration order, so the tracker and trust are built before the
    // permission manager that takes them.
    PermissionManager m_permissions{m_tracker, m_trust, QCoreApplication::applicationPid()};
    AppFocusObserver m_focusObserver{m_tracker, scheduler};
    std::unique_ptr<LauncherWindow> window;

private:
    // Captured when the fixture is constructed, before build can change the font, so the
    // destructor can restore it.
    QFont m_font = QApplication::font();
};

// Rows with ids "row-0", "row-1"… and titles "Row number N"; the tests type "row" and expect them
// as results.
QList<SearchResult> numberedRows(int count)
{
    QList<SearchResult> out;
    for (int i = 0; i < count; ++i) {
        out.append(test::makeRow(QStringLiteral("row-%1").arg(i), QStringLiteral("Row number %1").arg(i)));
    }
    return out;
}

// Ten tools in four categories: four skills, three commands, two agents and one workflow. This
// gives the catalog several section titles among its rows.
void fillCatalog(ToolsManager &tools)
{
    QList<ToolItem> items;
    for (const char *name : {"code-review", "refactor", "write-tests", "explain"}) {
        items.append(test::makeTool(QString::fromUtf8(name), ToolCategory::skill));
    }
    for (const char *name : {"deploy", "commit", "release-notes"}) {
        items.append(test::makeTool(QString::fromUtf8(name), ToolCategory::command));
    }
    for (const char *name : {"test-runner", "reviewer"}) {
        items.append(test::makeTool(QString::fromUtf8(name), ToolCategory::agent));
    }
    items.append(test::makeTool(QStringLiteral("ship-it"), ToolCategory::workflow));
    tools.refreshAll(items, {});
}

// Application font size, compact rows, the catalog (else a typed query's results).
class LauncherPanelRowsTest : public LauncherPanelTest,
                              public ::testing::WithParamInterface<std::tuple<int, bool, bool>> {};

} // namespace

TEST_P(LauncherPanelRowsTest, TheFirstOpeningShowsWholeRowsAndKeyboardScrollingKeepsTheSelectedRowWhole)
{
    // Font size, compact layout and catalog-or-results, as instantiated below.
    const auto [pointSize, compact, catalog] = GetParam();
    layout = compact ? QStringLiteral("compact") : QStringLiteral("normal");
    // Fourteen rows, more than the panel shows, so keyboard scrolling has somewhere to go.
    provider->rows = numberedRows(14);
    if (catalog) {
        fillCatalog(tools);
    }
    build(pointSize);
    open();
    if (catalog) {
        ASSERT_TRUE(
            test::runEventsUntil([&] { return results().content() == LauncherResultsSection::Content::catalog; }));
    } else {
        QTest::keyClicks(view().searchField()->lineEdit(), QStringLiteral("row"));
        // Advances the manual clock past the debounce; otherwise the typed query would never be
        // searched.
        scheduler.advance(LauncherViewModel::kDebounce);
        ASSERT_TRUE(
            test::runEventsUntil([&] { return results().content() == LauncherResultsSection::Content::results; }));
    }
    settle();

    // The panel lies inside the window, the list inside the panel, and every row in sight whole, its bottom margin
    // included: the edge below the list cuts none.
    ResultListView &list = shownList();
    const QRect panel = view().panel()->geometry();
    // The panel must fit inside the view; the failure prints its bottom edge against the view
    // height.
    EXPECT_TRUE(view().rect().contains(panel)) << panel.bottom() << " in " << view().height();
    const QRect viewport = viewportInPanel(list);
    // The viewport must end inside the panel, so the panel edge cannot cut a row.
    EXPECT_LE(viewport.bottom(), panel.height() - 1);
    const auto inSight = rowsInSight(list);
    // At least four rows in sight, so a list with nearly nothing shown cannot pass.
    ASSERT_GE(inSight.size(), 4u);
    // A row is whole when it starts at or below the viewport's top and ends above its bottom.
    const auto whole = [&list](const QRect &rect) {
        return rect.top() >= 0 && rect.bottom() < list.viewport()->height();
    };
    for (const auto &[row, rect] : inSight) {
        EXPECT_TRUE(whole(rect)) << "row " << row << " spans " << rect.top() << ".." << rect.bottom()
                                 << " of a viewport " << list.viewport()->height() << " high";
    }
    const auto &model = static_cast<const ResultListModel &>(*list.model());
    const int resultCount = model.resultCount();

    // Down to the first row that was out of sight, to the last, and back up to the first: the selected row shows
    // whole each time, clear of a pinned section title.
    int firstHidden = 0;
    for (const auto &[row, rect] : inSight) {
        if (model.flatIndex(row) >= 0) {
            firstHidden = model.flatIndex(row) + 1;
        }
    }
    ASSERT_LT(firstHidden, resultCount) << "the list must be longer than what it shows";
    QLineEdit *field = view().searchField()->lineEdit();
    for (const int target : {firstHidden, resultCount - 1, 0}) {
        // Capped at 100 presses, so a selection that never arrives fails the check below instead
        // of looping forever.
        for (int presses = 0; presses < 100 && vm().selectedIndex() != target; ++presses) {
            QTest::keyClick(field, vm().selectedIndex() < target ? Qt::Key_Down : Qt::Key_Up);
        }
        ASSERT_EQ(vm().selectedIndex(), target);
        // Selection starts a scroll; the row is measured only after it ends.
        ASSERT_TRUE(test::runEventsUntil([&] { return !list.isScrolling(); }));
        // The view-model selects by flat index; the model converts it back to a list row that can
        // carry section titles.
        const QRect selected = list.visualRect(model.index(model.rowForFlatIndex(target), 0));
        EXPECT_TRUE(whole(selected)) << "row " << target << " spans " << selected.top() << ".." << selected.bottom()
                                     << " of " << list.viewport()->height();
        // When a section title is pinned at the top, the selected row must start below it so the
        // title does not hide it.
        if (const std::optional<ResultListView::PinnedTitle> pinned = list.pinnedTitle()) {
            EXPECT_GE(selected.top(), pinned->top + ResultRowDelegate::headerHeight()) << "row " << target;
        }
    }
}

// 4 sizes × 2 layouts × 2 contents give 16 cases, named for example "12pt_compact_catalog".
INSTANTIATE_TEST_SUITE_P(FontsLayoutsAndContents, LauncherPanelRowsTest,
                         ::testing::Combine(::testing::Values(9, 10, 12, 14), ::testing::Bool(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool, bool>> &info) {
                             return std::to_string(std::get<0>(info.param)) + "pt_" +
                                    (std::get<1>(info.param) ? "compact" : "normal") + "_" +
                                    (std::get<2>(info.param) ? "catalog" : "results");
                         });

namespace {

// A copy of the palette with only the accent, the Highlight role, replaced.
QPalette withAccent(QPalette palette, const QColor &accent)
{
    palette.setColor(QPalette::Highlight, accent);
    return palette;
}

// The pixel inside rect that stands out most against the background: the core of what is drawn there.
QColor strongestAgainst(const QImage &image, const QRect &rect, const QColor &background)
{
    // Starting from the background means an area with nothing drawn returns the background itself,
    // at ratio 1. With the strict comparison, the first pixel found wins a tie.
    QColor strongest = background;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (WindowStyle::contrastRatio(pixel, background) > WindowStyle::contrastRatio(strongest, background)) {
                strongest = pixel;
            }
        }
    }
    return strongest;
}

} // namespace

TEST(WindowStyleTest, ContrastFollowsTheWcagFormula)
{
    // The ratio is symmetric and ranges from 1 to 21, white against black.
    EXPECT_NEAR(WindowStyle::contrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
    EXPECT_NEAR(WindowStyle::contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    // Grey 0x77 falls just below 4.5 on white and 0x76 just above, so the pair checks the formula
    // right at the text threshold.
    EXPECT_NEAR(WindowStyle::contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
    EXPECT_NEAR(WindowStyle::contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
    // The relative luminance of pure red is its coefficient alone.
    EXPECT_NEAR(WindowStyle::relativeLuminance(QColor(0xff, 0, 0)), 0.2126, 1e-4);
    EXPECT_NEAR(WindowStyle::contrastRatio(QColor(0x30, 0x70, 0xe0), QColor(0x30, 0x70, 0xe0)), 1.0, 1e-9);
}

TEST_F(LauncherPanelTest, TheSelectedRowStandsApartFromThePanelAndTheHoveredRowWithItsTextReadable)
{
    // Fusion's standard palette serves as the light case, so the test does not depend on the
    // desktop's theme.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const QPalette light = fusion->standardPalette();
    const QPalette dark = test::darkScreenshotPalette();
    // Pale and deep accents in both schemes check that the selection is adjusted to stay readable
    // whatever colour the desktop supplies.
    const struct {
        const char *name;
        QPalette palette;
    } cases[] = {
        {"light", light},
        {"dark", dark},
        {"light with a pale accent", withAccent(light, QColor(0xff, 0xd5, 0x4f))},
        {"dark with a deep accent", withAccent(dark, QColor(0x1c, 0x2a, 0x6b))},
        {"dark with a pale accent", withAccent(dark, QColor(0x9f, 0xd8, 0xff))},
    };
    provider->rows = numberedRows(6);
    build();
    open();
    search(QStringLiteral("row"));
    // Row 1 is selected, row 3 will be hovered, and row 4 stays plain to give the panel colour.
    vm().setSelectedIndex(1);
    settle();
    ResultListView &list = results().resultList();
    // Maps a row's rectangle into panel coordinates, because the image is a grab of the panel.
    const auto rowRect = [&](int row) {
        const QRect rect = list.visualRect(list.model()->index(row, 0));
        return QRect(list.viewport()->mapTo(view().panel(), rect.topLeft()), rect.size());
    };
    // A point of the row's fill: inside its rounded background, left of the icon.
    const auto fillPoint = [&](int row) {
        // 4 px in from the row's margin lies inside the rounded fill and left of the icon, away
        // from text and corners.
        return QPoint(rowRect(row).left() + ResultRowDelegate::kMarginHorizontal + 4, rowRect(row).center().y());
    };
    // The pointer rests on row 3 for every palette; only the colours change between cases.
    QTest::mouseMove(list.viewport(), list.visualRect(list.model()->index(3, 0)).center());

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        window->setPalette(c.palette);
        QImage image;
        // The pointer's row shows its hover fill once the pointer's arrival has been handled.
        ASSERT_TRUE(test::runEventsUntil([&] {
            image = view().panel()->grab().toImage();
            return image.pixel(fillPoint(3)) != image.pixel(fillPoint(4));
        }));
        const QColor selected = image.pixelColor(fillPoint(1));
        const QColor hovered = image.pixelColor(fillPoint(3));
        const QColor panel = image.pixelColor(fillPoint(4));
        // 3:1 is the WCAG threshold for non-text contrast, applied to the plain panel and to the
        // hover fill alike.
        EXPECT_GE(WindowStyle::contrastRatio(selected, panel), 3.0) << selected.name().toStdString();
        EXPECT_GE(WindowStyle::contrastRatio(selected, hovered), 3.0) << selected.name().toStdString();

        // Every text drawn on the fill: the title where the text stack begins, the subtitle after it, the type and
        // provider pills at the right end.
        const QRect row = rowRect(1);
        // The title starts after the row margin, the inset, the icon box and one spacing.
        const int textLeft = row.left() + ResultRowDelegate::kMarginHorizontal + ResultRowDelegate::kInsetHorizontal +
                             ResultRowDelegate::metrics(false).iconBox + ResultRowDelegate::kSpacing;
        // The title's width is measured in the row's title font, 13 pt medium, so the subtitle
        // area starts just past it.
        const int titleWidth = qCeil(QFontMetricsF(ResultStyle::makeFont(13, ResultStyle::Weight::medium))
                                         .horizontalAdvance(QStringLiteral("row-1")));
        const int subtitleLeft = textLeft + titleWidth + ResultRowDelegate::metrics(false).textSpacing;
        const int contentRight =
            row.right() - ResultRowDelegate::kMarginHorizontal - ResultRowDelegate::kInsetHorizontal;
        const struct {
            const char *what;
            QRect area;
        } texts[] = {
            {"title", QRect(textLeft, row.center().y() - 8, titleWidth, 16)},
            {"subtitle", QRect(subtitleLeft + 2, row.center().y() - 8, 40, 16)},
            {"pills", QRect(contentRight - 60, row.center().y() - 8, 60, 16)},
        };
        for (const auto &t : texts) {
            const QColor ink = strongestAgainst(image, t.area, selected);
            // 4.5:1 is the WCAG threshold for normal text; the darkest or brightest pixel in each
            // area stands for its glyphs.
            EXPECT_GE(WindowStyle::contrastRatio(ink, selected), 4.5) << t.what << " " << ink.name().toStdString();
        }

        // Still the accent: its hue, made lighter or darker only.
        const QColor accent = c.palette.color(QPalette::Highlight);
        // A hue within 0.01 of the accent's shows the fill was only lightened or darkened, not
        // recoloured.
        EXPECT_NEAR(selected.hsvHueF(), accent.hsvHueF(), 0.01)
            << selected.name().toStdString() << " for " << accent.name().toStdString();
    }
}

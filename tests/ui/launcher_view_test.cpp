#include "base/notification_center.h"
#include "launcher/launcher_view_model.h"
#include "support/event_loop.h"
#include "support/manual_scheduler.h"
#include "ui/launcher/launcher_search_field.h"
#include "ui/launcher/launcher_view.h"
#include "ui/style/window_style.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

// A results section of a chosen height, as the real one reports its size.
class SizedSection final : public QWidget {
public:
    QSize sizeHint() const override { return {750, height}; }
    void setWantedHeight(int value)
    {
        height = value;
        updateGeometry();
    }
    int height = 0;
};

class LauncherViewTest : public ::testing::Test {
protected:
    LauncherViewTest()
    {
        LauncherViewModel::Dependencies deps;
        deps.scheduler = &scheduler;
        deps.notifications = &notifications;
        model = std::make_unique<LauncherViewModel>(
            std::move(deps), [this](std::function<void()>) { ++closes; }, nullptr);
        view = std::make_unique<LauncherView>(*model);
        view->resize(810, 200);
        section = new SizedSection;
        view->setResultsSection(section);
    }

    void show()
    {
        view->show();
        view->activateWindow();
        test::runEventsUntil([&] { return view->isActiveWindow(); }, 2000);
        test::processPendingEvents();
    }

    bool sendKey(QWidget *target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(target, &press);
        return press.isAccepted();
    }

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

    test::ManualScheduler scheduler;
    NotificationCenter notifications;
    int closes = 0;
    std::unique_ptr<LauncherViewModel> model;
    std::unique_ptr<LauncherView> view;
    SizedSection *section = nullptr;
};

} // namespace

TEST_F(LauncherViewTest, PanelIsCentredInsideTheMarginsAndAsTallAsItsContent)
{
    show();
    // The search row alone: 60 high, centred in the 140 left inside the margins.
    EXPECT_EQ(view->panel()->geometry(), QRect(30, 70, 750, 60));
    EXPECT_EQ(view->idealHeight(), 120);
    EXPECT_FALSE(view->isDimmed());
    EXPECT_EQ(view->modalCard(), nullptr);

    // A section that grows makes the panel and the wanted window height follow.
    std::vector<int> announced;
    QObject::connect(view.get(), &LauncherView::idealHeightChanged, [&](int h) { announced.push_back(h); });
    section->setWantedHeight(380);
    ASSERT_TRUE(test::runEventsUntil([&] { return view->panel()->height() == 440; }));
    EXPECT_EQ(announced, std::vector<int>{500});
    view->resize(810, 500);
    test::processPendingEvents();
    EXPECT_EQ(view->panel()->geometry(), QRect(30, 30, 750, 440));
}

TEST_F(LauncherViewTest, APickerIsHostedInTheCardOverTheDimmedPanelAndEscapeClosesIt)
{
    view->setPickerFactory(
        [](LauncherViewModel::Picker picker, LauncherViewModel &model, QWidget *parent) -> QWidget * {
            if (picker != LauncherViewModel::Picker::moveTarget) {
                return nullptr;
            }
            auto *widget = new QPushButton(QStringLiteral("targets"), parent);
            widget->setObjectName(QStringLiteral("HostedPicker"));
            widget->setFixedSize(300, 120);
            QObject::connect(widget, &QPushButton::clicked, [&model] { model.cancelActivePicker(); });
            return widget;
        });
    show();
    model->openPicker(LauncherViewModel::MoveTargetPicker{moveItem(QStringLiteral("reviewer"))});
    test::processPendingEvents();
    EXPECT_TRUE(view->isDimmed());
    QWidget *card = view->modalCard();
    ASSERT_NE(card, nullptr);
    auto *hosted = card->findChild<QPushButton *>(QStringLiteral("HostedPicker"));
    ASSERT_NE(hosted, nullptr);
    // Panel and card share their centre (to the pixel: odd sizes round).
    const QPoint offset = card->geometry().center() - view->panel()->geometry().center();
    EXPECT_LE(std::abs(offset.x()), 1);
    EXPECT_LE(std::abs(offset.y()), 1);

    // Escape with the field focused cancels the picker rather than closing the launcher.
    EXPECT_TRUE(sendKey(field(), Qt::Key_Escape));
    EXPECT_EQ(model->openPickerState<LauncherViewModel::MoveTargetPicker>(), nullptr);
    EXPECT_FALSE(view->isDimmed());
    EXPECT_EQ(view->modalCard(), nullptr);
    EXPECT_EQ(closes, 0);

    // The picker's own answer closes it too.
    model->openPicker(LauncherViewModel::MoveTargetPicker{moveItem(QStringLiteral("reviewer"))});
    view->modalCard()->findChild<QPushButton *>(QStringLiteral("HostedPicker"))->click();
    EXPECT_EQ(view->modalCard(), nullptr);

    // A picker nothing can draw closes again instead of leaving the panel dimmed.
    model->openPicker(LauncherViewModel::CopyTargetPicker{moveItem(QStringLiteral("reviewer"))});
    ASSERT_TRUE(test::runEventsUntil([&] { return !model->hasActiveModal(); }));
    EXPECT_FALSE(view->isDimmed());

    // Without a picker Escape closes the launcher.
    sendKey(field(), Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
}

TEST_F(LauncherViewTest, ClearButtonShowsWithTextAndClearingKeepsTheFocusInTheField)
{
    show();
    QToolButton *clear = view->searchField()->clearButton();
    EXPECT_TRUE(clear->isHidden());
    EXPECT_EQ(field()->placeholderText(), QStringLiteral("What would you like to do?"));
    EXPECT_EQ(field()->font().pixelSize(), 18);
    EXPECT_TRUE(field()->font().fixedPitch() || QFontInfo(field()->font()).fixedPitch());

    sendKey(field(), Qt::Key_R, Qt::NoModifier, QStringLiteral("r"));
    EXPECT_EQ(model->searchText(), QStringLiteral("r"));
    EXPECT_FALSE(clear->isHidden());

    view->searchField()->setFocus(); // somewhere else in the panel
    clear->click();
    EXPECT_TRUE(model->searchText().isEmpty());
    EXPECT_TRUE(field()->text().isEmpty());
    EXPECT_TRUE(clear->isHidden());
    EXPECT_TRUE(test::runEventsUntil([&] { return field()->hasFocus(); }, 2000));
}

TEST_F(LauncherViewTest, KeysReachTheViewModelWithTheirModifiersMapped)
{
    struct Row {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        LauncherKey expected;
        QString character;
        bool command, shift, option, control;
    };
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
    EXPECT_FALSE(launcherKeyPress(QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier)).has_value());
    const QKeyEvent repeat(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), true);
    EXPECT_TRUE(launcherKeyPress(repeat)->isRepeat);
}

TEST(WindowStyleTest, LauncherColoursResolveAgainstThePalette)
{
    QPalette light;
    light.setColor(QPalette::Window, QColor(0xf0, 0xf0, 0xf0));
    light.setColor(QPalette::WindowText, Qt::black);
    light.setColor(QPalette::Highlight, QColor(0x30, 0x70, 0xe0));
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, Qt::white);

    EXPECT_EQ(WindowStyle::colorScheme(light), ColorScheme::light);
    EXPECT_EQ(WindowStyle::colorScheme(dark), ColorScheme::dark);
    struct Row {
        LauncherColor color;
        const QPalette &palette;
        QColor expected;
    };
    const Row rows[] = {
        // Dark: surface black at 90 %, border white at 15 %, shadow black at 50 %.
        {AppColors::surfacePrimary(ColorScheme::dark), dark, QColor(0, 0, 0, qRound(0.9 * 255))},
        {AppColors::stroke(ColorScheme::dark), dark, QColor(255, 255, 255, qRound(0.15 * 255))},
        {AppColors::shadow(ColorScheme::dark), dark, QColor(0, 0, 0, qRound(0.5 * 255))},
        // Light: surface the text colour at 5 %, shadow black at 15 %, the accent from the palette.
        {AppColors::surfacePrimary(ColorScheme::light), light, QColor(0, 0, 0, qRound(0.05 * 255))},
        {AppColors::shadow(ColorScheme::light), light, QColor(0, 0, 0, qRound(0.15 * 255))},
        {AppColors::selectionBackground(ColorScheme::light), light, QColor(0x30, 0x70, 0xe0, qRound(0.8 * 255))},
        {AppColors::selectionBackground(ColorScheme::dark), dark, QColor(28, 28, 30)},
    };
    for (const Row &row : rows) {
        const QColor resolved = WindowStyle::resolve(row.color, row.palette);
        EXPECT_EQ(resolved.rgb(), row.expected.rgb()) << row.expected.name().toStdString();
        EXPECT_NEAR(resolved.alpha(), row.expected.alpha(), 1) << row.expected.name().toStdString();
    }
    // The border of the light panel is the secondary colour: the text colour, weaker than the primary at 20 %.
    const QColor border = WindowStyle::resolve(AppColors::stroke(ColorScheme::light), light);
    EXPECT_EQ(border.rgb(), QColor(Qt::black).rgb());
    EXPECT_LT(border.alphaF(), 0.2);
}

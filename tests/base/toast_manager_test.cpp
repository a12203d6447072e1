/*
 * Drives the toast manager on a manual scheduler with a fake presenter, so every show, hide and
 * panel release can be checked at an exact virtual millisecond. The presenter appends one Timeline
 * record per panel it makes and returns a FakePanel holding that record's index, so the panel's
 * show, hide and destructor all write into the shared Timeline. Show requests wait until deliver()
 * runs pending events, and advanceTo() moves the scheduler to an absolute time since the test
 * began. The timings checked are a 4 s default hold, a 300 ms gap after each hide, and a 6 s hold
 * for action toasts.
 */
#include "base/toast_manager.h"
#include "support/event_loop.h"
#include "support/manual_scheduler.h"

#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <chrono>

using namespace mivolk;
using namespace std::chrono_literals;

namespace {

// Records, in virtual milliseconds since the test began, when each panel was made, shown and told to hide.
struct Timeline {
    struct Panel {
        ToastContent content;
        // -1 means show() was never called; hiddenAt is a list so a repeated hide would show up as
        // a second entry.
        qint64 shownAt = -1;
        QList<qint64> hiddenAt;
        bool destroyed = false;
    };
    // start is read once here, so elapsed() counts from the fixture's construction and the first
    // panel, shown before any advance, records 0.
    explicit Timeline(const test::ManualScheduler &clock) : clock(clock), start(clock.now()) {}
    qint64 elapsed() const { return start.msecsTo(clock.now()); }

    const test::ManualScheduler &clock;
    QDateTime start;
    QList<Panel> panels;
};

class FakePanel final : public ToastPanel {
public:
    FakePanel(Timeline &timeline, qsizetype index) : m_timeline(timeline), m_index(index) {}
    // Marks the record instead of removing it, so tests can check when the manager released a
    // panel; the index stays valid because records are only ever appended.
    ~FakePanel() override { m_timeline.panels[m_index].destroyed = true; }
    void show() override { m_timeline.panels[m_index].shownAt = m_timeline.elapsed(); }
    void hide() override { m_timeline.panels[m_index].hiddenAt.append(m_timeline.elapsed()); }

private:
    Timeline &m_timeline;
    qsizetype m_index;
};

class FakePresenter final : public ToastPresenter {
public:
    explicit FakePresenter(Timeline &timeline) : m_timeline(timeline) {}
    std::unique_ptr<ToastPanel> createPanel(const ToastContent &content) override
    {
        Timeline::Panel panel;
        panel.content = content;
        m_timeline.panels.append(panel);
        // The index is that of the record just appended, so show() can write to it on its first
        // call.
        return std::make_unique<FakePanel>(m_timeline, m_timeline.panels.size() - 1);
    }

private:
    Timeline &m_timeline;
};

class ToastManagerTest : public ::testing::Test {
protected:
    // Queued show requests reach the manager on the next event-loop turn.
    void deliver() { test::processPendingEvents(); }
    // Takes an absolute time since the test began and advances by the difference from now, e.g. at
    // 3999 advanceTo(4000) moves 1 ms; the targets within a test therefore go forward.
    void advanceTo(qint64 ms) { m_scheduler.advance(std::chrono::milliseconds(ms - m_timeline.elapsed())); }

    // Member order matters: each member refers to the ones above it, and the manager is destroyed
    // first, so panels it still owns mark their records while the Timeline is alive.
    test::ManualScheduler m_scheduler;
    Timeline m_timeline{m_scheduler};
    FakePresenter m_presenter{m_timeline};
    ToastManager m_manager{m_scheduler, m_presenter};
};

} // namespace

TEST_F(ToastManagerTest, ShowIsDeferredToTheNextTurnEvenOnTheManagersThread)
{
    m_manager.showInfo(QStringLiteral("Hello"));
    // showInfo returns before any panel exists; nothing is made until the queued request is
    // processed.
    EXPECT_TRUE(m_timeline.panels.isEmpty());
    deliver();
    ASSERT_EQ(m_timeline.panels.size(), 1);
    EXPECT_EQ(m_timeline.panels[0].content.message, QStringLiteral("Hello"));
    EXPECT_EQ(m_timeline.panels[0].content.type, ToastType::info);
    EXPECT_EQ(m_timeline.panels[0].shownAt, 0);
}

TEST_F(ToastManagerTest, BurstIsShownOneAtATimeInOrderWithTheGapAfterEachHide)
{
    m_manager.showSuccess(QStringLiteral("one"));
    m_manager.showError(QStringLiteral("two"));
    m_manager.showSuccess(QStringLiteral("three"), 2.0);
    deliver();
    ASSERT_EQ(m_timeline.panels.size(), 1);
    // The first toast is on screen and the other two wait; the queued count excludes the one
    // showing.
    EXPECT_EQ(m_manager.queuedCount(), 2u);

    advanceTo(3999);
    EXPECT_TRUE(m_timeline.panels[0].hiddenAt.isEmpty());
    advanceTo(4000);
    EXPECT_EQ(m_timeline.panels[0].hiddenAt, QList<qint64>{4000});
    advanceTo(4299);
    EXPECT_EQ(m_timeline.panels.size(), 1); // never two at once
    // The 4000 ms hold of the default toast plus the 300 ms gap gives 4300.
    advanceTo(4300);
    ASSERT_EQ(m_timeline.panels.size(), 2);
    EXPECT_TRUE(m_timeline.panels[0].destroyed); // released only after the gap
    EXPECT_EQ(m_timeline.panels[1].content.message, QStringLiteral("two"));
    EXPECT_EQ(m_timeline.panels[1].content.type, ToastType::error);
    EXPECT_EQ(m_timeline.panels[1].shownAt, 4300);

    // The error toast shown at 4300 hides at 8300, and the gap puts the third toast at 8600.
    advanceTo(8600);
    ASSERT_EQ(m_timeline.panels.size(), 3);
    EXPECT_EQ(m_timeline.panels[2].shownAt, 8600);
    advanceTo(10600); // the 2-second success toast
    EXPECT_EQ(m_timeline.panels[2].hiddenAt, QList<qint64>{10600});
    advanceTo(10900);
    // At 10600 plus the 300 ms gap the manager is idle and has left no timer pending.
    EXPECT_FALSE(m_manager.isShowingToast());
    EXPECT_EQ(m_scheduler.pendingCount(), 0u);
}

TEST_F(ToastManagerTest, ActionToastHoldsTheQueueForSixSeconds)
{
    bool ran = false;
    m_manager.showActionToast(QStringLiteral("Installed"), ToastType::success, QStringLiteral("Open"),
                              [&ran] { ran = true; });
    m_manager.showInfo(QStringLiteral("next"));
    deliver();
    ASSERT_EQ(m_timeline.panels.size(), 1);
    ASSERT_TRUE(m_timeline.panels[0].content.hasActionButton());
    m_timeline.panels[0].content.action();
    EXPECT_TRUE(ran); // the action travels unchanged to the panel; the manager never runs it itself

    // The panel hides itself after 4 s on screen; the manager still holds the queue for the full 6 s.
    advanceTo(5999);
    EXPECT_EQ(m_timeline.panels.size(), 1);
    // The 6000 ms action hold plus the 300 ms gap gives 6300.
    advanceTo(6300);
    ASSERT_EQ(m_timeline.panels.size(), 2);
    EXPECT_EQ(m_timeline.panels[1].shownAt, 6300);
}

TEST_F(ToastManagerTest, ActionButtonNeedsBothTitleAndAction)
{
    m_manager.showActionToast(QStringLiteral("a"), ToastType::info, QStringLiteral("Do"), {});
    m_manager.showActionToast(QStringLiteral("b"), ToastType::info, std::nullopt, [] {});
    deliver();
    // By 6300 both toasts have been shown: an action toast missing its title or its action is
    // still queued and shown, only without a button.
    advanceTo(6300);
    ASSERT_EQ(m_timeline.panels.size(), 2);
    EXPECT_FALSE(m_timeline.panels[0].content.hasActionButton());
    EXPECT_FALSE(m_timeline.panels[1].content.hasActionButton());
}

TEST_F(ToastManagerTest, PanelClosedEarlyStillHoldsTheQueueForItsDuration)
{
    m_manager.showInfo(QStringLiteral("first"));
    m_manager.showInfo(QStringLiteral("second"));
    deliver();
    advanceTo(1000); // the user closes the panel here; the manager does not learn of it
    advanceTo(4299);
    EXPECT_EQ(m_timeline.panels.size(), 1);
    // Still 4000 + 300, as if the panel had stayed up.
    advanceTo(4300);
    EXPECT_EQ(m_timeline.panels.size(), 2);
}

TEST_F(ToastManagerTest, ToastQueuedWhileIdleAfterAGapStartsAtOnce)
{
    m_manager.showInfo(QStringLiteral("first"));
    deliver();
    // By 10000 the first toast's hold and gap are long over, so the new toast needs no further
    // wait.
    advanceTo(10000);
    EXPECT_FALSE(m_manager.isShowingToast());
    m_manager.showWarning(QStringLiteral("later"));
    deliver();
    ASSERT_EQ(m_timeline.panels.size(), 2);
    EXPECT_EQ(m_timeline.panels[1].shownAt, 10000);
    EXPECT_EQ(m_timeline.panels[1].content.type, ToastType::warning);
}

TEST_F(ToastManagerTest, ShowFromAnotherThreadIsDeliveredOnTheManagersThread)
{
    // The show request is made on a worker thread; the test waits for the worker to finish and
    // then runs events on this thread until a panel appears.
    QThread *worker = QThread::create([this] { m_manager.showError(QStringLiteral("from a task")); });
    worker->start();
    ASSERT_TRUE(worker->wait(5000));
    delete worker;
    ASSERT_TRUE(test::runEventsUntil([this] { return !m_timeline.panels.isEmpty(); }));
    EXPECT_EQ(m_timeline.panels[0].content.message, QStringLiteral("from a task"));
}

TEST_F(ToastManagerTest, InvalidDurationDoesNotHoldTheQueue)
{
    m_manager.showToast(QStringLiteral("negative"), ToastType::info, -5.0);
    m_manager.showToast(QStringLiteral("nan"), ToastType::info, std::nan(""));
    m_manager.showInfo(QStringLiteral("third"));
    deliver();
    // Negative and NaN durations give no hold, so each toast is followed only by the 300 ms gap:
    // shown at 0, 300 and 600.
    advanceTo(600);
    ASSERT_EQ(m_timeline.panels.size(), 3);
    EXPECT_EQ(m_timeline.panels[1].shownAt, 300);
    EXPECT_EQ(m_timeline.panels[2].shownAt, 600);
}

TEST(ToastType, RawValuesIconsAndColours)
{
    struct Row {
        ToastType type;
        const char *raw;
        const char *icon;
        const char *color;
    };
    const Row rows[] = {
        {ToastType::success, "success", "checkmark.circle.fill", "green"},
        {ToastType::error, "error", "xmark.circle.fill", "red"},
        {ToastType::warning, "warning", "exclamationmark.triangle.fill", "orange"},
        {ToastType::info, "info", "info.circle.fill", "blue"},
    };
    // Each type must round-trip between its raw string and the enum and map to its icon and colour
    // name.
    for (const Row &row : rows) {
        EXPECT_EQ(toString(row.type), QLatin1String(row.raw));
        EXPECT_EQ(toastTypeFromString(QLatin1String(row.raw)), row.type);
        EXPECT_EQ(iconName(row.type), QLatin1String(row.icon));
        EXPECT_EQ(iconColorName(row.type), QLatin1String(row.color));
    }
    // Parsing is case-sensitive: a capitalised raw value yields no type.
    EXPECT_FALSE(toastTypeFromString(QStringLiteral("Success")).has_value());
}

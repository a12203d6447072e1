#pragma once

#include "base/toast_manager.h"
#include "support/event_loop.h"
#include "support/manual_scheduler.h"

#include <QtCore/QList>
#include <QtCore/QStringList>

#include <chrono>

namespace mivolk::test {

// A toast manager whose panels only record what they were made with and whether they were hidden. Its time is a
// scheduler of its own, or the test's when the test moves time itself.
class ToastRecorder final : public ToastPresenter {
public:
    ToastRecorder() : ToastRecorder(m_ownScheduler) {}
    explicit ToastRecorder(ManualScheduler &scheduler) : m_scheduler(scheduler), m_manager(scheduler, *this) {}

    std::unique_ptr<ToastPanel> createPanel(const ToastContent &content) override
    {
        m_made.append(content);
        return std::make_unique<Panel>(m_hidden);
    }

    // Lets every queued toast through (moving the scheduler on) and answers them all.
    QList<ToastContent> shown()
    {
        for (int round = 0; round < 20; ++round) {
            processPendingEvents();
            m_scheduler.advance(std::chrono::seconds(10));
        }
        return m_made;
    }

    // What has come on screen so far, leaving time where it is.
    const QList<ToastContent> &made() const { return m_made; }
    QStringList messages() const
    {
        QStringList out;
        for (const ToastContent &content : m_made) {
            out.append(content.message);
        }
        return out;
    }
    // How many of the panels have been taken down.
    int hiddenCount() const { return m_hidden; }

    ToastManager &manager() { return m_manager; }

private:
    struct Panel final : ToastPanel {
        explicit Panel(int &hidden) : m_hidden(hidden) {}
        void show() override {}
        void hide() override { ++m_hidden; }
        int &m_hidden;
    };

    ManualScheduler m_ownScheduler;
    ManualScheduler &m_scheduler;
    QList<ToastContent> m_made;
    int m_hidden = 0;
    ToastManager m_manager;
};

} // namespace mivolk::test

#pragma once

#include "base/toast_manager.h"
#include "support/event_loop.h"
#include "support/manual_scheduler.h"

#include <QtCore/QList>

#include <chrono>

namespace mivolk::test {

// A toast manager whose panels only record what they were made with. shown() lets every queued toast through.
class ToastRecorder final : public ToastPresenter {
public:
    std::unique_ptr<ToastPanel> createPanel(const ToastContent &content) override
    {
        m_shown.append(content);
        return std::make_unique<NullPanel>();
    }

    QList<ToastContent> shown()
    {
        for (int round = 0; round < 20; ++round) {
            processPendingEvents();
            m_scheduler.advance(std::chrono::seconds(10));
        }
        return m_shown;
    }

    ToastManager &manager() { return m_manager; }

private:
    struct NullPanel final : ToastPanel {
        void show() override {}
        void hide() override {}
    };

    ManualScheduler m_scheduler;
    QList<ToastContent> m_shown;
    ToastManager m_manager{m_scheduler, *this};
};

} // namespace mivolk::test

#pragma once

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <functional>

namespace mivolk::test {

// An alert runs its own event loop, so the code that opened it does not get control back until it closes. This
// watches for the application's modal message box and hands it, once shown, to `answer` from inside that loop.
class AlertWatch {
public:
    explicit AlertWatch(std::function<void(QMessageBox &)> answer) : m_answer(std::move(answer))
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box == nullptr || m_answered || !box->isVisible()) {
                return;
            }
            m_answered = true;
            m_answer(*box);
        });
        m_timer.start();
    }

    bool answered() const { return m_answered; }

private:
    std::function<void(QMessageBox &)> m_answer;
    QTimer m_timer;
    bool m_answered = false;
};

} // namespace mivolk::test

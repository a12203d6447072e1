#pragma once

// An application object that times every event the GUI thread handles, outermost deliveries only: the longest is
// the longest stretch in which the GUI thread could not have drawn. Application is QCoreApplication or QApplication.
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <algorithm>

namespace mivolk::bench {

template <typename Application>
class TimedApplication final : public Application {
public:
    using Application::Application;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth++ > 0) {
            const bool handled = Application::notify(receiver, event);
            --m_depth;
            return handled;
        }
        QElapsedTimer timer;
        timer.start();
        const bool handled = Application::notify(receiver, event);
        note(timer.nsecsElapsed());
        --m_depth;
        return handled;
    }

    void note(qint64 nanoseconds) { m_longest = std::max(m_longest, nanoseconds); }
    void reset() { m_longest = 0; }
    double longestMs() const { return double(m_longest) / 1e6; }

    // The running application, when main() made one of these.
    static TimedApplication *instance() { return static_cast<TimedApplication *>(QCoreApplication::instance()); }

private:
    int m_depth = 0;
    qint64 m_longest = 0;
};

} // namespace mivolk::bench

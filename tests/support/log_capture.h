#pragma once

#include "base/app_logger.h"

#include <QtCore/QList>
#include <QtCore/QLoggingCategory>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QtMessageHandler>

#include <algorithm>
#include <mutex>

namespace mivolk::test {

// Collects every log line written while it lives, as "<category>: <message>", and still passes them on to the
// previous handler. The product's debug and info lines, off by default, are turned on meanwhile. One capture at a time.
class LogCapture {
public:
    LogCapture()
    {
        current() = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
        QLoggingCategory::setFilterRules(AppLogger::detailedLogRule());
    }
    ~LogCapture()
    {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    bool contains(const QString &text) const
    {
        const QStringList all = lines();
        return std::any_of(all.cbegin(), all.cend(), [&](const QString &line) { return line.contains(text); });
    }
    QString joined() const { return lines().join(QLatin1Char('\n')); }
    // The lines written at one level (qCCritical is QtCriticalMsg), in the same form.
    QStringList lines(QtMsgType type) const
    {
        std::lock_guard lock(m_mutex);
        QStringList result;
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            if (m_types[i] == type) {
                result.append(m_lines[i]);
            }
        }
        return result;
    }

private:
    static LogCapture *&current()
    {
        static LogCapture *capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (LogCapture *capture = current()) {
            std::lock_guard lock(capture->m_mutex);
            capture->m_lines.append(QString::fromUtf8(context.category ? context.category : "") + QStringLiteral(": ") +
                                    message);
            capture->m_types.append(type);
            if (capture->m_previous) {
                capture->m_previous(type, context, message);
            }
        }
    }

    mutable std::mutex m_mutex;
    QStringList m_lines;
    QList<QtMsgType> m_types;
    QtMessageHandler m_previous = nullptr;
};

} // namespace mivolk::test

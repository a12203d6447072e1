/*
 * Groups the built-in emoji table by category on the thread pool and publishes the result on the
 * manager's own thread. loadEmojis adds the worker's future to m_loads. The worker ends by posting
 * a queued call that stores the list, the grouping and the loaded flag together and then emits
 * both signals. The destructor waits on m_loads, so a worker that captured this never runs past
 * the manager's lifetime.
 */
#include "system/emoji_manager.h"

#include "base/app_logger.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>

namespace mivolk {

namespace {

const QLoggingCategory &log()
{
    // A function-local static is initialised once, on first use and thread-safely, so the worker
    // and the main thread log through the same category.
    static const QLoggingCategory &category = AppLogger::logger(QStringLiteral("EmojiManager"));
    return category;
}

} // namespace

EmojiManager::EmojiManager(QObject *parent) : QObject(parent) {}

EmojiManager::~EmojiManager()
{
    // Blocks until every grouping started by loadEmojis has returned; the worker lambda captures
    // this, so it must not outlive the object.
    m_loads.waitForFinished();
}

void EmojiManager::loadEmojis()
{
    qCInfo(log(), "Loading emoji database...");
    QPointer<EmojiManager> self(this);
    // The destructor waits for the grouping, so this object exists while it runs; the result comes back as a
    // queued call, which is dropped when the manager is gone by then.
    m_loads.addFuture(QtConcurrent::run([this, self] {
        QElapsedTimer timer;
        timer.start();
        const QList<Emoji> &all = EmojiDatabase::allEmojis();
        QHash<EmojiCategory, QList<Emoji>> byCategory;
        // operator[] inserts each category before the scan, so a category with no emoji still maps
        // to an empty list rather than being absent.
        for (const EmojiCategory category : kAllEmojiCategories) {
            QList<Emoji> &list = byCategory[category];
            for (const Emoji &emoji : all) {
                if (emoji.category == category) {
                    list.append(emoji);
                }
            }
        }
        // Nanoseconds to milliseconds, e.g. 2,500,000 ns gives 2.5, which the log line prints as
        // "2.50".
        const double elapsedMs = double(timer.nsecsElapsed()) / 1e6;
        QMetaObject::invokeMethod(
            this,
            [self, byCategory = std::move(byCategory), elapsedMs] {
                if (!self) {
                    return;
                }
                // The full list is read again here on the main thread; only the grouping is
                // carried over from the worker.
                self->m_emojis = EmojiDatabase::allEmojis();
                self->m_emojisByCategory = byCategory;
                self->m_isLoaded = true;
                Q_EMIT self->emojisChanged();
                Q_EMIT self->isLoadedChanged();
                qCInfo(log(), "Loaded %lld emojis in %sms", static_cast<long long>(self->m_emojis.size()),
                       qUtf8Printable(QString::asprintf("%.2f", elapsedMs)));
            },
            Qt::QueuedConnection);
    }));
}

} // namespace mivolk

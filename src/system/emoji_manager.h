#pragma once

#include "system/emoji_database.h"

#include <QtCore/QFutureSynchronizer>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>

namespace mivolk {

// Publishes the built-in emoji table, grouped by category. The grouping runs on the thread pool so start-up is
// not held up; the list, the grouping and the loaded flag are set together on the manager's own (main) thread.
class EmojiManager : public QObject {
    Q_OBJECT
public:
    explicit EmojiManager(QObject *parent = nullptr);
    ~EmojiManager() override;

    // Returns at once. Each call loads and publishes the same content again.
    void loadEmojis();

    const QList<Emoji> &emojis() const { return m_emojis; }
    bool isLoaded() const { return m_isLoaded; }
    const QHash<EmojiCategory, QList<Emoji>> &emojisByCategory() const { return m_emojisByCategory; }

Q_SIGNALS:
    void emojisChanged();
    void isLoadedChanged();

private:
    QList<Emoji> m_emojis;
    bool m_isLoaded = false;
    QHash<EmojiCategory, QList<Emoji>> m_emojisByCategory;
    QFutureSynchronizer<void> m_loads; // a manager going away waits for its groupings to end
};

} // namespace mivolk

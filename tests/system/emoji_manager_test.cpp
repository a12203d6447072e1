/*
 * Checks the built-in emoji table and EmojiManager. The table tests look rows up by id and compare
 * exact code point sequences, category ordering, id uniqueness, keyword counts and exact category
 * name parsing. The manager tests check that loading publishes the table and a per-category
 * grouping through the event loop rather than at once. They also check that a repeat load
 * publishes again and that a manager destroyed mid-load is left alone.
 */
#include "support/event_loop.h"
#include "support/log_capture.h"
#include "system/emoji_manager.h"

#include <gtest/gtest.h>

#include <set>

using namespace mivolk;

namespace {

// Linear scan of the shared table. The pointer refers to an element of the list allEmojis returns,
// and null means no row has that id.
const Emoji *findEmoji(const QString &id)
{
    for (const Emoji &emoji : EmojiDatabase::allEmojis()) {
        if (emoji.id == id) {
            return &emoji;
        }
    }
    return nullptr;
}

QList<uint> codePoints(std::initializer_list<uint> points)
{
    return QList<uint>(points);
}

} // namespace

TEST(EmojiDatabaseTest, SequencesKeepTheirJoinersSelectorsSkinTonesAndTags)
{
    const struct {
        const char *id;
        QList<uint> expected;
    } rows[] = {
        {"grinning_face", codePoints({0x1F600})},
        {"person_red_hair", codePoints({0x1F9D1, 0x200D, 0x1F9B0})},
        {"heart_on_fire", codePoints({0x2764, 0xFE0F, 0x200D, 0x1F525})},
        {"family_man_woman_girl_boy", codePoints({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467, 0x200D, 0x1F466})},
        {"thumbs_up_medium_skin_tone", codePoints({0x1F44D, 0x1F3FD})},
        {"woman_technologist_medium_dark_skin_tone", codePoints({0x1F469, 0x1F3FE, 0x200D, 0x1F4BB})},
        {"keycap_number_sign", codePoints({0x23, 0xFE0F, 0x20E3})},
        {"england_flag", codePoints({0x1F3F4, 0xE0067, 0xE0062, 0xE0065, 0xE006E, 0xE0067, 0xE007F})},
        {"antarctica_flag", codePoints({0x1F1E6, 0x1F1F6})},
    };
    // Each row fixes the full code point sequence, so a dropped joiner, variation selector, skin
    // tone or tag character fails the comparison.
    for (const auto &row : rows) {
        const Emoji *emoji = findEmoji(QString::fromLatin1(row.id));
        ASSERT_NE(emoji, nullptr) << row.id;
        EXPECT_EQ(emoji->emoji.toUcs4(), row.expected) << row.id;
        // Back to UTF-8 and in again, unchanged.
        EXPECT_EQ(QString::fromUtf8(emoji->emoji.toUtf8()), emoji->emoji) << row.id;
    }
    EXPECT_EQ(findEmoji(QStringLiteral("antarctica_flag"))->name, QStringLiteral("Antarctica flag"));
    EXPECT_EQ(findEmoji(QStringLiteral("antarctica_flag"))->category, EmojiCategory::flags);
}

TEST(EmojiDatabaseTest, RowsAreGroupedByCategoryInOrderWithUniqueIdsAndTwoToFiveKeywords)
{
    const QList<Emoji> &all = EmojiDatabase::allEmojis();
    ASSERT_GT(all.size(), 1000);
    // Categories must never decrease along the table; starting at 0 accepts any first category.
    int lastCategory = 0;
    std::set<QString> ids;
    for (const Emoji &emoji : all) {
        EXPECT_GE(int(emoji.category), lastCategory) << qPrintable(emoji.id);
        lastCategory = int(emoji.category);
        // set::insert reports false for an id already seen, which flags a duplicate.
        EXPECT_TRUE(ids.insert(emoji.id).second) << qPrintable(emoji.id);
        EXPECT_GE(emoji.keywords.size(), 2) << qPrintable(emoji.id);
        EXPECT_LE(emoji.keywords.size(), 5) << qPrintable(emoji.id);
        EXPECT_FALSE(emoji.emoji.isEmpty());
        EXPECT_FALSE(emoji.name.isEmpty());
    }
    // The table opens with grinning_face and ends in the flags category.
    EXPECT_EQ(all.front().id, QStringLiteral("grinning_face"));
    EXPECT_EQ(all.back().category, EmojiCategory::flags);
}

TEST(EmojiDatabaseTest, CategoriesReadOnlyTheirExactRawValues)
{
    // Every category survives toString followed by emojiCategoryFromString. Parsing needs the
    // exact text, so a lower-case name, a prefix or a word that is not a category gives an empty
    // result.
    for (const EmojiCategory category : kAllEmojiCategories) {
        EXPECT_EQ(emojiCategoryFromString(toString(category)), category);
    }
    EXPECT_EQ(toString(EmojiCategory::smileysAndEmotion), QStringLiteral("Smileys & Emotion"));
    EXPECT_FALSE(emojiCategoryFromString(QStringLiteral("smileys & emotion")));
    EXPECT_FALSE(emojiCategoryFromString(QStringLiteral("Smileys")));
    EXPECT_FALSE(emojiCategoryFromString(QStringLiteral("Component")));
}

TEST(EmojiManagerTest, LoadPublishesTheTableAndItsGroupingOnTheMainThread)
{
    test::LogCapture logs;
    EmojiManager manager;
    int changes = 0;
    QObject::connect(&manager, &EmojiManager::isLoadedChanged, [&] { ++changes; });
    manager.loadEmojis();
    EXPECT_FALSE(manager.isLoaded()); // published later, by the event loop
    ASSERT_TRUE(test::runEventsUntil([&] { return manager.isLoaded(); }));

    const QList<Emoji> &all = EmojiDatabase::allEmojis();
    EXPECT_EQ(manager.emojis().size(), all.size());
    // There are nine groups, each non-empty and holding only its own category. Their sizes add up
    // to the whole table, so every emoji sits in exactly one group.
    ASSERT_EQ(manager.emojisByCategory().size(), 9);
    qsizetype total = 0;
    for (const EmojiCategory category : kAllEmojiCategories) {
        const QList<Emoji> list = manager.emojisByCategory().value(category);
        EXPECT_FALSE(list.isEmpty());
        for (const Emoji &emoji : list) {
            EXPECT_EQ(emoji.category, category);
        }
        total += list.size();
    }
    EXPECT_EQ(total, all.size());
    EXPECT_TRUE(logs.contains(QStringLiteral("Loading emoji database...")));
    EXPECT_TRUE(logs.contains(QStringLiteral("Loaded %1 emojis in ").arg(all.size())));

    // A second load publishes the same content again.
    manager.loadEmojis();
    // isLoadedChanged fires again on the second load even though the manager was already loaded,
    // so changes reaches 2.
    ASSERT_TRUE(test::runEventsUntil([&] { return changes == 2; }));
    EXPECT_EQ(manager.emojis(), all);
}

TEST(EmojiManagerTest, AManagerGoneBeforeTheLoadFinishesGetsNothing)
{
    auto manager = std::make_unique<EmojiManager>();
    // The load is still pending when the manager is destroyed.
    manager->loadEmojis();
    manager.reset();
    test::processPendingEvents(); // must not touch the released manager
    SUCCEED();
}

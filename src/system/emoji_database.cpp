/*
 * Names the nine emoji categories, maps names back to categories, and turns the generated row
 * table into Emoji values once, on first use.
 */
#include "system/emoji_database.h"

namespace mivolk {

QString toString(EmojiCategory category)
{
    // A value outside the enumerators falls out of the switch and gives an empty string.
    switch (category) {
    case EmojiCategory::smileysAndEmotion:
        return QStringLiteral("Smileys & Emotion");
    case EmojiCategory::peopleAndBody:
        return QStringLiteral("People & Body");
    case EmojiCategory::animalsAndNature:
        return QStringLiteral("Animals & Nature");
    case EmojiCategory::foodAndDrink:
        return QStringLiteral("Food & Drink");
    case EmojiCategory::activities:
        return QStringLiteral("Activities");
    case EmojiCategory::travelAndPlaces:
        return QStringLiteral("Travel & Places");
    case EmojiCategory::objects:
        return QStringLiteral("Objects");
    case EmojiCategory::symbols:
        return QStringLiteral("Symbols");
    case EmojiCategory::flags:
        return QStringLiteral("Flags");
    }
    return {};
}

std::optional<EmojiCategory> emojiCategoryFromString(const QString &raw)
{
    // Exact, case-sensitive comparison with each of the nine names in turn: "Flags" matches,
    // "flags" does not.
    for (const EmojiCategory category : kAllEmojiCategories) {
        if (toString(category) == raw) {
            return category;
        }
    }
    return std::nullopt;
}

const QList<Emoji> &EmojiDatabase::allEmojis()
{
    // A function-local static is initialised only once, even when first called from several
    // threads at the same time.
    static const QList<Emoji> emojis = [] {
        QList<Emoji> list;
        list.reserve(qsizetype(rows().size()));
        for (const EmojiRow &row : rows()) {
            // Keywords are split on '|' with empty pieces skipped: "a||b|" gives a and b, and
            // empty text gives no keywords.
            list.append({QString::fromUtf8(row.id), QString::fromUtf8(row.emoji), QString::fromUtf8(row.name),
                         QString::fromUtf8(row.keywords).split(QLatin1Char('|'), Qt::SkipEmptyParts), row.category});
        }
        return list;
    }();
    return emojis;
}

} // namespace mivolk

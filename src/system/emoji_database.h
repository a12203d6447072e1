#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <span>

namespace mivolk {

// The nine groups of the emoji table, in table order.
enum class EmojiCategory {
    smileysAndEmotion,
    peopleAndBody,
    animalsAndNature,
    foodAndDrink,
    activities,
    travelAndPlaces,
    objects,
    symbols,
    flags
};

inline constexpr EmojiCategory kAllEmojiCategories[] = {
    EmojiCategory::smileysAndEmotion, EmojiCategory::peopleAndBody, EmojiCategory::animalsAndNature,
    EmojiCategory::foodAndDrink,      EmojiCategory::activities,    EmojiCategory::travelAndPlaces,
    EmojiCategory::objects,           EmojiCategory::symbols,       EmojiCategory::flags};

// "Smileys & Emotion", "People & Body", ... "Flags".
QString toString(EmojiCategory category);
// Exactly one of the nine raw values (case and spacing as toString gives them); nothing otherwise.
std::optional<EmojiCategory> emojiCategoryFromString(const QString &raw);

// One row as the generated table stores it (UTF-8 texts; keywords separated by "|").
struct EmojiRow {
    const char *id;
    const char8_t *emoji;
    const char *name;
    const char *keywords;
    EmojiCategory category;
};

struct Emoji {
    QString id;    // snake case, from the name
    QString emoji; // the whole sequence: joiners, selectors, skin tones and tags included
    QString name;
    QStringList keywords;
    EmojiCategory category = EmojiCategory::smileysAndEmotion;

    bool operator==(const Emoji &) const = default;
};

// The built-in table, generated from Unicode's emoji data (scripts/generate-emoji-table.py). Each category's rows
// are contiguous and the categories follow kAllEmojiCategories.
struct EmojiDatabase {
    static std::span<const EmojiRow> rows();
    // Every row as a value, in table order; built once, thread-safe.
    static const QList<Emoji> &allEmojis();
};

} // namespace mivolk

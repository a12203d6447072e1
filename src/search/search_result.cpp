/*
 * Implements the search result value types: a lock-free generator of unique ids, display names for
 * result types and layouts, accessory text and colour, and the action lookups of a result. The
 * constructor without isLoading delegates with false, so both construction paths draw exactly one
 * fresh id.
 */
#include "search/search_result.h"

#include "search/command_action.h"

#include <QtCore/QRandomGenerator>

#include <atomic>

namespace mivolk {

namespace {

// A fresh id for every built result, cheaply: the catalog builds thousands of results per keystroke. Each thread
// takes a number of its own once and then counts, so no two ids of a process are alike without any lock or
// random draw per id; a random draw per process keeps ids of different runs apart. Laid out as a version 4 id.
QUuid newResultId()
{
    // high fixes the first eight bytes for the whole thread; next counts the results this thread
    // has built.
    struct Stream {
        quint64 high = 0;
        quint64 next = 0;
    };
    // Each thread takes the next number once, when it builds its first result; relaxed order is
    // enough because only uniqueness matters.
    static std::atomic<quint32> threads{0};
    // Drawn once per process, on first use.
    static const quint64 processSalt = QRandomGenerator::system()->generate64();
    thread_local Stream stream = [] {
        // 32 bits of thread number, 16 random bits, the version nibble, 12 random bits.
        const quint64 thread = threads.fetch_add(1, std::memory_order_relaxed);
        // The mask clears bits 12 to 15, and 0x4000 sets them to 4, the version; bits 16 to 31 and
        // 0 to 11 keep random bits, and the thread number takes the top 32. E.g. thread 3 gives
        // data1 = 3 and a data3 of the form 0x4xxx.
        return Stream{(thread << 32) | (processSalt & 0xFFFF0FFFULL) | 0x4000ULL, 0};
    }();
    // The counter keeps its low 62 bits and the top two are forced to binary 10, so a thread would
    // need 2^62 ids before its ids repeat.
    const quint64 low = (stream.next++ & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL; // RFC 4122 variant
    QUuid id;
    // data1 is the thread number, data2 the 16 random bits, and data3 the version nibble plus 12
    // random bits.
    id.data1 = static_cast<uint>(stream.high >> 32);
    id.data2 = static_cast<ushort>(stream.high >> 16);
    id.data3 = static_cast<ushort>(stream.high);
    // Bytes of low go most significant first, so data4[0] carries the variant bits.
    for (int i = 0; i < 8; ++i) {
        id.data4[i] = static_cast<uchar>(low >> (56 - 8 * i));
    }
    return id;
}

} // namespace

// A value outside the enum yields an empty string.
QString displayName(SearchResultType type)
{
    switch (type) {
    case SearchResultType::application:
        return QStringLiteral("Application");
    case SearchResultType::command:
        return QStringLiteral("Command");
    case SearchResultType::file:
        return QStringLiteral("File");
    case SearchResultType::folder:
        return QStringLiteral("Folder");
    case SearchResultType::person:
        return QStringLiteral("Person");
    case SearchResultType::recent:
        return QStringLiteral("Recent");
    case SearchResultType::suggestion:
        return QStringLiteral("Suggestion");
    case SearchResultType::math:
        return QStringLiteral("Math");
    case SearchResultType::calendar:
        return QStringLiteral("Calendar");
    case SearchResultType::emoji:
        return QStringLiteral("Emoji");
    case SearchResultType::skill:
        return QStringLiteral("Skill");
    case SearchResultType::agent:
        return QStringLiteral("Agent");
    case SearchResultType::workflow:
        return QStringLiteral("Workflow");
    case SearchResultType::rule:
        return QStringLiteral("Rule");
    }
    return {};
}

// command counts as a tool kind here alongside the four tool categories.
bool isToolCategory(SearchResultType type)
{
    switch (type) {
    case SearchResultType::command:
    case SearchResultType::skill:
    case SearchResultType::agent:
    case SearchResultType::workflow:
    case SearchResultType::rule:
        return true;
    default:
        return false;
    }
}

std::optional<QString> SearchResultAccessory::displayText() const
{
    struct Visitor {
        // A running indicator draws a dot and has no text; a count shows its number, e.g. 3 as
        // "3".
        std::optional<QString> operator()(const Badge &badge) const { return badge.text; }
        std::optional<QString> operator()(const Count &count) const { return QString::number(count.value); }
        std::optional<QString> operator()(const Status &status) const { return status.text; }
        std::optional<QString> operator()(const RunningIndicator &) const { return std::nullopt; }
    };
    return std::visit(Visitor{}, value);
}

AccessoryColor SearchResultAccessory::color() const
{
    struct Visitor {
        AccessoryColor operator()(const Badge &) const { return {AccessoryColorRole::secondary, {}}; }
        AccessoryColor operator()(const Count &) const { return {AccessoryColorRole::accent, {}}; }
        // Only a status names its colour; the other kinds leave the name empty and give a role.
        AccessoryColor operator()(const Status &status) const { return {AccessoryColorRole::custom, status.color}; }
        AccessoryColor operator()(const RunningIndicator &) const { return {AccessoryColorRole::green, {}}; }
    };
    return std::visit(Visitor{}, value);
}

bool SearchResultAccessory::isIndicatorDot() const
{
    return std::holds_alternative<RunningIndicator>(value);
}

QString toString(ResultsLayout layout)
{
    return layout == ResultsLayout::compact ? QStringLiteral("compact") : QStringLiteral("normal");
}

// Compares against each layout's toString, so only "compact" and "normal" match; any other text,
// including another case or empty, gives none.
std::optional<ResultsLayout> resultsLayoutFromString(const QString &raw)
{
    for (const ResultsLayout layout : kAllResultsLayouts) {
        if (toString(layout) == raw) {
            return layout;
        }
    }
    return std::nullopt;
}

QString displayName(ResultsLayout layout)
{
    return layout == ResultsLayout::compact ? QStringLiteral("Compact") : QStringLiteral("Normal");
}

// Each construction draws a new id, so rebuilding a row from the same data yields a different id,
// while copies keep the old one.
SearchResult::SearchResult(QString title_, std::optional<QString> subtitle_, SearchIcon icon_, SearchResultType type_,
                           std::optional<ResultCategory> category_, std::optional<KeyboardShortcut> shortcut_,
                           std::optional<QDateTime> lastUsed_, std::optional<QString> commandId_, bool isLoading_,
                           std::optional<SearchResultAccessory> accessory_,
                           std::shared_ptr<CommandAction> commandAction_, std::optional<QString> provider_)
    : id(newResultId()), title(std::move(title_)), subtitle(std::move(subtitle_)), icon(std::move(icon_)), type(type_),
      category(category_), shortcut(std::move(shortcut_)), lastUsed(std::move(lastUsed_)),
      commandId(std::move(commandId_)), isLoading(isLoading_), accessory(std::move(accessory_)),
      commandAction(std::move(commandAction_)), provider(std::move(provider_))
{
}

SearchResult::SearchResult(QString title_, std::optional<QString> subtitle_, SearchIcon icon_, SearchResultType type_,
                           std::optional<ResultCategory> category_, std::optional<KeyboardShortcut> shortcut_,
                           std::optional<QDateTime> lastUsed_, std::optional<QString> commandId_,
                           std::optional<SearchResultAccessory> accessory_,
                           std::shared_ptr<CommandAction> commandAction_, std::optional<QString> provider_)
    : SearchResult(std::move(title_), std::move(subtitle_), std::move(icon_), type_, category_, std::move(shortcut_),
                   std::move(lastUsed_), std::move(commandId_), false, std::move(accessory_), std::move(commandAction_),
                   std::move(provider_))
{
}

bool SearchResult::hasMultipleActions() const
{
    // A null action or one that is not a multi action gives false.
    const auto multi = std::dynamic_pointer_cast<MultiCommandAction>(commandAction);
    return multi && multi->hasMultipleActions();
}

QList<std::shared_ptr<DisplayableCommandAction>> SearchResult::allActions() const
{
    // The multi case is tried first, so a multi action answers with its full list instead of
    // standing alone.
    if (const auto multi = std::dynamic_pointer_cast<MultiCommandAction>(commandAction)) {
        return multi->allActions();
    }
    if (auto displayable = std::dynamic_pointer_cast<DisplayableCommandAction>(commandAction)) {
        return {std::move(displayable)};
    }
    // A null action, or one that is not displayable, offers no choices.
    return {};
}

} // namespace mivolk

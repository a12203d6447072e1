#pragma once

#include "search/application.h"

#include <QtCore/QDateTime>
#include <QtCore/QHashFunctions>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QUuid>
#include <QtCore/QVariant>

#include <memory>
#include <optional>
#include <variant>

namespace mivolk {

class CommandAction;
class DisplayableCommandAction;

// The kind of a result, drawn as its type pill. Only the tool kinds and `command` are produced here; the rest stay
// declared for the rows that draw them.
enum class SearchResultType {
    application,
    command,
    file,
    folder,
    person,
    recent,
    suggestion,
    math,
    calendar,
    emoji,
    skill,
    agent,
    workflow,
    rule
};

QString displayName(SearchResultType type); // "Application", "Command", ...
bool isToolCategory(SearchResultType type); // command, skill, agent, workflow, rule

inline size_t qHash(SearchResultType type, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(type), seed);
}

// What a row draws at its left. The core holds no image class: an image icon carries whatever the presentation layer
// put in (a QImage or QIcon inside the QVariant).
struct SearchIcon {
    struct System {
        QString name; // name of a symbol image
        bool operator==(const System &) const = default;
    };
    struct Emoji {
        QString text;
        bool operator==(const Emoji &) const = default;
    };
    struct Image {
        QVariant image;
        bool operator==(const Image &) const = default;
    };
    struct App {
        QString bundleIdentifier; // the icon is looked up by the row
        bool operator==(const App &) const = default;
    };
    std::variant<System, Emoji, Image, App> value;

    static SearchIcon system(const QString &name) { return {System{name}}; }
    static SearchIcon emoji(const QString &text) { return {Emoji{text}}; }
    static SearchIcon image(const QVariant &image) { return {Image{image}}; }
    static SearchIcon app(const QString &bundleIdentifier) { return {App{bundleIdentifier}}; }

    bool operator==(const SearchIcon &) const = default;
};

// Colours of an accessory as roles; the presentation layer maps a role to its palette. A status accessory names its own
// colour (a colour name the presentation layer understands).
enum class AccessoryColorRole { secondary, accent, green, custom };

struct AccessoryColor {
    AccessoryColorRole role = AccessoryColorRole::secondary;
    QString name; // for custom only
    bool operator==(const AccessoryColor &) const = default;
};

// A small trailing decoration of a row.
struct SearchResultAccessory {
    struct Badge {
        QString text;
        bool operator==(const Badge &) const = default;
    };
    struct Count {
        int value = 0;
        bool operator==(const Count &) const = default;
    };
    struct Status {
        QString text;
        QString color;
        bool operator==(const Status &) const = default;
    };
    struct RunningIndicator {
        bool operator==(const RunningIndicator &) const = default;
    };
    std::variant<Badge, Count, Status, RunningIndicator> value;

    static SearchResultAccessory badge(const QString &text) { return {Badge{text}}; }
    static SearchResultAccessory count(int value) { return {Count{value}}; }
    static SearchResultAccessory status(const QString &text, const QString &color) { return {Status{text, color}}; }
    static SearchResultAccessory runningIndicator() { return {RunningIndicator{}}; }

    std::optional<QString> displayText() const;
    AccessoryColor color() const;
    bool isIndicatorDot() const;

    bool operator==(const SearchResultAccessory &) const = default;
};

// Group of a system result. No provider here sets one.
enum class ResultCategory { applications, network, web, window, customFolder, appearance, systemSettings };

inline size_t qHash(ResultCategory category, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(category), seed);
}

// Key hint drawn on a row.
struct KeyboardShortcut {
    QString key;
    QStringList modifiers;
    bool operator==(const KeyboardShortcut &) const = default;
};

// How the launcher draws its rows; the settings keep the raw value.
enum class ResultsLayout { compact, normal };

inline constexpr ResultsLayout kAllResultsLayouts[] = {ResultsLayout::compact, ResultsLayout::normal};

QString toString(ResultsLayout layout);                                   // "compact", "normal"
std::optional<ResultsLayout> resultsLayoutFromString(const QString &raw); // exact, case-sensitive
QString displayName(ResultsLayout layout);                                // "Compact", "Normal"

// One launcher result. A plain value copied freely between threads; its action is a shared object. Every value built
// through the constructor gets a fresh id, so a rebuilt copy is a new row; copies keep the id. No equality: rows are
// the same only when their ids are.
class SearchResult {
public:
    SearchResult(QString title, std::optional<QString> subtitle, SearchIcon icon, SearchResultType type,
                 std::optional<ResultCategory> category, std::optional<KeyboardShortcut> shortcut,
                 std::optional<QDateTime> lastUsed, std::optional<QString> commandId, bool isLoading,
                 std::optional<SearchResultAccessory> accessory, std::shared_ptr<CommandAction> commandAction,
                 std::optional<QString> provider = std::nullopt);
    // isLoading left out: false.
    SearchResult(QString title, std::optional<QString> subtitle, SearchIcon icon, SearchResultType type,
                 std::optional<ResultCategory> category, std::optional<KeyboardShortcut> shortcut,
                 std::optional<QDateTime> lastUsed, std::optional<QString> commandId,
                 std::optional<SearchResultAccessory> accessory, std::shared_ptr<CommandAction> commandAction,
                 std::optional<QString> provider = std::nullopt);

    QUuid id;
    QString title;
    std::optional<QString> subtitle;
    SearchIcon icon;
    SearchResultType type = SearchResultType::command;
    std::optional<ResultCategory> category;
    std::optional<KeyboardShortcut> shortcut;
    std::optional<QDateTime> lastUsed;
    std::optional<QString> commandId;
    bool isLoading = false;
    std::optional<SearchResultAccessory> accessory;
    std::shared_ptr<CommandAction> commandAction;
    std::optional<QString> provider;

    // True when the action is a multi action with at least one secondary action.
    bool hasMultipleActions() const;
    // The choices the footer offers: a multi action's primary then secondaries; a displayable action alone; else none.
    QList<std::shared_ptr<DisplayableCommandAction>> allActions() const;
};

// One titled group of the empty-query catalog.
struct CatalogSection {
    QString category;
    QList<SearchResult> results;
};

} // namespace mivolk

// Every member (Qt's implicitly shared values, optionals and variants of them, a shared_ptr) stays valid when its bytes
// are moved, so lists of results grow by moving memory instead of moving each result member by member.
Q_DECLARE_TYPEINFO(mivolk::SearchResult, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(mivolk::CatalogSection, Q_RELOCATABLE_TYPE);

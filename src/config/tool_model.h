#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUuid>

#include <array>
#include <optional>

namespace mivolk {

// The kind of a component. The enumerator order is the order every "all categories" walk uses.
enum class ToolCategory { skill, agent, command, workflow, rule };

inline constexpr std::array<ToolCategory, 5> kAllToolCategories = {
    ToolCategory::skill, ToolCategory::agent, ToolCategory::command, ToolCategory::workflow, ToolCategory::rule};

QString toString(ToolCategory category);                                // raw value: "skill", "agent", ...
std::optional<ToolCategory> toolCategoryFromString(const QString &raw); // exact, case-sensitive
QString displayName(ToolCategory category);                             // "Skill", "Agent", ...

inline size_t qHash(ToolCategory category, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(category), seed);
}

// One component found on disk. Not persisted; every build gets a fresh id.
struct ToolItem {
    QUuid id;
    QString name;
    ToolCategory category = ToolCategory::skill;
    QString path;
    QString providerId;
    QMap<QString, QString> metadata; // "description", "icon", "displayName", "projectName"
    // The path through the component's own entry in its provider folder, links not followed: path is where the
    // component is read (a linked one's target), this is what a move or a removal takes away, so that a linked
    // component goes as the link. Empty: the same as path.
    QString listedPath;

    const QString &removalPath() const { return listedPath.isEmpty() ? path : listedPath; }
};

// One coding-assistant provider and the folders it keeps each kind of component in. Equality compares the path
// lists in order.
struct ProviderConfig {
    QString id;
    QString name;
    bool isEnabled = true;
    QMap<ToolCategory, QStringList> categoryPaths;

    bool operator==(const ProviderConfig &) const = default;

    QStringList paths(ToolCategory category) const { return categoryPaths.value(category); }

    QJsonObject toJson() const;
    // Fails (nullopt) on a missing key, a wrong type, an odd "categoryPaths" length or an unknown category.
    static std::optional<ProviderConfig> fromJson(const QJsonObject &object);
};

// The text that invokes a component in its assistant.
struct InvocationRule {
    static QString prefix(ToolCategory category) { return category == ToolCategory::agent ? "@" : "/"; }
    static QString invoke(const ToolItem &item) { return prefix(item.category) + item.name; }
};

} // namespace mivolk

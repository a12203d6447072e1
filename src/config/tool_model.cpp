/*
 * Converts tool categories to and from their raw strings and a capitalised display form, and turns
 * a ProviderConfig to and from JSON. toJson writes categoryPaths as one flat array that alternates
 * a category string with its array of paths. fromJson reads that layout back and gives up on the
 * whole record at the first key, type or category it cannot accept, so a bad entry never yields a
 * partly filled config.
 */
#include "config/tool_model.h"

#include <QtCore/QJsonArray>

namespace mivolk {

QString toString(ToolCategory category)
{
    switch (category) {
    case ToolCategory::skill:
        return QStringLiteral("skill");
    case ToolCategory::agent:
        return QStringLiteral("agent");
    case ToolCategory::command:
        return QStringLiteral("command");
    case ToolCategory::workflow:
        return QStringLiteral("workflow");
    case ToolCategory::rule:
        return QStringLiteral("rule");
    }
    // Reached only for a value that no case names, such as an integer cast to the enum; the result
    // is then an empty string.
    return {};
}

std::optional<ToolCategory> toolCategoryFromString(const QString &raw)
{
    // Matches by comparing with toString, so the match is exact and case-sensitive: "Skill" gives
    // nullopt.
    for (ToolCategory category : kAllToolCategories) {
        if (toString(category) == raw) {
            return category;
        }
    }
    return std::nullopt;
}

QString displayName(ToolCategory category)
{
    QString raw = toString(category);
    // Upper-cases only the first character, so "workflow" becomes "Workflow".
    raw[0] = raw[0].toUpper();
    return raw;
}

QJsonObject ProviderConfig::toJson() const
{
    QJsonArray flat;
    // QMap walks its keys in enumerator order, so paths for rule and skill come out as ["skill",
    // [...], "rule", [...]].
    for (auto it = categoryPaths.cbegin(); it != categoryPaths.cend(); ++it) {
        flat.append(toString(it.key()));
        flat.append(QJsonArray::fromStringList(it.value()));
    }
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("isEnabled"), isEnabled},
                       {QStringLiteral("categoryPaths"), flat}};
}

std::optional<ProviderConfig> ProviderConfig::fromJson(const QJsonObject &object)
{
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue name = object.value(QStringLiteral("name"));
    const QJsonValue enabled = object.value(QStringLiteral("isEnabled"));
    const QJsonValue paths = object.value(QStringLiteral("categoryPaths"));
    if (!id.isString() || !name.isString() || !enabled.isBool() || !paths.isArray()) {
        return std::nullopt;
    }
    const QJsonArray flat = paths.toArray();
    // The entries are read in pairs, and an odd length would leave a category without its list.
    if (flat.size() % 2 != 0) {
        return std::nullopt;
    }
    ProviderConfig config{id.toString(), name.toString(), enabled.toBool(), {}};
    for (qsizetype i = 0; i < flat.size(); i += 2) {
        if (!flat.at(i).isString() || !flat.at(i + 1).isArray()) {
            return std::nullopt;
        }
        const auto category = toolCategoryFromString(flat.at(i).toString());
        if (!category) {
            return std::nullopt;
        }
        QStringList list;
        for (const QJsonValue &path : flat.at(i + 1).toArray()) {
            if (!path.isString()) {
                return std::nullopt;
            }
            list.append(path.toString());
        }
        // A category repeated in the array replaces its earlier list, so the last pair wins.
        config.categoryPaths.insert(*category, list);
    }
    return config;
}

} // namespace mivolk

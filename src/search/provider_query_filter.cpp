#include "search/provider_query_filter.h"

#include <QtCore/QList>

#include <utility>

namespace mivolk {

namespace {

// Two-word aliases before their one-word forms, so "claude code" loses both words.
const QList<std::pair<QString, QStringList>> &providerAliases()
{
    static const QList<std::pair<QString, QStringList>> aliases = {
        {QStringLiteral("claude"), {QStringLiteral("claude code"), QStringLiteral("claude")}},
        {QStringLiteral("antigravity"), {QStringLiteral("antigravity")}},
        {QStringLiteral("codex"), {QStringLiteral("codex")}},
        {QStringLiteral("cursor"), {QStringLiteral("cursor")}},
        {QStringLiteral("opencode"), {QStringLiteral("opencode")}},
        {QStringLiteral("hermes"), {QStringLiteral("hermes agent"), QStringLiteral("hermes")}},
    };
    return aliases;
}

const QList<std::pair<ToolCategory, QStringList>> &categoryAliases()
{
    static const QList<std::pair<ToolCategory, QStringList>> aliases = {
        {ToolCategory::skill, {QStringLiteral("skill"), QStringLiteral("skills")}},
        {ToolCategory::agent, {QStringLiteral("agent"), QStringLiteral("agents")}},
        {ToolCategory::command, {QStringLiteral("command"), QStringLiteral("commands"), QStringLiteral("cmd")}},
        {ToolCategory::workflow, {QStringLiteral("workflow"), QStringLiteral("workflows")}},
        {ToolCategory::rule, {QStringLiteral("rule"), QStringLiteral("rules")}},
    };
    return aliases;
}

// Spaces and tabs only: a line break is kept.
QString trimHorizontal(QStringView text)
{
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text.at(begin))) {
        ++begin;
    }
    while (end > begin && blank(text.at(end - 1))) {
        --end;
    }
    return text.sliced(begin, end - begin).toString();
}

// The text left when the alias stands alone, or as a word at the start or end (separated by one space).
std::optional<QString> matchAndStrip(const QString &lowered, const QString &original, const QString &alias)
{
    if (lowered == alias) {
        return QString();
    }
    const qsizetype cut = alias.size() + 1;
    if (lowered.startsWith(alias + QLatin1Char(' '))) {
        return trimHorizontal(QStringView(original).mid(cut));
    }
    if (lowered.endsWith(QLatin1Char(' ') + alias)) {
        return trimHorizontal(QStringView(original).left(original.size() - cut));
    }
    return std::nullopt;
}

template <typename Key>
bool stripFirst(const QList<std::pair<Key, QStringList>> &table, QString &remaining, QString &lowered,
                std::optional<Key> &found)
{
    for (const auto &[key, aliases] : table) {
        for (const QString &alias : aliases) {
            if (auto rest = matchAndStrip(lowered, remaining, alias)) {
                found = key;
                remaining = std::move(*rest);
                lowered = remaining.toLower();
                return true;
            }
        }
    }
    return false;
}

} // namespace

ProviderQueryFilterResult ProviderQueryFilter::parse(const QString &query)
{
    ProviderQueryFilterResult result;
    QString remaining = trimHorizontal(query);
    if (remaining.isEmpty()) {
        return result;
    }
    // The cuts are made in the typed text at the alias's length: every character that lower-cases to an alias's
    // plain letter is one code unit, so the cut falls at the same place there.
    QString lowered = remaining.toLower();
    bool changed = true;
    while (changed) {
        changed = false;
        if (!result.providerId) {
            changed = stripFirst(providerAliases(), remaining, lowered, result.providerId) || changed;
        }
        if (!result.category) {
            changed = stripFirst(categoryAliases(), remaining, lowered, result.category) || changed;
        }
    }
    result.remainingQuery = remaining;
    return result;
}

} // namespace mivolk

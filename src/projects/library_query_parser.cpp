/*
 * Recognises launcher queries whose first word is "lib". A category may be taken from the second
 * word, and the remaining words become the search text; any other input yields no query.
 */
#include "projects/library_query_parser.h"

#include <QtCore/QStringList>

namespace mivolk {

namespace {

// There is deliberately no word for rules: "lib rule x" searches for "rule x".
std::optional<ToolCategory> categoryAlias(const QString &word)
{
    // Singular and plural are accepted in any case, so "Skills" and "SKILL" both give skill.
    const QString lower = word.toLower();
    if (lower == u"skill" || lower == u"skills") {
        return ToolCategory::skill;
    }
    if (lower == u"agent" || lower == u"agents") {
        return ToolCategory::agent;
    }
    if (lower == u"command" || lower == u"commands") {
        return ToolCategory::command;
    }
    if (lower == u"workflow" || lower == u"workflows") {
        return ToolCategory::workflow;
    }
    return std::nullopt;
}

// Splits on runs of whitespace, so leading, trailing and repeated spaces give no empty words. The
// loop runs one step past the end so that the last word is still added.
QStringList splitWords(const QString &text)
{
    QStringList words;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool separator = i == text.size() || text.at(i).isSpace();
        if (separator && start >= 0) {
            words.append(text.mid(start, i - start));
            start = -1;
        } else if (!separator && start < 0) {
            start = i;
        }
    }
    return words;
}

} // namespace

std::optional<GlobalLibraryQuery> GlobalLibraryQueryParser::parse(const QString &query)
{
    QStringList words = splitWords(query);
    if (words.isEmpty() || words.first().toLower() != u"lib") {
        return std::nullopt;
    }
    words.removeFirst();
    if (words.isEmpty()) {
        return GlobalLibraryQuery{};
    }
    // Only the first word after "lib" can be a category: "lib skills code review" gives skill with
    // "code review", while "lib code skills" searches for "code skills".
    if (const auto category = categoryAlias(words.first())) {
        words.removeFirst();
        return GlobalLibraryQuery{words.join(QLatin1Char(' ')), category};
    }
    return GlobalLibraryQuery{words.join(QLatin1Char(' ')), std::nullopt};
}

} // namespace mivolk

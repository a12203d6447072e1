/*
 * Turns typed text into an install command. The first word must be "install", then comes a
 * provider alias, an optional category word, and an https address that may span all the remaining
 * words. Text whose first word is not "install" yields no result at all. Otherwise the result is
 * either an error kind or the parsed command.
 */
#include "install/install_command_parser.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

namespace mivolk {

namespace {

// Singular and plural of every category; no other form counts.
std::optional<ToolCategory> categoryWord(const QString &lowerWord)
{
    for (const ToolCategory category : kAllToolCategories) {
        const QString raw = toString(category);
        // Compares against a word the caller has already lower-cased. A category matches its own
        // name or that name plus a trailing "s", and nothing else.
        if (lowerWord == raw || lowerWord == raw + u's') {
            return category;
        }
    }
    return std::nullopt;
}

QStringList splitWords(const QString &text)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    return text.split(whiteSpace, Qt::SkipEmptyParts);
}

} // namespace

QString InstallCommandError::errorDescription() const
{
    switch (kind) {
    case Kind::unknownProvider:
        return QStringLiteral("Unknown provider: ") + payload;
    case Kind::invalidURL:
        return QStringLiteral("Invalid URL: ") + payload;
    case Kind::missingProvider:
        return QStringLiteral("Missing provider name");
    case Kind::missingURL:
        return QStringLiteral("Missing URL");
    }
    // Reached only for a kind value outside the enum's four cases.
    return {};
}

const QHash<QString, QString> &InstallCommandParser::aliasToProviderId()
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("claude"), QStringLiteral("claude")},
        {QStringLiteral("cc"), QStringLiteral("claude")},
        {QStringLiteral("claude-code"), QStringLiteral("claude")},
        {QStringLiteral("antigravity"), QStringLiteral("antigravity")},
        {QStringLiteral("agy"), QStringLiteral("antigravity")},
        {QStringLiteral("codex"), QStringLiteral("codex")},
        {QStringLiteral("cursor"), QStringLiteral("cursor")},
        {QStringLiteral("opencode"), QStringLiteral("opencode")},
        {QStringLiteral("open-code"), QStringLiteral("opencode")},
    };
    return table;
}

std::optional<InstallCommandParseResult> InstallCommandParser::parse(const QString &text)
{
    // Trimming first and skipping empty parts means that leading, trailing or repeated whitespace
    // of any Unicode kind never produces an empty word.
    const QStringList words = splitWords(text.trimmed());
    if (words.isEmpty() || words.first().toLower() != u"install") {
        return std::nullopt;
    }
    const QStringList arguments = words.mid(1);
    if (arguments.isEmpty()) {
        return std::unexpected(InstallCommandError::missingProvider());
    }
    if (arguments.size() == 1) {
        // The provider word is not judged until an address follows it.
        return std::unexpected(InstallCommandError::missingURL());
    }

    // Only the second argument can be a category. For the arguments [cc, <category word>],
    // addressStart is 2, which equals the size, so the URL counts as missing.
    const std::optional<ToolCategory> category = categoryWord(arguments.at(1).toLower());
    const qsizetype addressStart = category ? 2 : 1;
    if (addressStart >= arguments.size()) {
        return std::unexpected(InstallCommandError::missingURL());
    }
    // The words after the category are rejoined with single spaces, so an address broken by
    // whitespace is judged as one text.
    const QString addressText = arguments.mid(addressStart).join(QLatin1Char(' '));

    const auto provider = aliasToProviderId().constFind(arguments.first().toLower());
    if (provider == aliasToProviderId().cend()) {
        // The error carries the provider word as typed, not its lower-cased form.
        return std::unexpected(InstallCommandError::unknownProvider(arguments.first()));
    }

    const QUrl url(addressText, QUrl::TolerantMode);
    if (!url.isValid() || url.scheme().compare(u"https", Qt::CaseInsensitive) != 0) {
        return std::unexpected(InstallCommandError::invalidURL(addressText));
    }
    return InstallCommand{*provider, category, url};
}

} // namespace mivolk

/*
 * Reads name, description and icon from a front-matter block opened by "---" at the top of a
 * Markdown text. parse finds the block, reads each field from the first line that starts with
 * "key:", and cleans only the description: inline Markdown is removed, then it is cut to 120
 * graphemes. A text without a block gives nullopt; a block without a field leaves that field
 * empty.
 */
#include "search/frontmatter_parser.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <QtCore/QTextBoundaryFinder>

namespace mivolk {

namespace {

constexpr qsizetype kDescriptionLimit = 120;

std::optional<QString> extractFrontmatter(const QString &source)
{
    // Line endings become "\n" so the closing search for "\n---" also works on CRLF files, and a
    // leading byte-order mark is dropped so it cannot hide the opening dashes.
    QString text = source;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
    }
    // Leading whitespace, blank lines included, is skipped before looking for the opening "---".
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace()) {
        ++start;
    }
    const QStringView rest = QStringView(text).mid(start);
    if (!rest.startsWith(u"---")) {
        return std::nullopt;
    }
    const QStringView afterDashes = rest.mid(3);
    // A close right after the opening, as in "------" or "---\n---", gives an empty block rather
    // than nullopt, so parse returns metadata with every field empty.
    if (afterDashes.trimmed().startsWith(u"---")) {
        return QString();
    }
    // Any line that begins with three dashes closes the block; without such a line the text has no
    // front matter.
    const qsizetype close = afterDashes.indexOf(u"\n---");
    if (close < 0) {
        return std::nullopt;
    }
    return afterDashes.left(close).trimmed().toString();
}

QStringView trimSpacesAndTabs(QStringView line)
{
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && blank(line.at(begin))) {
        ++begin;
    }
    while (end > begin && blank(line.at(end - 1))) {
        --end;
    }
    return line.sliced(begin, end - begin);
}

std::optional<QString> extractField(const QString &key, const QString &block)
{
    const QString prefix = key + QLatin1Char(':');
    for (const QStringView line : QStringView(block).split(u'\n')) {
        const QStringView trimmed = trimSpacesAndTabs(line);
        // The match is literal and case-sensitive, and only the first line with the key is used.
        if (!trimmed.startsWith(prefix)) {
            continue;
        }
        QStringView value = trimmed.mid(prefix.size()).trimmed();
        // One pair of equal quotes is removed, double quotes tried before single: `name: "Foo"`
        // gives Foo, while `'Foo"` keeps both marks.
        for (const QChar quote : {QChar(u'"'), QChar(u'\'')}) {
            if (!value.isEmpty() && value.front() == quote && value.back() == quote) {
                value = value.size() == 1 ? QStringView() : value.sliced(1, value.size() - 2);
                break;
            }
        }
        // An empty value, or an empty pair of quotes, counts as missing, and no later line with
        // the same key is tried.
        if (value.isEmpty()) {
            return std::nullopt;
        }
        return value.toString();
    }
    return std::nullopt;
}

struct Replacement {
    QRegularExpression pattern;
    QString replacement;
};

// \w and \s follow Unicode, and "." stops at every Unicode line break (not only at a line feed). One set per thread:
// scans parse front matter on several threads at once.
const std::vector<Replacement> &markdownReplacements()
{
    thread_local const std::vector<Replacement> replacements = [] {
        const auto options = QRegularExpression::UseUnicodePropertiesOption;
        std::vector<Replacement> list;
        const auto add = [&](const char *pattern, const char *replacement) {
            QRegularExpression expression(QStringLiteral("(*ANY)") + QString::fromUtf8(pattern), options);
            expression.optimize();
            list.push_back({std::move(expression), QString::fromUtf8(replacement)});
        };
        add("`([^`]+)`", "\\1");
        // Without the multiline option, ^ matches only at the start of the whole description, so
        // only a leading heading mark is removed.
        add("^#+\\s*", "");
        // Bold runs before the single-star rule, so "**x**" is not read as italics around "*x*".
        add("\\*\\*(.+?)\\*\\*", "\\1");
        // The lookarounds keep a star or underscore that touches a word character outside it, so
        // "a*b*c" and "snake_case_name" stay unchanged.
        add("(?<!\\w)\\*(?!\\*)(.+?)\\*(?!\\w)", "\\1");
        add("(?<!\\w)_(?!_)(.+?)_(?!\\w)", "\\1");
        add("\\[([^\\]]+)\\]\\([^)]+\\)", "\\1");
        // Whitespace is collapsed last, so line breaks left by the earlier steps become single
        // spaces.
        add("\\s+", " ");
        return list;
    }();
    return replacements;
}

QString stripMarkdown(const QString &text)
{
    QString result = text;
    for (const Replacement &step : markdownReplacements()) {
        result.replace(step.pattern, step.replacement);
    }
    return result.trimmed();
}

// Cut at user-perceived characters so a combining sequence or an emoji is never split.
QString truncateDescription(const QString &text)
{
    if (text.size() <= kDescriptionLimit) {
        return text; // fewer code units than the limit means fewer graphemes too
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype graphemes = 0;
    // The nth boundary after the start ends the nth grapheme. With 130 plain letters the 120th
    // boundary is at 120 and the text is cut there; with 100 surrogate-pair emoji (200 code units)
    // the loop ends first and the whole text is returned.
    while (finder.toNextBoundary() >= 0) {
        if (++graphemes == kDescriptionLimit) {
            return finder.position() < text.size() ? text.left(finder.position()) : text;
        }
    }
    return text;
}

} // namespace

std::optional<FrontmatterMetadata> FrontmatterParser::parse(const QString &text)
{
    const std::optional<QString> block = extractFrontmatter(text);
    if (!block) {
        return std::nullopt;
    }
    FrontmatterMetadata metadata;
    metadata.name = extractField(QStringLiteral("name"), *block);
    metadata.description = extractField(QStringLiteral("description"), *block);
    metadata.icon = extractField(QStringLiteral("icon"), *block);
    // Markdown is stripped before truncating, so the limit counts visible text; name and icon are
    // kept as written.
    if (metadata.description) {
        metadata.description = truncateDescription(stripMarkdown(*metadata.description));
    }
    return metadata;
}

} // namespace mivolk

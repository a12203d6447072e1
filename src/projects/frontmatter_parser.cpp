#include "projects/frontmatter_parser.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <QtCore/QTextBoundaryFinder>

#include <algorithm>

namespace mivolk {

namespace {

constexpr qsizetype kDescriptionLimit = 120;

std::optional<QString> extractFrontmatter(const QString &source)
{
    QString text = source;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
    }
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace()) {
        ++start;
    }
    const QStringView rest = QStringView(text).mid(start);
    if (!rest.startsWith(u"---")) {
        return std::nullopt;
    }
    const QStringView afterDashes = rest.mid(3);
    if (afterDashes.trimmed().startsWith(u"---")) {
        return QString();
    }
    const qsizetype close = afterDashes.indexOf(u"\n---");
    if (close < 0) {
        return std::nullopt;
    }
    // Blank lines around the block go, but the first key keeps its indentation: it tells a nested key from a top one.
    const QStringView inner = afterDashes.left(close);
    qsizetype begin = 0;
    while (begin < inner.size() && inner.at(begin).isSpace()) {
        ++begin;
    }
    const qsizetype lineStart = inner.left(begin).lastIndexOf(u'\n');
    if (lineStart >= 0) {
        begin = lineStart + 1;
    }
    qsizetype end = inner.size();
    while (end > begin && inner.at(end - 1).isSpace()) {
        --end;
    }
    return inner.sliced(begin, end - begin).toString();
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

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

qsizetype indentOf(QStringView line)
{
    qsizetype indent = 0;
    while (indent < line.size() && isBlank(line.at(indent))) {
        ++indent;
    }
    return indent;
}

bool isBlankLine(QStringView line)
{
    return indentOf(line) == line.size();
}

// "|" keeps the block's line breaks, ">" folds them into spaces; "-" drops the final line break, "+" keeps every
// trailing one, neither keeps exactly one.
struct BlockIndicator {
    bool literal = true;
    QChar chomping;
};

std::optional<BlockIndicator> blockIndicator(QStringView value)
{
    if (value.isEmpty() || value.size() > 2 || (value.front() != u'|' && value.front() != u'>')) {
        return std::nullopt;
    }
    if (value.size() == 2 && value.back() != u'-' && value.back() != u'+') {
        return std::nullopt;
    }
    return BlockIndicator{value.front() == u'|', value.size() == 2 ? value.back() : QChar()};
}

// The lines indented deeper than the key (blank lines among them), joined as YAML joins a block scalar.
QString blockScalar(const QList<QStringView> &lines, qsizetype keyLine, qsizetype keyIndent, BlockIndicator indicator)
{
    QList<QStringView> body;
    for (qsizetype i = keyLine + 1; i < lines.size(); ++i) {
        if (!isBlankLine(lines.at(i)) && indentOf(lines.at(i)) <= keyIndent) {
            break;
        }
        body.append(lines.at(i));
    }
    qsizetype trailingBlank = 0;
    while (!body.isEmpty() && isBlankLine(body.back())) {
        body.removeLast();
        ++trailingBlank;
    }
    if (body.isEmpty()) {
        return QString();
    }
    const auto firstText =
        std::find_if(body.cbegin(), body.cend(), [](QStringView line) { return !isBlankLine(line); });
    const qsizetype contentIndent = indentOf(*firstText); // there is one: trailing blank lines are gone
    QStringList content;
    for (const QStringView line : body) {
        content.append(isBlankLine(line) ? QString() : line.mid(std::min(contentIndent, indentOf(line))).toString());
    }

    QString text;
    if (indicator.literal) {
        text = content.join(QLatin1Char('\n'));
    } else {
        // Folding: a break between two text lines becomes a space, an empty line becomes a break, and lines indented
        // deeper than the block keep their breaks.
        const auto moreIndented = [](const QString &line) { return !line.isEmpty() && isBlank(line.front()); };
        for (qsizetype i = 0; i < content.size(); ++i) {
            const QString &line = content.at(i);
            if (line.isEmpty()) {
                text += QLatin1Char('\n');
            } else if (i == 0 || content.at(i - 1).isEmpty()) {
                text += line;
            } else if (moreIndented(line) || moreIndented(content.at(i - 1))) {
                text += QLatin1Char('\n') + line;
            } else {
                text += QLatin1Char(' ') + line;
            }
        }
    }
    if (indicator.chomping == u'+') {
        text += QString(trailingBlank + 1, QLatin1Char('\n'));
    } else if (indicator.chomping != u'-') {
        text += QLatin1Char('\n');
    }
    return text;
}

// A key at the top of the block wins over the same key nested deeper (a "metadata:" map with its own "name:"); within
// each level the first line decides.
std::optional<QString> extractField(const QString &key, const QString &block)
{
    const QString prefix = key + QLatin1Char(':');
    const QList<QStringView> lines = QStringView(block).split(u'\n');
    qsizetype chosen = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!trimSpacesAndTabs(lines.at(i)).startsWith(prefix)) {
            continue;
        }
        if (indentOf(lines.at(i)) == 0) {
            chosen = i;
            break;
        }
        if (chosen < 0) {
            chosen = i;
        }
    }
    if (chosen < 0) {
        return std::nullopt;
    }
    QStringView value = trimSpacesAndTabs(lines.at(chosen)).mid(prefix.size()).trimmed();
    if (const auto indicator = blockIndicator(value)) {
        const QString text = blockScalar(lines, chosen, indentOf(lines.at(chosen)), *indicator);
        return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    }
    for (const QChar quote : {QChar(u'"'), QChar(u'\'')}) {
        if (!value.isEmpty() && value.front() == quote && value.back() == quote) {
            value = value.size() == 1 ? QStringView() : value.sliced(1, value.size() - 2);
            break;
        }
    }
    if (value.isEmpty()) {
        return std::nullopt;
    }
    return value.toString();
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
        add("^#+\\s*", "");
        add("\\*\\*(.+?)\\*\\*", "\\1");
        add("(?<!\\w)\\*(?!\\*)(.+?)\\*(?!\\w)", "\\1");
        add("(?<!\\w)_(?!_)(.+?)_(?!\\w)", "\\1");
        add("\\[([^\\]]+)\\]\\([^)]+\\)", "\\1");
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
    if (metadata.description) {
        metadata.description = truncateDescription(stripMarkdown(*metadata.description));
    }
    return metadata;
}

} // namespace mivolk

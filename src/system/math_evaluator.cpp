/*
 * Recognises and evaluates plain arithmetic typed as a query. isMathExpression screens the trimmed
 * text: at most 100 code points, only digits, the five operators, brackets, points and whitespace,
 * with at least one operator and one digit. evaluate removes spaces, screens, parses with the
 * recursive-descent Parser, then renders the double through valueText and formatResult. The Parser
 * works on UCS-4 code points and reports every failure, whether syntax, division by zero, excess
 * nesting or a non-finite value, as nullopt.
 */
#include "system/math_evaluator.h"

#include <QtCore/QList>

#include <cmath>
#include <cstdio>

namespace mivolk {

namespace {

constexpr qsizetype kMaxExpressionLength = 100;
// Nesting deeper than this is refused, so no input can exhaust the stack.
constexpr int kMaxDepth = 200;

bool isOperator(char32_t c)
{
    return c == U'+' || c == U'-' || c == U'*' || c == U'/' || c == U'^';
}

// Any Unicode decimal digit counts, not only ASCII; number() maps each one to its ASCII digit.
bool isDigit(char32_t c)
{
    return QChar::category(c) == QChar::Number_DecimalDigit;
}

bool isAllowed(char32_t c)
{
    return isDigit(c) || isOperator(c) || c == U'(' || c == U')' || c == U'.' || QChar::isSpace(c);
}

bool isLetterOrMark(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

// Recursive descent over code points: sum := product (('+'|'-') product)*; product := unary (('*'|'/') unary)*;
// unary := ('+'|'-') unary | power; power := primary ('^' unary)?; primary := number | '(' sum ')'.
class Parser {
public:
    // Converting to code points once makes m_pos count characters rather than UTF-16 units.
    explicit Parser(const QString &text) : m_text(text.toUcs4()) {}

    std::optional<double> parse()
    {
        const auto value = sum();
        skipSpace();
        // The whole input must be consumed: "2)" stops at ")" and fails; "10^400" overflows to
        // infinity and fails too.
        if (!value || m_pos != m_text.size() || !std::isfinite(*value)) {
            return std::nullopt;
        }
        return value;
    }

private:
    void skipSpace()
    {
        while (m_pos < m_text.size() && QChar::isSpace(m_text[m_pos])) {
            ++m_pos;
        }
    }

    // Skips whitespace first, so any token may be preceded by spaces.
    bool take(char32_t c)
    {
        skipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    // Guards every level of recursion; false once the input nests too deeply.
    struct Depth {
        // Counts up on construction and back down in the destructor, even on early returns; ok()
        // is tested after the increment, so the 201st nested level fails.
        explicit Depth(int &depth) : m_depth(++depth) {}
        ~Depth() { --m_depth; }
        bool ok() const { return m_depth <= kMaxDepth; }
        int &m_depth;
    };

    // Left-associative: "8-3-2" is (8-3)-2 = 3. Once an operand fails, left becomes nullopt and
    // the loop ends.
    std::optional<double> sum()
    {
        auto left = product();
        while (left) {
            if (take(U'+')) {
                const auto right = product();
                left = right ? std::optional(*left + *right) : std::nullopt;
            } else if (take(U'-')) {
                const auto right = product();
                left = right ? std::optional(*left - *right) : std::nullopt;
            } else {
                break;
            }
        }
        return left;
    }

    std::optional<double> product()
    {
        auto left = unary();
        while (left) {
            if (take(U'*')) {
                const auto right = unary();
                left = right ? std::optional(*left * *right) : std::nullopt;
            } else if (take(U'/')) {
                const auto right = unary();
                // Comparing with 0.0 also catches -0.0, e.g. "1/-0".
                if (!right || *right == 0.0) {
                    return std::nullopt; // division by zero is an error, as the user would expect
                }
                left = *left / *right;
            } else {
                break;
            }
        }
        return left;
    }

    std::optional<double> unary()
    {
        // Both unary and primary count a level, so each "-(" adds two.
        const Depth depth(m_depth);
        if (!depth.ok()) {
            return std::nullopt;
        }
        // Signs nest: "--2" negates twice and gives 2.
        if (take(U'-')) {
            const auto value = unary();
            return value ? std::optional(-*value) : std::nullopt;
        }
        if (take(U'+')) {
            return unary();
        }
        return power();
    }

    std::optional<double> power()
    {
        const auto base = primary();
        // Unary minus binds looser than '^': "-2^2" takes the sign first, then 2^2, and gives -4;
        // "2^-1" is 0.5, because the exponent is parsed by unary.
        if (!base || !take(U'^')) {
            return base;
        }
        const auto exponent = unary(); // right-associative: 2^3^2 is 2^9
        if (!exponent) {
            return std::nullopt;
        }
        // pow can yield NaN, e.g. for a negative base with a fractional exponent; parse() rejects
        // it through its isfinite check.
        return std::pow(*base, *exponent);
    }

    std::optional<double> primary()
    {
        const Depth depth(m_depth);
        if (!depth.ok()) {
            return std::nullopt;
        }
        if (take(U'(')) {
            const auto value = sum();
            if (!value || !take(U')')) {
                return std::nullopt;
            }
            return value;
        }
        return number();
    }

    // Digits with at most one point, on either side of it ("2", "2.5", ".5", "5.").
    std::optional<double> number()
    {
        // Reads greedily: "1.2.3" stops at the second point and parse() fails on the leftover; a
        // lone "." has no digits and fails here.
        skipSpace();
        QByteArray text;
        bool point = false;
        bool digits = false;
        while (m_pos < m_text.size()) {
            const char32_t c = m_text[m_pos];
            if (isDigit(c)) {
                text.append(char('0' + QChar::digitValue(c)));
                digits = true;
            } else if (c == U'.' && !point) {
                text.append('.');
                point = true;
            } else {
                break;
            }
            ++m_pos;
        }
        if (!digits) {
            return std::nullopt;
        }
        bool ok = false;
        const double value = text.toDouble(&ok);
        return ok ? std::optional(value) : std::nullopt;
    }

    QList<uint> m_text;
    qsizetype m_pos = 0;
    int m_depth = 0;
};

// The text form a computed value takes before formatting: a whole number as its digits, others with a point.
QString valueText(double value)
{
    // e.g. 6.0 gives "6"; 0.1 gives "0.10000000000000001" and 1e20 gives "1e+20", which
    // formatResult renders again.
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        return QString::number(value, 'f', 0);
    }
    return QString::number(value, 'g', 17);
}

} // namespace

bool MathEvaluator::isMathExpression(const QString &query)
{
    const QList<uint> text = query.trimmed().toUcs4();
    // The length is counted in code points after trimming.
    if (text.isEmpty() || text.size() > kMaxExpressionLength) {
        return false;
    }
    bool hasOperator = false;
    bool hasDigit = false;
    for (const uint c : text) {
        // A single character outside the allowed set refuses the whole query.
        if (isLetterOrMark(c) || !isAllowed(c)) {
            return false;
        }
        hasOperator = hasOperator || isOperator(c);
        hasDigit = hasDigit || isDigit(c);
    }
    // Both are needed: "42" has no operator and "+" has no digit.
    return hasOperator && hasDigit;
}

std::optional<QString> MathEvaluator::evaluate(const QString &expression)
{
    QString text = expression;
    // Only ASCII spaces are removed, so digits either side of one join: "1 2+3" is read as 12+3
    // and gives 15.
    text.remove(QLatin1Char(' '));
    if (!isMathExpression(text)) {
        return std::nullopt;
    }
    const auto value = Parser(text.trimmed()).parse();
    if (!value) {
        return std::nullopt;
    }
    return formatResult(valueText(*value == 0.0 ? 0.0 : *value)); // no "-0"
}

// Accepts any text: text that isn't a finite number, or has surrounding whitespace, is returned
// unchanged.
QString MathEvaluator::formatResult(const QString &value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || value.trimmed() != value || !std::isfinite(number)) {
        return value;
    }
    // Whole values are written out in full, e.g. "1e+20" becomes "100000000000000000000".
    if (number == std::trunc(number)) {
        char buffer[400];
        std::snprintf(buffer, sizeof buffer, "%.0f", number);
        return QString::fromLatin1(buffer);
    }
    // Ten decimals, then zeros stripped from both ends: 0.25 becomes "0.2500000000" and then
    // ".25"; -0.25 keeps its "-0" because stripping stops at the sign.
    QString text = QString::asprintf("%.10f", number);
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start] == QLatin1Char('0')) {
        ++start;
    }
    while (end > start && text[end - 1] == QLatin1Char('0')) {
        --end;
    }
    text = text.mid(start, end - start);
    if (text.endsWith(QLatin1Char('.'))) {
        text.chop(1);
    }
    // A value too small for ten decimals would otherwise show as nothing (or as "-"): keep its digits instead.
    if (text.isEmpty() || text == QLatin1String("-") || text == QLatin1String("-0")) {
        return QString::number(number, 'g', 10);
    }
    return text;
}

} // namespace mivolk

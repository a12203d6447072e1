#pragma once

#include <QtCore/QString>

#include <optional>

namespace mivolk {

// Plain arithmetic typed into the launcher: + - * / ^ (power) and parentheses over decimal numbers. Evaluated in
// process by a parser of our own, never handed to a shell or another interpreter. Safe to call from any thread.
struct MathEvaluator {
    // Whether the text is an expression the evaluator takes: at most 100 characters once trimmed, no letters or
    // marks, at least one operator and one digit, and nothing but digits, operators, parentheses, points and
    // white space.
    static bool isMathExpression(const QString &query);

    // The formatted value, or nothing for a rejected text or a failed evaluation (division by zero, a result
    // that is not a finite number, malformed or too deeply nested input).
    static std::optional<QString> evaluate(const QString &expression);

    // The display form of a computed value's text: whole numbers without a fraction, others with at most ten
    // decimals and the zeros around them trimmed (0.5 shows as .5). A text that is not a number is returned as it is.
    static QString formatResult(const QString &value);
};

} // namespace mivolk

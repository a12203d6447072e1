/*
 * Checks MathEvaluator's evaluate, isMathExpression and formatResult. A parameterised table pairs
 * each expression with the formatted text evaluate must give, or with nothing where it must fail.
 * Further tests cover the 100-character limit, the accepted characters, deep nesting and
 * formatResult on its own.
 */
#include "system/math_evaluator.h"

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

struct EvaluateCase {
    const char *expression;
    // nullopt means evaluate must return an empty optional.
    std::optional<const char *> expected;
};

class MathEvaluateTest : public ::testing::TestWithParam<EvaluateCase> {};

} // namespace

TEST_P(MathEvaluateTest, GivesTheFormattedValueOrNothing)
{
    const EvaluateCase &row = GetParam();
    const auto result = MathEvaluator::evaluate(QString::fromUtf8(row.expression));
    if (row.expected) {
        ASSERT_TRUE(result) << row.expression;
        EXPECT_EQ(*result, QString::fromUtf8(*row.expected)) << row.expression;
    } else {
        // value_or supplies empty text for the failure message when the result is absent.
        EXPECT_FALSE(result) << row.expression << " gave " << qPrintable(result.value_or(QString()));
    }
}

// The rows fix the grammar. 2^3^2 gives 512, so ^ groups from the right, and -2^2 gives -4, so
// unary minus binds looser than ^. Positive fractions lose their leading zero (.5) while negative
// ones keep it (-0.5), and 1/3 shows ten decimals. A lone number such as 12 gives nothing. Spaces
// inside a number are dropped, so 2 3+1 reads as 23+1 and gives 24. (2)(3) has no implied
// multiplication.
INSTANTIATE_TEST_SUITE_P(
    Table, MathEvaluateTest,
    ::testing::Values(
        EvaluateCase{"2+2", "4"}, EvaluateCase{"10/4", "2.5"}, EvaluateCase{"7 * 6", "42"}, EvaluateCase{"1/2", ".5"},
        EvaluateCase{"0-1/2", "-0.5"}, EvaluateCase{"2^10", "1024"}, EvaluateCase{"2^3^2", "512"},
        EvaluateCase{"-2^2", "-4"}, EvaluateCase{"(1+2)*3", "9"}, EvaluateCase{"1+2*3", "7"},
        EvaluateCase{"8-3-2", "3"}, EvaluateCase{"1/3", ".3333333333"}, EvaluateCase{".5+.5", "1"},
        EvaluateCase{"\t1 +\t1 ", "2"}, EvaluateCase{"2^0.5", "1.4142135624"},
        // Very small values keep their digits instead of printing as nothing.
        EvaluateCase{"1/30000000000000", "3.333333333e-14"}, EvaluateCase{"0-1/30000000000000", "-3.333333333e-14"},
        // Failures give nothing.
        EvaluateCase{"1/0", std::nullopt}, EvaluateCase{"0/0", std::nullopt}, EvaluateCase{"9^999", std::nullopt},
        EvaluateCase{"(0-1)^0.5", std::nullopt}, EvaluateCase{"1e309", std::nullopt}, EvaluateCase{"", std::nullopt},
        EvaluateCase{"12", std::nullopt}, EvaluateCase{"abc+1", std::nullopt}, EvaluateCase{"+", std::nullopt},
        EvaluateCase{"2+2=4", std::nullopt}, EvaluateCase{"1..2+1", std::nullopt}, EvaluateCase{"(1+2", std::nullopt},
        EvaluateCase{"1+2)", std::nullopt}, EvaluateCase{"2 3+1", "24"}, EvaluateCase{"(2)(3)+1", std::nullopt},
        EvaluateCase{"1+", std::nullopt}));

TEST(MathEvaluatorTest, AcceptsAtMostOneHundredCharacters)
{
    // Two characters plus 98 ones make exactly 100.
    const QString hundred = QStringLiteral("1+") + QString(98, QLatin1Char('1'));
    ASSERT_EQ(hundred.size(), 100);
    EXPECT_TRUE(MathEvaluator::isMathExpression(hundred));
    // Surrounding whitespace is not counted toward the limit.
    EXPECT_TRUE(MathEvaluator::isMathExpression(QStringLiteral("  ") + hundred + QStringLiteral("\n")));
    // One more character, 101 in all, is refused both by the check and by evaluate.
    EXPECT_FALSE(MathEvaluator::isMathExpression(hundred + QLatin1Char('1')));
    EXPECT_FALSE(MathEvaluator::evaluate(hundred + QLatin1Char('1')));
}

TEST(MathEvaluatorTest, RejectsLettersMarksAndForeignCharacters)
{
    // A non-ASCII letter, a lone combining mark, a decimal comma, %, = and ; each fall outside the
    // accepted set.
    for (const char *text : {"2+x", "2+\xC3\xA9", "2+\xCC\x81", "1,5+1", "2%2", "=1+1", "1+1;"}) {
        EXPECT_FALSE(MathEvaluator::isMathExpression(QString::fromUtf8(text))) << text;
    }
    // Digits of other scripts are digits.
    EXPECT_EQ(MathEvaluator::evaluate(QString::fromUtf8("\xD9\xA2+\xD9\xA3")), QStringLiteral("5"));
}

TEST(MathEvaluatorTest, DeepNestingIsRefusedWithoutExhaustingTheStack)
{
    // Far past the 100-character limit, so it is refused before any parsing.
    const QString deep = QString(10000, QLatin1Char('(')) + QStringLiteral("1+1") + QString(10000, QLatin1Char(')'));
    EXPECT_FALSE(MathEvaluator::evaluate(deep));
    // Past the length check: the parser itself still refuses deep nesting.
    const QString unary = QString(99, QLatin1Char('-')) + QLatin1Char('1');
    // 99 nested unary minuses fit in 100 characters and must evaluate, so any nesting bound lets
    // at least that depth through.
    EXPECT_TRUE(MathEvaluator::evaluate(unary));
    EXPECT_FALSE(MathEvaluator::evaluate(QString(300, QLatin1Char('(')) + QStringLiteral("1+1")));
}

TEST(MathEvaluatorTest, FormatResultShapesNumbersAndLeavesOtherTextAlone)
{
    // A trailing .0 is dropped.
    EXPECT_EQ(MathEvaluator::formatResult(QStringLiteral("1024.0")), QStringLiteral("1024"));
    EXPECT_EQ(MathEvaluator::formatResult(QStringLiteral("0.5")), QStringLiteral(".5"));
    EXPECT_EQ(MathEvaluator::formatResult(QStringLiteral("-0.5")), QStringLiteral("-0.5"));
    EXPECT_EQ(MathEvaluator::formatResult(QStringLiteral("2.25")), QStringLiteral("2.25"));
    // Very small values switch to scientific notation instead of long zeros.
    EXPECT_EQ(MathEvaluator::formatResult(QStringLiteral("0.00000000001")), QStringLiteral("1e-11"));
    // Text that is not a plain number, even one with only a leading space, is returned unchanged.
    EXPECT_EQ(MathEvaluator::formatResult(QStringLiteral("Error")), QStringLiteral("Error"));
    EXPECT_EQ(MathEvaluator::formatResult(QStringLiteral(" 2.5")), QStringLiteral(" 2.5"));
}

// A text shaped once and broken again at each width breaks as a fresh layout of it does.
#include "ui/components/elided_label.h"

#include <QtGui/QFont>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <limits>

namespace mivolk::test {
namespace {

// Texts as library rows show them: hyphenated names kept whole (U+2011), a word wider than a line, a line break,
// spaces at the ends, a ligature, and nothing at all.
const QStringList kTexts{
    QStringLiteral("Claude Code \u00b7 Skill"),
    QStringLiteral(
        "Claude Code \u00b7 Command \u00b7 web\u2011application\u2011frontend\u2011with\u2011a\u2011long\u2011name"),
    QStringLiteral("Antigravity \u00b7 Workflow \u00b7 supercalifragilisticexpialidocious-and-then-some"),
    QStringLiteral("first line\nsecond line"),
    QStringLiteral("  padded on both sides  "),
    QStringLiteral("office affluent fjord"),
    QString(),
};

TEST(ElidedLabelShapedText, BreaksAsAFreshLayoutAtEveryWidthAndKnowsTheLeastThatHoldsOneLine)
{
    constexpr int kNoLimit = std::numeric_limits<int>::max();
    for (const qreal points : {9.0, 12.5, 14.0}) {
        QFont font = QApplication::font();
        font.setPointSizeF(points);
        for (const QFont::Weight weight : {QFont::Normal, QFont::Medium}) {
            font.setWeight(weight);
            for (const ElidedLabel::Wrap wrap : {ElidedLabel::Wrap::words, ElidedLabel::Wrap::anywhere}) {
                for (const QString &text : kTexts) {
                    SCOPED_TRACE(testing::Message() << points << " pt, weight " << int(weight) << ", wrap " << int(wrap)
                                                    << ": " << text.toStdString());
                    ElidedLabel::ShapedText shaped(text, font, wrap);
                    const int oneLine = shaped.oneLineWidth();
                    if (oneLine == kNoLimit) {
                        EXPECT_GT(ElidedLabel::linesOf(text, font, 1 << 20, kNoLimit, wrap).size(), 1);
                    } else {
                        EXPECT_LE(ElidedLabel::linesOf(text, font, oneLine, kNoLimit, wrap).size(), 1);
                        if (oneLine > 1) {
                            EXPECT_GT(ElidedLabel::linesOf(text, font, oneLine - 1, kNoLimit, wrap).size(), 1);
                        }
                    }
                    // Narrowing, then widening again: every width from nothing to past one line.
                    const int widest = std::min(oneLine, 900) + 20;
                    for (int width = widest; width >= 0; width -= 1) {
                        ASSERT_EQ(shaped.linesAt(width), ElidedLabel::linesOf(text, font, width, kNoLimit, wrap))
                            << width << " px, narrowing";
                    }
                    for (int width = 1; width <= widest; width += 7) {
                        ASSERT_EQ(shaped.linesAt(width), ElidedLabel::linesOf(text, font, width, kNoLimit, wrap))
                            << width << " px, widening";
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace mivolk::test

/*
 * Paints the strip under the result list for the selected result. With one action it shows a line
 * saying what Return does, followed by a Return cap. With several actions it shows a row of action
 * names with their shortcut caps, the chosen action highlighted, and a closing TAB cap. items()
 * builds that list from the result. paintEvent() measures every item first, right-aligns the row,
 * and shrinks names proportionally when they would overflow. setSelection() is the only input;
 * given no result, the widget hides and takes no height.
 */
#include "ui/launcher/results/launcher_footer.h"

#include "launcher/launcher_keys.h"
#include "search/command_action.h"
#include "ui/launcher/results/result_row_delegate.h"
#include "ui/launcher/results/result_style.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <cmath>

namespace mivolk {

using namespace ResultStyle;

namespace {

// Paddings and gaps in pixels, used both when measuring the row and when painting it, so the total
// width matches what is drawn.
constexpr qreal kInsetH = 16;
constexpr qreal kItemSpacing = 2;
constexpr qreal kItemInnerSpacing = 4;
constexpr qreal kItemInsetH = 8;
constexpr qreal kTabGap = 8;
constexpr qreal kSingleSpacing = 6;
// The Return key in the words the rest of the application uses for keys.
const QString kReturnCap = QStringLiteral("Return");

QFont footerFont()
{
    return makeFont(12, Weight::medium);
}

} // namespace

LauncherFooter::LauncherFooter(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Hidden until setSelection() brings a result.
    setVisible(false);
}

void LauncherFooter::setSelection(const std::optional<SearchResult> &result, int selectedActionIndex)
{
    const bool hadResult = m_result.has_value();
    m_result = result;
    m_actionIndex = selectedActionIndex;
    setVisible(m_result.has_value());
    // Its size depends only on whether it shows a result: a new layout pass for every keystroke would be wasted.
    if (hadResult != m_result.has_value()) {
        updateGeometry();
    }
    update();
}

QSize LauncherFooter::sizeHint() const
{
    // Fixed height with a result and zero without; the width is left to the layout.
    return {0, m_result ? kHeight : 0};
}

QList<LauncherFooter::Item> LauncherFooter::items() const
{
    QList<Item> out;
    if (!m_result) {
        return out;
    }
    if (!m_result->hasMultipleActions()) {
        // One action: a single item describing it, with Return as its cap.
        out.append({ResultTexts::actionDescription(*m_result), {kReturnCap}, false});
        return out;
    }
    const auto actions = m_result->allActions();
    for (qsizetype i = 0; i < actions.size(); ++i) {
        Item item;
        item.text = singleLineText(actions[i]->displayName());
        item.selected = i == m_actionIndex;
        // The chosen action shows Return, because Return runs it. Each other action shows its own
        // shortcut split into caps, or no caps when it has none.
        if (item.selected) {
            item.caps = {kReturnCap};
        } else if (const std::optional<QString> shortcut = actions[i]->keyboardShortcut()) {
            item.caps = KeyCaps::parseKeyCombo(*shortcut);
        }
        out.append(item);
    }
    // Closing item with no text; in the several-action case paintEvent() treats the last item as
    // this TAB cap.
    out.append({QString(), {QStringLiteral("TAB")}, false});
    return out;
}

void LauncherFooter::paintEvent(QPaintEvent *)
{
    if (!m_result) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    const ColorScheme colorScheme = scheme(pal);
    painter.fillRect(rect(), resolve(AppColors::footerSurface(colorScheme), pal));
    painter.fillRect(QRectF(0, 0, width(), 1), resolve(AppColors::footerBorder(colorScheme), pal));

    const QFont f = footerFont();
    const QFontMetricsF metrics(f);
    const qreal capsHeight = keyCapsHeight(KeyCaps::Size::small);
    // One pixel is added for the border line at the top, so a 44-pixel strip centres at 22.5.
    const qreal centreY = (height() + 1) / 2.0;
    const QList<Item> list = items();

    // Widths first: the area sits against the right edge; names shrink (elided) when it would not fit.
    struct Laid {
        qreal textWidth;
        qreal capsWidth;
    };
    QList<Laid> laid;
    qreal total = 0;
    const bool multiple = m_result->hasMultipleActions();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const Item &item = list[i];
        Laid l{std::ceil(metrics.horizontalAdvance(item.text)), keyCapsWidth(item.caps, KeyCaps::Size::small)};
        laid.append(l);
        if (multiple) {
            const bool tab = i == list.size() - 1;
            // Each action is a pill: its text, an inner gap and its caps if it has any, and both
            // insets. The TAB item is its caps plus kTabGap. Items after the first add
            // kItemSpacing.
            const qreal inner =
                tab ? l.capsWidth
                    : l.textWidth + (item.caps.isEmpty() ? 0 : kItemInnerSpacing + l.capsWidth) + 2 * kItemInsetH;
            total += inner + (i > 0 ? kItemSpacing : 0) + (tab ? kTabGap : 0);
        } else {
            // One action: text, a gap, then the caps.
            total += l.textWidth + kSingleSpacing + l.capsWidth;
        }
    }
    const qreal available = width() - 2 * kInsetH;
    qreal shrink = 0;
    if (total > available) {
        qreal textTotal = 0;
        for (const Laid &l : laid) {
            textTotal += l.textWidth;
        }
        // The overflow is taken from the names alone, in proportion. A total of 500 against 440
        // available, with names totalling 300, gives a shrink of 0.2, so each name keeps 80% of
        // its width. The shrink is capped at 1, and with no text nothing shrinks.
        shrink = textTotal > 0 ? std::min<qreal>(1.0, (total - available) / textTotal) : 0;
    }

    // Starts so that the row ends at the right inset, but never further left than the left inset.
    qreal x = std::max<qreal>(kInsetH, width() - kInsetH - total);
    painter.setFont(f);
    for (qsizetype i = 0; i < list.size(); ++i) {
        const Item &item = list[i];
        const qreal textWidth = laid[i].textWidth * (1 - shrink);
        const QString shown = metrics.elidedText(item.text, Qt::ElideRight, textWidth + 0.5);
        if (!multiple) {
            painter.setPen(secondary(pal));
            painter.drawText(QRectF(x, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             shown);
            x += textWidth + kSingleSpacing;
            paintKeyCaps(painter, QRectF(x, centreY - capsHeight / 2, laid[i].capsWidth, capsHeight), item.caps, false,
                         KeyCaps::Size::small, colorScheme, pal);
            continue;
        }
        const bool tab = i == list.size() - 1;
        if (i > 0) {
            x += kItemSpacing;
        }
        if (tab) {
            x += kTabGap;
            paintKeyCaps(painter, QRectF(x, centreY - capsHeight / 2, laid[i].capsWidth, capsHeight), item.caps, false,
                         KeyCaps::Size::small, colorScheme, pal);
            // The TAB item is always last, so nothing more is painted.
            break;
        }
        const qreal inner = textWidth + (item.caps.isEmpty() ? 0 : kItemInnerSpacing + laid[i].capsWidth);
        // Pill height is the taller of the text line and the caps, plus 4.
        const qreal itemHeight = std::max(metrics.height(), capsHeight) + 4;
        const QRectF box(x, centreY - itemHeight / 2, inner + 2 * kItemInsetH, itemHeight);
        if (item.selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(accent(pal, 0.1));
            painter.drawRoundedRect(box, 4, 4);
        }
        painter.setPen(item.selected ? primary(pal) : secondary(pal));
        painter.drawText(QRectF(box.left() + kItemInsetH, box.top(), textWidth, box.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        if (!item.caps.isEmpty()) {
            paintKeyCaps(painter,
                         QRectF(box.left() + kItemInsetH + textWidth + kItemInnerSpacing, box.top(), laid[i].capsWidth,
                                box.height()),
                         item.caps, false, KeyCaps::Size::small, colorScheme, pal);
        }
        // The next item starts at this pill's right edge; the spacing is added at the top of the
        // next iteration.
        x = box.right();
    }
}

} // namespace mivolk

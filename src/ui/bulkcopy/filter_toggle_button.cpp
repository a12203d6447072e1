/*
 * Draws one filter toggle from the BulkCopyToggle it was last given: a state symbol, the title
 * elided to fit, and the count when above 0, all centred on a rounded background. setToggle is the
 * only way the state changes. A click emits QAbstractButton's signals but does not flip the
 * selection itself; the owner must hand back an updated toggle. sizeHint and paintEvent measure
 * with the same constants and fonts, so the hint matches what is drawn. The first button built
 * installs an accessibility factory that reports the toggle's accessibilityValue as the button's
 * value. The two subclasses differ only in which symbols they pass.
 */
#include "ui/bulkcopy/filter_toggle_button.h"

#include "ui/bulkcopy/sheet_style.h"
#include "ui/pickers/picker_style.h"
#include "ui/style/symbol_icons.h"
#include "ui/style/window_style.h"

#include <QtGui/QAccessible>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAccessibleWidget>

namespace mivolk {

namespace {

// Shared by sizeHint, minimumSizeHint and paintEvent; changing one changes both the measured and
// the drawn layout.
constexpr int kMarkSize = 14;
constexpr int kGap = 6; // between the mark, the name and the count
constexpr int kHorizontalPadding = 10;
constexpr int kVerticalPadding = 6;

// Gives the screen reader the toggle's count as its value ("3 items").
class FilterToggleAccessible final : public QAccessibleWidget {
public:
    explicit FilterToggleAccessible(FilterToggleButton *button) : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) {
            // Only the value is replaced. The name and description come from the accessible name
            // and description that setToggle sets on the widget.
            return static_cast<FilterToggleButton *>(widget())->toggle().accessibilityValue;
        }
        return QAccessibleWidget::text(t);
    }
};

// Qt asks each installed factory about each object it needs an interface for. Returning null for
// other objects lets the default interfaces serve them.
QAccessibleInterface *toggleAccessibleFactory(const QString &, QObject *object)
{
    if (auto *button = qobject_cast<FilterToggleButton *>(object)) {
        return new FilterToggleAccessible(button);
    }
    return nullptr;
}

} // namespace

FilterToggleButton::FilterToggleButton(QString selectedSymbol, QString unselectedSymbol, QWidget *parent)
    : QAbstractButton(parent), m_selectedSymbol(std::move(selectedSymbol)),
      m_unselectedSymbol(std::move(unselectedSymbol))
{
    // A function-local static runs its initializer once, on the first button ever built, so the
    // factory is installed once per process however many toggles exist.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(toggleAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A button stays disabled until setToggle supplies the toggle's isEnabled.
    setEnabled(false);
}

CategoryToggleButton::CategoryToggleButton(QWidget *parent)
    : FilterToggleButton(QStringLiteral("checkmark.circle.fill"), QStringLiteral("circle"), parent)
{
}

ProviderToggleButton::ProviderToggleButton(QWidget *parent)
    : FilterToggleButton(QStringLiteral("checkmark.square.fill"), QStringLiteral("square"), parent)
{
}

void FilterToggleButton::setToggle(const BulkCopyToggle &toggle)
{
    // Only the title and the count change the measured width, so the layout is asked to re-measure
    // just when one of them changes. A repaint is always needed, because selection and fading
    // depend on other fields.
    const bool sizeMoved = toggle.title != m_toggle.title || toggle.count != m_toggle.count;
    m_toggle = toggle;
    setEnabled(toggle.isEnabled);
    setAccessibleName(toggle.accessibilityLabel);
    setAccessibleDescription(toggle.accessibilityHint);
    if (sizeMoved) {
        updateGeometry();
    }
    update();
}

QString FilterToggleButton::markSymbol() const
{
    return m_toggle.isSelected ? m_selectedSymbol : m_unselectedSymbol;
}

QFont FilterToggleButton::nameFont() const
{
    QFont font = SheetStyle::sized(this->font(), 13, QFont::Medium);
    // The strike-out follows totalCount 0, the same test that fades the button.
    font.setStrikeOut(isStruckThrough());
    return font;
}

QFont FilterToggleButton::countFont() const
{
    return PickerStyle::font(PickerStyle::Text::caption, font());
}

QSize FilterToggleButton::sizeHint() const
{
    const QFontMetrics names(nameFont());
    // Example: a 50-pixel title and a 7-pixel count give 14 + 6 + 50 + 6 + 7 = 83, plus 20 of
    // padding = 103. The height is the taller of the mark and the name's line, plus 12.
    int width = kMarkSize + kGap + names.horizontalAdvance(m_toggle.title);
    if (m_toggle.count > 0) {
        width += kGap + QFontMetrics(countFont()).horizontalAdvance(QString::number(m_toggle.count));
    }
    return {width + 2 * kHorizontalPadding, qMax(kMarkSize, names.height()) + 2 * kVerticalPadding};
}

QSize FilterToggleButton::minimumSizeHint() const
{
    // Only the mark and the padding are required, so a layout may squeeze the button until the
    // name elides away entirely.
    return {kMarkSize + 2 * kHorizontalPadding, sizeHint().height()};
}

void FilterToggleButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The opacity applies to everything painted after it: background, mark, name and count all
    // fade to 0.4 together.
    painter.setOpacity(drawnOpacity());
    const QPalette &pal = palette();

    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(shape, m_toggle.isSelected ? SheetStyle::accent(pal, 0.1)
                                                : PickerStyle::color(PickerStyle::Tone::primary, pal, 0.04));
    // The outline is inset by half a pixel, so the 1-pixel pen falls on whole pixels inside the
    // rounded rectangle.
    if (hasFocus()) {
        painter.setPen(QPen(SheetStyle::accent(pal), 1));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }

    const QFont names = nameFont();
    const QFont counts = countFont();
    const QString count = m_toggle.count > 0 ? QString::number(m_toggle.count) : QString();
    const int countWidth = count.isEmpty() ? 0 : kGap + QFontMetrics(counts).horizontalAdvance(count);
    // The name gets what remains after the padding, the mark, its gap and the count with its gap.
    // Only the name is ever elided, and a negative remainder is treated as 0.
    const int room = width() - 2 * kHorizontalPadding - kMarkSize - kGap - countWidth;
    const QString name = QFontMetrics(names).elidedText(m_toggle.title, Qt::ElideRight, qMax(0, room));
    const int nameWidth = QFontMetrics(names).horizontalAdvance(name);
    // The drawn content is centred. Example: width 120 and content 14 + 6 + 50 + 13 = 83 start the
    // mark at x = 18.
    int x = (width() - (kMarkSize + kGap + nameWidth + countWidth)) / 2;
    const int middle = height() / 2;

    const QColor markColor =
        m_toggle.isSelected ? SheetStyle::accent(pal) : PickerStyle::color(PickerStyle::Tone::secondary, pal);
    painter.drawPixmap(x, middle - kMarkSize / 2,
                       SymbolIcons::pixmap(markSymbol(), kMarkSize, markColor, devicePixelRatioF()));
    x += kMarkSize + kGap;

    painter.setFont(names);
    // In a dark palette the name is drawn in pure white rather than the primary tone.
    painter.setPen(WindowStyle::isDark(pal) ? QColor(Qt::white) : PickerStyle::color(PickerStyle::Tone::primary, pal));
    painter.drawText(QRect(x, 0, nameWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    x += nameWidth;

    if (!count.isEmpty()) {
        painter.setFont(counts);
        painter.setPen(PickerStyle::color(PickerStyle::Tone::secondary, pal));
        painter.drawText(QRect(x + kGap, 0, countWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, count);
    }
}

} // namespace mivolk

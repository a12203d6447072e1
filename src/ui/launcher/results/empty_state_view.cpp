/*
 * Draws the placeholder shown when no tools are known: a magnifier symbol, a plain-text title and
 * two tinted buttons that run the caller's open-folder and refresh callbacks. TintedButton paints
 * everything itself, takes its size from font metrics plus fixed insets, and strengthens its fill
 * while hovered or pressed. EmptyStateView builds its column once in the constructor. It then
 * recolours through applyColors(), at construction and again on each palette change, so the symbol
 * pixmap, the title colour and the button tints follow the light or dark palette.
 */
#include "ui/launcher/results/empty_state_view.h"

#include "ui/launcher/results/result_style.h"
#include "ui/style/window_style.h"

#include <QtCore/QEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace mivolk {

using namespace ResultStyle;

namespace {

// Sizes and gaps in pixels, shared by sizeHint() and paintEvent() so that the measured size
// matches where the symbol and title are painted.
constexpr int kSymbolSize = 12;
constexpr int kButtonSpacing = 6;
constexpr int kButtonInsetH = 12;
constexpr int kButtonInsetV = 8;

QColor purple(const QPalette &palette)
{
    // The system purple, a little lighter on dark panels so that it keeps its contrast.
    return WindowStyle::isDark(palette) ? QColor(0xbf, 0x5a, 0xf2) : QColor(0x9a, 0x3f, 0xc9);
}

} // namespace

TintedButton::TintedButton(const QString &symbol, const QString &title, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol)
{
    setText(title);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(makeFont(12, Weight::medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TintedButton::setTint(const QColor &color, qreal fillOpacity)
{
    m_tint = color;
    m_fillOpacity = fillOpacity;
    update();
}

QColor TintedButton::foreground() const
{
    return m_tint.isValid() ? m_tint : primary(palette());
}

QSize TintedButton::sizeHint() const
{
    // Width is the symbol, the gap, the rounded-up text advance and both horizontal insets. For a
    // title advance of 40.3 that gives 12 + 6 + 41 + 24 = 83 pixels. Height is the taller of
    // symbol and text line plus both vertical insets.
    const QFontMetricsF metrics(font());
    const qreal width = kSymbolSize + kButtonSpacing + std::ceil(metrics.horizontalAdvance(text())) + 2 * kButtonInsetH;
    const qreal height = std::max<qreal>(kSymbolSize, std::ceil(metrics.height())) + 2 * kButtonInsetV;
    return {qCeil(width), qCeil(height)};
}

void TintedButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fg = foreground();
    qreal fill = m_fillOpacity;
    // Pressed takes precedence over hover: a 0.2 fill becomes 0.36 while held down and 0.28 while
    // only hovered.
    if (isDown()) {
        fill *= 1.8;
    } else if (underMouse()) {
        fill *= 1.4;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(fg, fill));
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
    // The symbol gets a kSymbolSize-wide strip at the inner rectangle's left, at full inner
    // height; the title takes the rest after the spacing, vertically centred.
    const QRectF inner = QRectF(rect()).adjusted(kButtonInsetH, kButtonInsetV, -kButtonInsetH, -kButtonInsetV);
    paintSymbol(painter, QRectF(inner.left(), inner.top(), kSymbolSize, inner.height()), m_symbol, kSymbolSize, fg);
    painter.setPen(fg);
    painter.setFont(font());
    painter.drawText(inner.adjusted(kSymbolSize + kButtonSpacing, 0, 0, 0),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

EmptyStateView::EmptyStateView(Actions actions, QWidget *parent)
    : QWidget(parent), m_actions(std::move(actions)), m_symbol(new QLabel(this)),
      m_title(new QLabel(QStringLiteral("No tools found"), this)),
      m_open(new TintedButton(QStringLiteral("folder"), QStringLiteral("Open ~/.claude"), this)),
      m_refresh(new TintedButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh"), this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 24, 0, 24);
    column->setSpacing(16);
    m_symbol->setAlignment(Qt::AlignCenter);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setFont(makeFont(14, Weight::medium));
    column->addWidget(m_symbol, 0, Qt::AlignHCenter);
    column->addWidget(m_title, 0, Qt::AlignHCenter);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    buttons->addWidget(m_open);
    buttons->addWidget(m_refresh);
    buttons->addStretch(1);
    column->addLayout(buttons);

    connect(m_open, &QAbstractButton::clicked, this, [this] {
        // An unset callback leaves the button inert; calling an empty std::function would throw
        // std::bad_function_call.
        if (m_actions.openFolder) {
            m_actions.openFolder();
        }
    });
    connect(m_refresh, &QAbstractButton::clicked, this, [this] {
        if (m_actions.refresh) {
            m_actions.refresh();
        }
    });
    // Needed here because changeEvent() only reacts to later palette changes.
    applyColors();
}

void EmptyStateView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The symbol is a pre-rendered pixmap and the title and tints are set explicitly, so none of
    // them would follow a new palette without this.
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
    }
}

void EmptyStateView::applyColors()
{
    const QPalette pal = palette();
    const qreal dpr = devicePixelRatioF();
    // Sized in device pixels with the ratio set, so the symbol stays 32 logical pixels but is
    // drawn at full density; at ratio 2 the pixmap is 64 by 64.
    QPixmap symbol(qRound(32 * dpr), qRound(32 * dpr));
    symbol.setDevicePixelRatio(dpr);
    symbol.fill(Qt::transparent);
    {
        QPainter painter(&symbol);
        paintSymbol(painter, QRectF(0, 0, 32, 32), QStringLiteral("magnifyingglass"), 32, secondary(pal, 0.5));
    }
    m_symbol->setPixmap(symbol);
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, primary(pal));
    m_title->setPalette(titlePalette);
    // An invalid colour makes the open button use the palette's text colour over a faint fill;
    // refresh gets the purple tint over a stronger fill.
    m_open->setTint(QColor(), 0.08);
    m_refresh->setTint(purple(pal), 0.2);
}

} // namespace mivolk

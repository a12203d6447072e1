#include "ui/components/elided_label.h"

#include <QtCore/QtMath>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>

namespace mivolk {

ElidedLabel::ElidedLabel(const QString &text, int maxLines, QWidget *parent)
    : QWidget(parent), m_text(text), m_maxLines(qMax(1, maxLines))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ElidedLabel::setText(const QString &text)
{
    m_text = text;
    updateGeometry();
    update();
}

void ElidedLabel::setTextColor(const QColor &color)
{
    m_color = color;
    update();
}

QStringList ElidedLabel::visibleLines(int width) const
{
    QStringList lines;
    if (width <= 0 || m_text.isEmpty()) {
        return lines;
    }
    QString text = m_text;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        if (lines.size() == m_maxLines - 1) {
            // The last allowed line takes the rest of the text, elided.
            const QString rest = text.mid(line.textStart()).replace(QChar::LineSeparator, QLatin1Char(' '));
            lines.append(fontMetrics().elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

QSize ElidedLabel::sizeHint() const
{
    // Rounded up: a hint a fraction short of the text would elide it at the very width it asked for.
    const int width = qCeil(QFontMetricsF(font()).horizontalAdvance(m_text));
    return {qMin(width, 400), lineHeight()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {fontMetrics().averageCharWidth() * 4, lineHeight()};
}

int ElidedLabel::heightForWidth(int width) const
{
    const qsizetype lines = qMax<qsizetype>(1, visibleLines(width).size());
    return static_cast<int>(lines) * lineHeight();
}

int ElidedLabel::lineHeight() const
{
    const QFontMetricsF metrics(font());
    const qreal inkBelow = metrics.boundingRect(QStringLiteral("_gjpqy")).bottom();
    return qCeil(qMax(metrics.lineSpacing(), metrics.ascent() + inkBelow));
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
    const QStringList lines = visibleLines(width());
    const int lineHeight = this->lineHeight();
    const int top = (height() - static_cast<int>(lines.size()) * lineHeight) / 2;
    const qreal ascent = QFontMetricsF(font()).ascent();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        painter.drawText(QPointF(0, top + static_cast<int>(i) * lineHeight + ascent), lines[i]);
    }
}

} // namespace mivolk

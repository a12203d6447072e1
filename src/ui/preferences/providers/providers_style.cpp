#include "ui/preferences/providers/providers_style.h"

#include "ui/style/symbol_icons.h"
#include "ui/style/window_style.h"

#include <QtGui/QFontDatabase>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

namespace mivolk::providers_style {

QFont systemFont(int points, QFont::Weight weight, bool italic)
{
    QFont font = QApplication::font();
    font.setPixelSize(points);
    font.setWeight(weight);
    font.setItalic(italic);
    return font;
}

QFont monospaceFont(int points)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(points);
    return font;
}

QColor secondaryColor(const QWidget *widget, qreal opacity)
{
    return WindowStyle::secondaryColor(widget ? widget->palette() : QApplication::palette(), opacity);
}

QColor namedColor(const char *name)
{
    return SystemColors::named(QLatin1String(name));
}

void setTextColor(QWidget *widget, const QColor &color)
{
    if (!color.isValid()) {
        return;
    }
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

QLabel *makeLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    setTextColor(label, color);
    return label;
}

} // namespace mivolk::providers_style

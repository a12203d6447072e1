#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>

class QLabel;
class QWidget;

namespace mivolk::providers_style {

// The tab's measures are the design's points, taken as logical pixels as the design's platform does.
QFont systemFont(int points, QFont::Weight weight = QFont::Normal, bool italic = false);
QFont monospaceFont(int points);

// The secondary label colour of the widget's palette.
QColor secondaryColor(const QWidget *widget, qreal opacity = 1.0);
// "green", "red", "orange", "blue" from the landed colour table.
QColor namedColor(const char *name);

// A label in the given font and colour (an invalid colour keeps the palette's text colour).
QLabel *makeLabel(const QString &text, const QFont &font, const QColor &color = {}, QWidget *parent = nullptr);
void setTextColor(QWidget *widget, const QColor &color);

} // namespace mivolk::providers_style

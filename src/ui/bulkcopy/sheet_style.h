#pragma once

#include <QtGui/QColor>
#include <QtGui/QFont>

class QPalette;
class QPushButton;

namespace mivolk {

// The looks the bulk-copy sheet adds to the pickers' styles: fonts sized against the platform's 13-point body text,
// the accent colour and the three button styles (bordered, bordered prominent and plain).
struct SheetStyle {
    // The widget's font scaled so that 13 points is its own size, at the weight.
    static QFont sized(const QFont &base, qreal points, QFont::Weight weight = QFont::Normal);
    static QColor accent(const QPalette &palette, qreal opacity = 1.0);
    static QString css(const QColor &color); // for style sheets

    enum class ButtonSize { regular, small };
    static void makeBordered(QPushButton *button, ButtonSize size = ButtonSize::regular);
    static void makeProminent(QPushButton *button, ButtonSize size = ButtonSize::regular);
    // Borderless text in the accent colour.
    static void makePlain(QPushButton *button);
};

} // namespace mivolk

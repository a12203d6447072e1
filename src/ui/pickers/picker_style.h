#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>

class QFrame;
class QLabel;
class QPalette;
class QWidget;

namespace mivolk {

// The text styles and colour roles the pickers are drawn in, resolved against the widget's font and palette.
struct PickerStyle {
    enum class Text { title2, headline, body, subheadline, caption, caption2 };
    enum class Tone { primary, secondary, tertiary };

    static QFont font(Text style, const QFont &base, bool monospaced = false);
    static QColor color(Tone tone, const QPalette &palette, qreal opacity = 1.0);
    static QColor named(const char *name); // "green", "orange", "red"
    // A one-pixel line in the primary tone at 12 %.
    static QFrame *divider(QWidget *parent);

    // A label that shows its text as plain text: names and paths from disk or the network are never markup.
    static QLabel *label(const QString &text, Text style, Tone tone, QWidget *parent, bool monospaced = false);
    static void setTextColor(QWidget *widget, const QColor &color);
    // The colour as a style sheet writes it, alpha included: "rgba(r,g,b,a)".
    static QString css(const QColor &color);
    // A label showing a bundled symbol of size points in the colour.
    static QLabel *symbol(const QString &name, int size, const QColor &color, QWidget *parent);
};

} // namespace mivolk

#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>

namespace mivolk {

// The bundled symbol set, looked up by symbol name ("checkmark.circle.fill", "xmark", ...). Symbols are drawn in
// one colour and tinted when rendered.
struct SymbolIcons {
    static bool has(const QString &name);
    // A square pixmap of logicalSize points in the given colour; a null pixmap for an unknown name.
    static QPixmap pixmap(const QString &name, int logicalSize, const QColor &color, qreal devicePixelRatio = 1.0);
    static QIcon icon(const QString &name, const QColor &color);

    // The application's own mark (a chevron and a bar), drawn white on a dark rounded tile so that it reads on
    // light and dark panels alike.
    static QIcon applicationIcon();

private:
    static QPixmap render(const QString &name, int logicalSize, const QColor &color, qreal devicePixelRatio);
};

// Named system colours the views use.
struct SystemColors {
    // "green", "red", "orange", "blue", "yellow"; black for an unknown name.
    static QColor named(const QString &name);
};

} // namespace mivolk

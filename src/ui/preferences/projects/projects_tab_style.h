#pragma once

#include "config/tool_model.h"
#include "ui/launcher/results/result_style.h"
#include "ui/preferences/settings_form.h"

#include <QtWidgets/QWidget>

class QPushButton;

namespace mivolk {

// The Projects tab's text sizes (device-independent pixels) and small pieces. Colours follow the palette, light or
// dark, also when it changes.
namespace ProjectsTabStyle {
inline constexpr qreal kTitle2 = 20;
inline constexpr qreal kTitle3 = 17;
inline constexpr qreal kHeadline = 13;
inline constexpr qreal kBody = 13;
inline constexpr qreal kSubheadline = 12;
inline constexpr qreal kCaption = 11;
inline constexpr qreal kCaption2 = 10;

// A label that shows its text as plain text: names and paths from disk are never markup.
ToneLabel *label(const QString &text, qreal pixelSize, ToneLabel::Tone tone, QWidget *parent,
                 ResultStyle::Weight weight = ResultStyle::Weight::regular);
// Fills the widget with a named system colour at a low opacity, as a rounded rectangle: the tinted panels.
void paintTintedPanel(QWidget *widget, const QString &colorName, qreal opacity, qreal cornerRadius);
// A push button in the accent colour with white text: the prominent style.
void makeProminent(QPushButton *button, const QColor &tint = QColor());
} // namespace ProjectsTabStyle

// A one-pixel line in the text colour at 12 %.
class DividerLine : public QWidget {
    Q_OBJECT
public:
    explicit DividerLine(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A symbol of the bundled set in a colour: "secondary" (the palette's secondary text), "accent", or a named
// system colour. Optionally on a rounded square of the same colour at a low opacity.
class SymbolLabel : public QWidget {
    Q_OBJECT
public:
    SymbolLabel(const QString &symbol, qreal symbolSize, const QString &colorName, QWidget *parent = nullptr);

    void setSymbol(const QString &symbol, const QString &colorName);
    // Draws a rounded square behind the symbol, the colour at this opacity (0: none).
    void setBackdrop(qreal opacity, qreal cornerRadius);
    QString symbol() const { return m_symbol; }
    QString colorName() const { return m_colorName; }
    QSize sizeHint() const override;

    static QColor color(const QString &colorName, const QPalette &palette);
    // A component category's symbol in its colour, centred on a 28 by 28 rounded square of that colour at 15 %: the
    // category tile of the confirmation sheets.
    static SymbolLabel *categoryTile(ToolCategory category, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    qreal m_size;
    QString m_colorName;
    // The drawn symbol, kept until its name, colour, size or scale changes: drawing an SVG on every paint is slow.
    QPixmap m_pixmap;
    QString m_pixmapKey;
    qreal m_backdropOpacity = 0;
    qreal m_cornerRadius = 0;
};

} // namespace mivolk

#pragma once

#include "launcher/launcher_keys.h"
#include "search/search_result.h"

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QIcon>
#include <QtGui/QPalette>

#include <optional>

class QPainter;
class QRectF;

namespace mivolk {

// The launcher's colours, fonts and small painted pieces (key caps, symbols, spinners), shared by the rows, the
// footer, the catalog and the empty state. Sizes are device-independent pixels.
namespace ResultStyle {

ColorScheme scheme(const QPalette &palette);
// A launcher colour resolved against the palette: primary is the text colour, secondary the text colour at 60 %,
// accent the highlight.
QColor resolve(const LauncherColor &color, const QPalette &palette);
QColor primary(const QPalette &palette, qreal opacity = 1.0);
QColor secondary(const QPalette &palette, qreal opacity = 1.0);
QColor accent(const QPalette &palette, qreal opacity = 1.0);
QColor withOpacity(QColor color, qreal opacity);
QColor accessoryColor(const AccessoryColor &color, const QPalette &palette);

enum class Weight { regular, medium, semibold };
QFont makeFont(qreal pixelSize, Weight weight = Weight::regular, bool monospaced = false);

// Key caps in one row, drawn from the left edge of rect and centred vertically in it; answers the width drawn.
qreal keyCapsWidth(const QStringList &keys, KeyCaps::Size size);
qreal keyCapsHeight(KeyCaps::Size size);
qreal paintKeyCaps(QPainter &painter, const QRectF &rect, const QStringList &keys, bool selected, KeyCaps::Size size,
                   ColorScheme scheme, const QPalette &palette);

// A named symbol, from the bundled set when it has it, else from the icon theme; none when neither knows it.
QIcon symbolIcon(const QString &name, const QColor &color);
// Draws the symbol centred in rect at the given size; a symbol nobody knows draws the generic one.
void paintSymbol(QPainter &painter, const QRectF &rect, const QString &name, qreal size, const QColor &color);

// An indeterminate spinner filling rect; its phase follows the clock, so repainting it animates it.
void paintSpinner(QPainter &painter, const QRectF &rect, const QColor &color);

} // namespace ResultStyle

// Texts the rows, pills and footer derive from a result.
namespace ResultTexts {
// The subtitle shown: "Fetching…" for an install row that is loading, else the subtitle or nothing.
QString displaySubtitle(const SearchResult &result);
// The title, then ", Fetching…" for a loading install row or ", " and the stored subtitle when it is not empty.
QString accessibilityLabel(const SearchResult &result);
// The provider pill's text: the known providers' names, any other id capitalised.
QString providerName(const QString &provider);
// The footer's action text for a result with one action.
QString actionDescription(const SearchResult &result);
} // namespace ResultTexts

} // namespace mivolk

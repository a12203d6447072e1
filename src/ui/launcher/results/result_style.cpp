/*
 * Implements the launcher's shared painting helpers: colour lookups that forward to WindowStyle or
 * scale alpha, font building, key caps, symbols and a clock-driven spinner, plus the texts derived
 * from a SearchResult. Key caps are measured and painted with the same capFont and capWidth, so
 * keyCapsWidth always equals the width paintKeyCaps reports. Symbols are looked up first in the
 * bundled SymbolIcons set, then under an icon-theme name taken from a fixed table or the name
 * itself, and paintSymbol ends with the generic symbol. The only state is the function-local
 * static tables, built on first use.
 */
#include "ui/launcher/results/result_style.h"

#include "search/command_action.h"
#include "ui/style/symbol_icons.h"
#include "ui/style/window_style.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

namespace mivolk {

namespace ResultStyle {

ColorScheme scheme(const QPalette &palette)
{
    return WindowStyle::colorScheme(palette);
}

QColor withOpacity(QColor color, qreal opacity)
{
    // Multiplies the colour's existing alpha rather than replacing it: a colour at alpha 0.6 with
    // opacity 0.5 ends at 0.3.
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

QColor primary(const QPalette &palette, qreal opacity)
{
    return WindowStyle::primaryColor(palette, opacity);
}

QColor secondary(const QPalette &palette, qreal opacity)
{
    return WindowStyle::secondaryColor(palette, opacity);
}

QColor accent(const QPalette &palette, qreal opacity)
{
    return withOpacity(palette.color(QPalette::Highlight), opacity);
}

QColor resolve(const LauncherColor &color, const QPalette &palette)
{
    return WindowStyle::resolve(color, palette);
}

QColor accessoryColor(const AccessoryColor &color, const QPalette &palette)
{
    // Roles map to palette colours or named system colours; only the custom role reads color.name.
    switch (color.role) {
    case AccessoryColorRole::secondary:
        return secondary(palette);
    case AccessoryColorRole::accent:
        return accent(palette);
    case AccessoryColorRole::green:
        return SystemColors::named(QStringLiteral("green"));
    case AccessoryColorRole::custom:
        return SystemColors::named(color.name);
    }
    // Reached only for a role value outside the listed enumerators, which falls back to the
    // secondary colour.
    return secondary(palette);
}

QFont makeFont(qreal pixelSize, Weight weight, bool monospaced)
{
    // The "monospace" family together with the Monospace style hint lets font matching pick a
    // fixed-pitch face even where no family has that name.
    QFont f = monospaced ? QFont(QStringLiteral("monospace")) : QFont();
    if (monospaced) {
        f.setStyleHint(QFont::Monospace);
    }
    // The pixel size is rounded to whole pixels, so 11.5 becomes 12 and 11.4 becomes 11.
    f.setPixelSize(qRound(pixelSize));
    switch (weight) {
    case Weight::regular:
        f.setWeight(QFont::Normal);
        break;
    case Weight::medium:
        f.setWeight(QFont::Medium);
        break;
    case Weight::semibold:
        f.setWeight(QFont::DemiBold);
        break;
    }
    return f;
}

namespace {

// Gap between adjacent caps and the corner radius of each cap, both in device-independent pixels.
constexpr qreal kCapSpacing = 2;
constexpr qreal kCapRadius = 3;

QFont capFont(KeyCaps::Size size)
{
    return makeFont(KeyCaps::metrics(size).fontSize, Weight::medium, true);
}

qreal capWidth(const QString &key, const QFontMetricsF &metrics, const KeyCaps::Metrics &m)
{
    // The text advance is rounded up before the padding is added on both sides: an advance of 7.3
    // with padding 4 gives 8 + 8 = 16.
    return std::ceil(metrics.horizontalAdvance(key)) + 2 * m.horizontalPadding;
}

} // namespace

qreal keyCapsHeight(KeyCaps::Size size)
{
    const QFontMetricsF metrics(capFont(size));
    // Rounded-up font height plus vertical padding above and below; every cap in a row shares this
    // height.
    return std::ceil(metrics.height()) + 2 * KeyCaps::metrics(size).verticalPadding;
}

qreal keyCapsWidth(const QStringList &keys, KeyCaps::Size size)
{
    const QFontMetricsF metrics(capFont(size));
    const KeyCaps::Metrics m = KeyCaps::metrics(size);
    qreal width = 0;
    for (const QString &key : keys) {
        width += capWidth(key, metrics, m);
    }
    // Spacing goes only between caps, so three caps add two gaps and a single cap adds none.
    if (keys.size() > 1) {
        width += kCapSpacing * (keys.size() - 1);
    }
    return width;
}

qreal paintKeyCaps(QPainter &painter, const QRectF &rect, const QStringList &keys, bool selected, KeyCaps::Size size,
                   ColorScheme scheme, const QPalette &palette)
{
    // Nothing is painted for no keys, and the 0 returned agrees with keyCapsWidth.
    if (keys.isEmpty()) {
        return 0;
    }
    const QFont f = capFont(size);
    const QFontMetricsF metrics(f);
    const KeyCaps::Metrics m = KeyCaps::metrics(size);
    const qreal height = keyCapsHeight(size);
    QColor text;
    QColor fill;
    QColor border;
    // A selected row gets white tints whatever the scheme; otherwise dark schemes use white tints
    // and light ones black, with text in the primary colour.
    if (selected) {
        text = withOpacity(Qt::white, 0.7);
        fill = withOpacity(Qt::white, 0.2);
        border = withOpacity(Qt::white, 0.3);
    } else if (scheme == ColorScheme::dark) {
        text = primary(palette);
        fill = withOpacity(Qt::white, 0.12);
        border = withOpacity(Qt::white, 0.2);
    } else {
        text = primary(palette);
        fill = withOpacity(Qt::black, 0.08);
        border = withOpacity(Qt::black, 0.15);
    }
    // save and restore keep the font, pen, brush and antialiasing set here from leaking into the
    // caller's painting.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(f);
    qreal x = rect.left();
    // Centres the caps vertically: a rect 30 high with caps 20 high puts them 5 below its top.
    const qreal top = rect.top() + (rect.height() - height) / 2;
    for (const QString &key : keys) {
        const QRectF cap(x, top, capWidth(key, metrics, m), height);
        painter.setPen(QPen(border, 0.5));
        painter.setBrush(fill);
        // The 0.5 pen is inset by a quarter pixel, half its width, so the stroke stays inside the
        // cap's rectangle.
        painter.drawRoundedRect(cap.adjusted(0.25, 0.25, -0.25, -0.25), kCapRadius, kCapRadius);
        painter.setPen(text);
        painter.drawText(cap, Qt::AlignCenter | Qt::TextSingleLine, key);
        x = cap.right() + kCapSpacing;
    }
    painter.restore();
    // x ends one spacing past the last cap, so that gap is taken off: caps 16 and 20 wide go x 0 →
    // 18 → 40 and return 38, the same as keyCapsWidth.
    return x - kCapSpacing - rect.left();
}

namespace {

// Icon-theme names for the symbols the bundled set may lack.
const QHash<QString, QString> &themeNames()
{
    // Built once on the first call and shared afterwards.
    static const QHash<QString, QString> names = {
        {QStringLiteral("magnifyingglass"), QStringLiteral("edit-find")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("view-refresh")},
        {QStringLiteral("gearshape"), QStringLiteral("preferences-system")},
        {QStringLiteral("power"), QStringLiteral("system-shutdown")},
        {QStringLiteral("terminal"), QStringLiteral("utilities-terminal")},
        {QStringLiteral("person.2"), QStringLiteral("system-users")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("go-down")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("dialog-warning")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("dialog-warning")},
        {QStringLiteral("cpu"), QStringLiteral("cpu")},
        {QStringLiteral("app.fill"), QStringLiteral("application-x-executable")},
    };
    return names;
}

// Last resort for paintSymbol when neither the bundled set nor the theme yields a pixmap.
const QString kGenericSymbol = QStringLiteral("app.fill");

} // namespace

QIcon symbolIcon(const QString &name, const QColor &color)
{
    if (SymbolIcons::has(name)) {
        return SymbolIcons::icon(name, color);
    }
    // A name missing from the table is tried as a theme name itself; an empty name is never looked
    // up in the theme.
    const QString themed = themeNames().value(name, name);
    if (!themed.isEmpty() && QIcon::hasThemeIcon(themed)) {
        return QIcon::fromTheme(themed);
    }
    return {};
}

void paintSymbol(QPainter &painter, const QRectF &rect, const QString &name, qreal size, const QColor &color)
{
    // Renders at the device's pixel ratio so the pixmap stays sharp, with 1.0 when the painter has
    // no device.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int logical = qRound(size);
    QPixmap pixmap = SymbolIcons::pixmap(name, logical, color, dpr);
    if (pixmap.isNull()) {
        const QString themed = themeNames().value(name, name);
        if (!themed.isEmpty() && QIcon::hasThemeIcon(themed)) {
            pixmap = QIcon::fromTheme(themed).pixmap(QSize(logical, logical), dpr);
        }
    }
    if (pixmap.isNull()) {
        pixmap = SymbolIcons::pixmap(kGenericSymbol, logical, color, dpr);
    }
    // The pixmap's physical size divided by its ratio gives the logical size drawn: 32×32 at ratio
    // 2 draws 16×16, centred in rect even when smaller than size.
    const QSizeF drawn = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
    const QPointF topLeft(rect.center().x() - drawn.width() / 2, rect.center().y() - drawn.height() / 2);
    painter.drawPixmap(QRectF(topLeft, drawn), pixmap, QRectF(pixmap.rect()));
}

void paintSpinner(QPainter &painter, const QRectF &rect, const QColor &color)
{
    // Uses the shorter side, so the spinner is a centred square; an empty or inverted rect paints
    // nothing.
    const qreal side = std::min(rect.width(), rect.height());
    if (side <= 0) {
        return;
    }
    const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    // One turn per second: the millisecond remainder becomes degrees, then sixteenths as QPainter
    // expects; at 250 ms the start is −90 × 16 = −1440, and the growing negative angle turns the
    // arc clockwise.
    const int startAngle = -static_cast<int>((ms % 1000) * 360 / 1000) * 16;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Stroke width is an eighth of the side, at least 1: a 16 px spinner gets a 2 px stroke.
    const qreal pen = std::max<qreal>(1.0, side / 8);
    painter.setPen(QPen(withOpacity(color, 0.25), pen));
    // A faint full ring is drawn first, then a solid 100-degree arc over it, both inset by half
    // the stroke to stay inside the square.
    painter.drawEllipse(square.adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2));
    painter.setPen(QPen(color, pen, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(square.adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2), startAngle, 100 * 16);
    painter.restore();
}

} // namespace ResultStyle

namespace ResultTexts {

namespace {

bool isFetchingInstall(const SearchResult &result)
{
    // Only a loading result whose command action id starts with "install." counts; a missing
    // command action is never an install.
    return result.isLoading && result.commandAction && result.commandAction->id().startsWith(QLatin1String("install."));
}

} // namespace

QString displaySubtitle(const SearchResult &result)
{
    if (isFetchingInstall(result)) {
        return QStringLiteral("Fetching…");
    }
    return result.subtitle.value_or(QString());
}

QString accessibilityLabel(const SearchResult &result)
{
    if (isFetchingInstall(result)) {
        return result.title + QStringLiteral(", Fetching…");
    }
    // An empty stored subtitle gives the bare title, with no trailing comma.
    if (result.subtitle && !result.subtitle->isEmpty()) {
        return result.title + QStringLiteral(", ") + *result.subtitle;
    }
    return result.title;
}

QString providerName(const QString &provider)
{
    static const QList<std::pair<QString, QString>> known = {
        {QStringLiteral("claude"), QStringLiteral("Claude")},
        {QStringLiteral("antigravity"), QStringLiteral("Antigravity")},
        {QStringLiteral("codex"), QStringLiteral("Codex")},
        {QStringLiteral("cursor"), QStringLiteral("Cursor")},
        {QStringLiteral("opencode"), QStringLiteral("OpenCode")},
        {QStringLiteral("hermes"), QStringLiteral("Hermes")},
        {QStringLiteral("windsurf"), QStringLiteral("Windsurf")},
        {QStringLiteral("openai"), QStringLiteral("ChatGPT")},
        {QStringLiteral("chatgpt"), QStringLiteral("ChatGPT")},
        {QStringLiteral("anthropic"), QStringLiteral("Anthropic")},
    };
    // Matching runs on the lower-cased id, so the known ids match whatever their case.
    const QString lower = provider.toLower();
    for (const auto &[id, name] : known) {
        if (lower == id) {
            return name;
        }
    }
    // An empty id yields an empty name rather than a capitalised one.
    if (lower.isEmpty()) {
        return {};
    }
    // Unknown ids keep only their first letter upper-case: "MyTool" becomes "Mytool".
    return lower.left(1).toUpper() + lower.mid(1);
}

QString actionDescription(const SearchResult &result)
{
    switch (result.type) {
    case SearchResultType::command:
        // Two fixed command ids get their own texts; every other command is "Execute Command".
        if (result.commandId == QLatin1String("com.ostrane.mivolk.command.settings")) {
            return QStringLiteral("Open Settings");
        }
        if (result.commandId == QLatin1String("com.ostrane.mivolk.command.quit")) {
            return QStringLiteral("Quit Application");
        }
        return QStringLiteral("Execute Command");
    case SearchResultType::skill:
    case SearchResultType::agent:
    case SearchResultType::workflow:
    case SearchResultType::rule:
        return QStringLiteral("Execute");
    case SearchResultType::application:
        return QStringLiteral("Open Application");
    case SearchResultType::folder:
        return QStringLiteral("Open Folder");
    case SearchResultType::suggestion:
        return QStringLiteral("Search");
    case SearchResultType::math:
        return QStringLiteral("Calculate");
    case SearchResultType::emoji:
        return QStringLiteral("Copy to Clipboard");
    case SearchResultType::file:
    case SearchResultType::person:
    case SearchResultType::recent:
    case SearchResultType::calendar:
        return QStringLiteral("Execute");
    }
    // Reached only for a type value outside the listed enumerators.
    return QStringLiteral("Execute");
}

} // namespace ResultTexts

} // namespace mivolk

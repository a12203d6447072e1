/*
 * Turns shortcut texts, key codes and modifier flags into the caps the launcher draws. It matches
 * a typed character against the project-picker shortcut using virtual key codes and Carbon masks.
 * It also maps each appearance to colour descriptions that the widgets resolve. Nothing here holds
 * state: the helpers in the anonymous namespace only feed parseKeyCombo and the colour functions.
 */
#include "launcher/launcher_keys.h"

#include "base/key_codes.h"

namespace mivolk {

namespace {

// The glyphs of the other platform, as the Linux words of the same modifiers.
QString modifierWord(QChar glyph)
{
    switch (glyph.unicode()) {
    case 0x2318: // ⌘
        return QStringLiteral("Ctrl");
    case 0x21E7: // ⇧
        return QStringLiteral("Shift");
    case 0x2325: // ⌥
        return QStringLiteral("Alt");
    case 0x2303: // ⌃
        return QStringLiteral("Meta");
    default:
        return {};
    }
}

// Virtual key codes 0 to 47 of the main key block; '\0' where the code is not a typed character.
constexpr char16_t kMainBlock[] = u"asdfhgzxcv\0bqweryt123465=97-80]ou[ip\0lj'k;\\,/nm.";

// Builds a colour from a palette base and an opacity; red, green and blue keep their zero
// defaults, which only an rgb base reads.
LauncherColor color(LauncherColor::Base base, double opacity)
{
    return {base, opacity};
}

// Always fully opaque, as a fixed sRGB value needs no palette opacity.
LauncherColor rgb(int r, int g, int b)
{
    return {LauncherColor::Base::rgb, 1.0, r, g, b};
}

} // namespace

KeyCaps::Metrics KeyCaps::metrics(Size size)
{
    // Small caps get a 10-point font with 4 points of horizontal padding, normal caps 11 and 6;
    // vertical padding is 2 in both.
    return size == Size::small ? Metrics{10, 4, 2} : Metrics{11, 6, 2};
}

QStringList KeyCaps::parseKeyCombo(const QString &text)
{
    QStringList caps;
    QString pending;
    // Moves the collected run of plain characters into the caps and empties it; an empty run adds
    // nothing, so a glyph right after a separator leaves no empty cap.
    auto flush = [&] {
        if (!pending.isEmpty()) {
            caps.append(std::exchange(pending, QString()));
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A modifier glyph ends the current run and becomes its own cap: "⌘⇧Space" gives Ctrl,
        // Shift, and then "Space" once the loop ends.
        if (const QString word = modifierWord(c); !word.isEmpty()) {
            flush();
            caps.append(word);
        } else if (c == u'+' && !pending.isEmpty()) {
            flush(); // a separator; a "+" with nothing before it is the plus key itself
        } else {
            pending.append(c);
        }
    }
    // The last run has no separator after it, so it is flushed here.
    flush();
    return caps;
}

QStringList KeyCaps::fromKeyCode(std::uint32_t keyCode, std::uint32_t modifiers)
{
    return KeyCodes::combinationParts({keyCode, modifiers});
}

QStringList KeyCaps::fromShortcut(const KeyboardShortcut &shortcut)
{
    // The modifiers keep their stored order and the key always comes last.
    return shortcut.modifiers + QStringList{shortcut.key};
}

QString KeyCaps::keyCodeToString(std::uint32_t keyCode)
{
    return KeyCodes::keyText(keyCode);
}

std::optional<int> LocalShortcut::virtualKeyCode(const QString &character)
{
    // Lower-casing makes "A" and "a" find the same code; anything that is not exactly one
    // character after lower-casing gets no code.
    const QString lower = character.toLower();
    if (lower.size() != 1 || lower[0].isNull()) {
        return std::nullopt;
    }
    // The bound leaves out the literal's terminating null. The index of the first matching entry
    // is the code, and '\0' entries never match, so no character lands on a gap in the table.
    for (int code = 0; code < int(std::size(kMainBlock)) - 1; ++code) {
        if (kMainBlock[code] != u'\0' && kMainBlock[code] == lower[0].unicode()) {
            return code;
        }
    }
    return std::nullopt;
}

int LocalShortcut::carbonModifiers(bool command, bool shift, bool option, bool control)
{
    // Each held modifier adds its own bit, so the result equals a stored mask only when exactly
    // the same modifiers are held.
    return (command ? CarbonModifier::command : 0) | (shift ? CarbonModifier::shift : 0) |
           (option ? CarbonModifier::option : 0) | (control ? CarbonModifier::control : 0);
}

bool LocalShortcut::isValidProjectPickerShortcut(int keyCode, int modifiers)
{
    // The listed codes are keys the launcher handles itself, refused whatever modifiers are held.
    switch (keyCode) {
    case 36:
    case 48:
    case 49:
    case 53:
    case 123:
    case 124:
    case 125:
    case 126:
        return false;
    default:
        // Any other key is accepted only when the mask has a bit of CarbonModifier::nonShift set;
        // a press with no modifiers is refused.
        return (modifiers & int(CarbonModifier::nonShift)) != 0;
    }
}

using Base = LauncherColor::Base;

LauncherColor AppColors::surfacePrimary(ColorScheme s)
{
    // In light mode the surface is tinted with the primary text colour at 5%; in dark mode it is
    // nearly opaque black.
    return s == ColorScheme::light ? color(Base::primary, 0.05) : color(Base::black, 0.9);
}

LauncherColor AppColors::selectionBackground(ColorScheme)
{
    // The accent in both appearances: a dark grey on the dark panel could not be told from a hovered row.
    return color(Base::accent, 0.8);
}

LauncherColor AppColors::hoverBackground(ColorScheme s)
{
    return s == ColorScheme::light ? color(Base::primary, 0.05) : color(Base::white, 0.06);
}

LauncherColor AppColors::footerSurface(ColorScheme s)
{
    // Dark footers use fixed greys instead of palette-relative colours, so they do not follow the
    // palette.
    return s == ColorScheme::light ? color(Base::secondary, 0.05) : rgb(17, 17, 17);
}

LauncherColor AppColors::footerBorder(ColorScheme s)
{
    return s == ColorScheme::light ? color(Base::secondary, 0.2) : rgb(51, 51, 51);
}

LauncherColor AppColors::stroke(ColorScheme s)
{
    return s == ColorScheme::light ? color(Base::secondary, 0.2) : color(Base::white, 0.15);
}

LauncherColor AppColors::shadow(ColorScheme s)
{
    return s == ColorScheme::light ? color(Base::black, 0.15) : color(Base::black, 0.5);
}

KeyCapColors KeyCapColors::of(bool isSelected, ColorScheme s)
{
    // Selection wins over the scheme: a selected row gives the same white-based caps in light and
    // dark.
    if (isSelected) {
        return {color(Base::white, 0.7), color(Base::white, 0.2), color(Base::white, 0.3)};
    }
    if (s == ColorScheme::dark) {
        return {color(Base::primary, 1.0), color(Base::white, 0.12), color(Base::white, 0.2)};
    }
    return {color(Base::primary, 1.0), color(Base::black, 0.08), color(Base::black, 0.15)};
}

} // namespace mivolk

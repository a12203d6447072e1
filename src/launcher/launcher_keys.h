#pragma once

#include "search/search_result.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <optional>

namespace mivolk {

// Key caps: one text per cap, in the Linux words (Ctrl, Shift, Alt, Meta) that the rest of the application shows.
struct KeyCaps {
    enum class Size { small, normal };
    struct Metrics {
        double fontSize;
        double horizontalPadding;
        double verticalPadding;
    };
    static Metrics metrics(Size size);

    // A shortcut text split into caps: "Ctrl+Shift+Space" and the glyph form "⌘⇧Space" both give
    // {"Ctrl", "Shift", "Space"}; text between glyphs stays one cap ("A⌘B" gives A, Ctrl, B). Nothing is reordered.
    static QStringList parseKeyCombo(const QString &text);
    // The caps of a stored key code and Carbon mask, modifiers first in the native order.
    static QStringList fromKeyCode(std::uint32_t keyCode, std::uint32_t modifiers);
    // A result's shortcut: its modifiers in their order, then its key.
    static QStringList fromShortcut(const KeyboardShortcut &shortcut);
    // The text on the cap of one key ("Space", "K", "Key10").
    static QString keyCodeToString(std::uint32_t keyCode);
};

// Matching a key press inside the launcher against the project-picker shortcut of the settings.
struct LocalShortcut {
    // The virtual key code of one typed character of the main key block (letters, digits, punctuation), compared
    // lower-cased; none for anything else.
    static std::optional<int> virtualKeyCode(const QString &character);
    // The Carbon mask of the held modifiers.
    static int carbonModifiers(bool command, bool shift, bool option, bool control);
    // Not a key the launcher uses itself (Return, Tab, Space, Escape, arrows), and held with Ctrl, Alt or Meta.
    static bool isValidProjectPickerShortcut(int keyCode, int modifiers);
};

// The launcher's colours by appearance. The core draws nothing: a colour is a base the widgets resolve (the palette's
// text colours, the accent, black, white or a fixed sRGB value) and an opacity.
enum class ColorScheme { light, dark };

struct LauncherColor {
    enum class Base { primary, secondary, accent, black, white, rgb };
    Base base = Base::black;
    double opacity = 1.0;
    int red = 0, green = 0, blue = 0; // for rgb only

    bool operator==(const LauncherColor &) const = default;
};

struct AppColors {
    static LauncherColor surfacePrimary(ColorScheme scheme);
    static LauncherColor selectionBackground(ColorScheme scheme);
    static LauncherColor hoverBackground(ColorScheme scheme);
    static LauncherColor footerSurface(ColorScheme scheme);
    static LauncherColor footerBorder(ColorScheme scheme);
    static LauncherColor stroke(ColorScheme scheme);
    static LauncherColor shadow(ColorScheme scheme);
};

// How one key cap is drawn: its text, its fill and its 0.5-point outline. Caps on a selected (accent) row are
// white-based in either appearance.
struct KeyCapColors {
    LauncherColor foreground; // primary for the plain text colour
    LauncherColor background;
    LauncherColor border;

    bool operator==(const KeyCapColors &) const = default;

    static KeyCapColors of(bool isSelected, ColorScheme scheme);
};

} // namespace mivolk

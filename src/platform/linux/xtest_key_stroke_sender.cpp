#include "platform/linux/xtest_key_stroke_sender.h"

#include "platform/linux/x11_connection.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <array>
#include <cstdlib>
#include <vector>

namespace mivolk {

namespace {

// The left-hand key of each Carbon modifier, as Qt maps them: Command = Control, Control = Super.
constexpr std::array<std::pair<std::uint32_t, xcb_keysym_t>, 4> kModifierKeys{{
    {CarbonModifier::command, 0xffe3}, // Control_L
    {CarbonModifier::shift, 0xffe1},   // Shift_L
    {CarbonModifier::option, 0xffe9},  // Alt_L
    {CarbonModifier::control, 0xffeb}, // Super_L
}};

xcb_keycode_t keycodeOf(xcb_key_symbols_t *symbols, xcb_keysym_t keysym)
{
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, keysym);
    const xcb_keycode_t code = codes != nullptr ? codes[0] : XCB_NO_SYMBOL;
    std::free(codes);
    return code;
}

} // namespace

bool XTestKeyStrokeSender::sendKeyCombination(KeyCombination combination)
{
    const std::optional<X11Connection> x11 = qtX11Connection();
    const std::optional<std::uint32_t> keysym = KeyCodes::keysym(combination.keyCode);
    if (!x11 || !keysym) {
        return false;
    }
    xcb_connection_t *connection = x11->connection;
    const xcb_query_extension_reply_t *xtest = xcb_get_extension_data(connection, &xcb_test_id);
    if (xtest == nullptr || xtest->present == 0) {
        return false;
    }

    // A fresh table each time: the keyboard map may have changed.
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(connection);
    if (symbols == nullptr) {
        return false;
    }
    std::vector<xcb_keycode_t> modifiers;
    bool mapped = true;
    for (const auto &[mask, modifierKeysym] : kModifierKeys) {
        if ((combination.modifiers & mask) != 0) {
            const xcb_keycode_t code = keycodeOf(symbols, modifierKeysym);
            mapped = mapped && code != XCB_NO_SYMBOL;
            modifiers.push_back(code);
        }
    }
    const xcb_keycode_t key = keycodeOf(symbols, *keysym);
    xcb_key_symbols_free(symbols);
    if (!mapped || key == XCB_NO_SYMBOL) {
        return false;
    }

    const auto fake = [&](std::uint8_t type, xcb_keycode_t code) {
        xcb_test_fake_input(connection, type, code, XCB_CURRENT_TIME, x11->root, 0, 0, 0);
    };
    for (xcb_keycode_t code : modifiers) {
        fake(XCB_KEY_PRESS, code);
    }
    fake(XCB_KEY_PRESS, key);
    fake(XCB_KEY_RELEASE, key);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
        fake(XCB_KEY_RELEASE, *it);
    }
    return xcb_flush(connection) > 0;
}

} // namespace mivolk

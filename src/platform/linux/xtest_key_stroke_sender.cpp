#include "platform/linux/xtest_key_stroke_sender.h"

#include "platform/linux/x11_connection.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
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

// Whether typing now reaches the window: it is the window manager's active window, and the X input focus is with
// its client (a toolkit may keep the focus on a window of its own inside or beside it), on its frame, or follows the
// pointer; never with this application, whose launcher may be about to show.
bool focusIsIn(xcb_connection_t *connection, std::uint32_t root, std::uint32_t window)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const std::uint32_t mask = setup->resource_id_mask;
    const std::optional<std::uint32_t> active =
        readWindowProperty32(connection, root, internAtom(connection, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (window == 0 || (active && *active != window)) {
        return false;
    }
    xcb_get_input_focus_reply_t *reply =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    const std::uint32_t focus = reply != nullptr ? reply->focus : XCB_NONE;
    std::free(reply);
    if (focus == XCB_NONE || (focus & ~mask) == (setup->resource_id_base & ~mask)) {
        return false;
    }
    if (focus == XCB_INPUT_FOCUS_POINTER_ROOT || (focus & ~mask) == (window & ~mask)) {
        return true;
    }
    for (std::uint32_t child = window; child != 0 && child != root;) {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, child), nullptr);
        child = tree != nullptr ? tree->parent : 0;
        std::free(tree);
        if (child == focus) {
            return true;
        }
    }
    return false;
}

bool anyKeyDown(xcb_connection_t *connection)
{
    xcb_query_keymap_reply_t *keymap = xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr);
    const bool down =
        keymap != nullptr && std::ranges::any_of(keymap->keys, [](std::uint8_t keys) { return keys != 0; });
    std::free(keymap);
    return down;
}

} // namespace

bool XTestKeyStrokeSender::sendKeyCombination(std::uint32_t window, KeyCombination combination, HeldKeys held)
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

    if (!focusIsIn(connection, x11->root, window) || (held == HeldKeys::refused && anyKeyDown(connection))) {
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
    // A round trip: the server has carried out the strokes, and delivered them where the focus is, before anything
    // this application asks for next (mapping the launcher again).
    xcb_get_input_focus_reply_t *done = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    const bool sent = done != nullptr;
    std::free(done);
    return sent;
}

bool XTestKeyStrokeSender::keysHeld()
{
    const std::optional<X11Connection> x11 = qtX11Connection();
    return x11 && anyKeyDown(x11->connection);
}

} // namespace mivolk

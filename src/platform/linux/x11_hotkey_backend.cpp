/*
 * Registers global key combinations on X11 and reports their presses. It grabs each combination on
 * the root window through Qt's xcb connection and reads key events in a Qt native event filter.
 * registerHotkey turns a key code and modifier bits into every X keycode that produces the key's
 * symbol plus an X modifier mask, then grabs each keycode once per Caps Lock / Num Lock state. A
 * registration is stored under its id only when all of those grabs succeed. nativeEventFilter
 * matches root-window presses against the stored registrations, drops auto-repeat using
 * per-keycode press and release state, and calls the handler set by installEventHandler. The
 * connection is fetched once at construction; without it, installing a handler and registering
 * report kStatusNoX11.
 */
#include "platform/linux/x11_hotkey_backend.h"

#include "base/app_logger.h"
#include "base/key_codes.h"
#include "platform/linux/x11_connection.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <array>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

namespace mivolk {

namespace {

// X key symbols of the modifier keys, to learn which ModN carries Alt, Super and Num Lock on this server.
constexpr xcb_keysym_t kNumLock = 0xff7f;
// Meta keys count as Alt: readModifierMapping gives the Alt mask to whichever ModN first carries
// Alt or Meta.
constexpr xcb_keysym_t kMetaL = 0xffe7, kMetaR = 0xffe8, kAltL = 0xffe9, kAltR = 0xffea;
constexpr xcb_keysym_t kSuperL = 0xffeb, kSuperR = 0xffec;

// Two presses of a held key closer than this are auto-repeat, even without a release in between (a lost release
// must not swallow the next real press forever).
constexpr std::uint32_t kRepeatWindowMs = 1500;

} // namespace

// State shared by the public calls and the event filter: the connection, the handler, the modifier
// masks learned from the server, the grabbed registrations by id, and auto-repeat state per
// keycode.
struct X11HotkeyBackend::Impl {
    // One hot key as grabbed: an X modifier mask without lock bits, and every keycode producing
    // the key's symbol, since a keyboard can have several.
    struct Registration {
        std::uint16_t xModifiers = 0;
        std::vector<xcb_keycode_t> keycodes;
    };
    // Auto-repeat state of one keycode, written by isNewPress and release; times are X server
    // milliseconds.
    struct KeyState {
        bool down = false;
        bool released = false;
        std::uint32_t lastReleaseTime = 0;
        std::uint32_t lastPressTime = 0;
    };

    std::optional<X11Connection> x11;
    PressedHandler handler;
    bool filterInstalled = false;
    // Mod1 and Mod4 are the fallbacks when the server's map names no Alt or Super key; a Num Lock
    // mask of 0 means only the Caps Lock variants are grabbed.
    std::uint16_t altMask = XCB_MOD_MASK_1;
    std::uint16_t superMask = XCB_MOD_MASK_4;
    std::uint16_t numLockMask = 0;
    std::map<std::uint32_t, Registration> registrations;
    std::map<xcb_keycode_t, KeyState> keys;

    // The bits a press must match exactly; Caps Lock and Num Lock are left out, so a combination
    // fires whatever the lock states are.
    std::uint16_t relevantMask() const { return XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | altMask | superMask; }

    // X compares the full modifier state, so each grab is repeated for every lock state: two
    // entries, or four when Num Lock sits on a ModN (e.g. Num Lock on Mod2 gives 0, Lock, Mod2,
    // Mod2|Lock).
    std::vector<std::uint16_t> lockVariants() const
    {
        std::vector<std::uint16_t> variants{0, XCB_MOD_MASK_LOCK};
        if (numLockMask != 0) {
            variants.push_back(numLockMask);
            variants.push_back(static_cast<std::uint16_t>(numLockMask | XCB_MOD_MASK_LOCK));
        }
        return variants;
    }

    // Maps the caller's modifier bits to X masks: command to Control, shift to Shift, option to
    // the Alt mask and control to the Super mask, so the result depends on the last
    // readModifierMapping.
    std::uint16_t toXModifiers(std::uint32_t carbon) const
    {
        std::uint16_t mask = 0;
        if (carbon & CarbonModifier::command) {
            mask |= XCB_MOD_MASK_CONTROL;
        }
        if (carbon & CarbonModifier::shift) {
            mask |= XCB_MOD_MASK_SHIFT;
        }
        if (carbon & CarbonModifier::option) {
            mask |= altMask;
        }
        if (carbon & CarbonModifier::control) {
            mask |= superMask;
        }
        return mask;
    }

    // Reads which ModN masks carry Alt, Super and Num Lock (the keyboard map can change between registrations).
    void readModifierMapping(xcb_key_symbols_t *symbols)
    {
        xcb_connection_t *c = x11->connection;
        xcb_get_modifier_mapping_reply_t *reply =
            xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
        // On a failed request the masks from the previous call stay in use.
        if (reply == nullptr) {
            return;
        }
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(reply);
        // The reply holds eight rows (Shift, Lock, Control, Mod1..Mod5) of keycodes_per_modifier
        // keycodes each, with 0 for an empty slot; row r starts at r * perModifier.
        const int perModifier = reply->keycodes_per_modifier;
        std::uint16_t alt = 0, super = 0, numLock = 0;
        for (int modifier = 3; modifier < 8; ++modifier) { // Mod1 .. Mod5
            const auto mask = static_cast<std::uint16_t>(1u << modifier);
            for (int k = 0; k < perModifier; ++k) {
                const xcb_keycode_t code = codes[modifier * perModifier + k];
                if (code == 0) {
                    continue;
                }
                for (int column = 0; column < 4; ++column) {
                    const xcb_keysym_t sym = xcb_key_symbols_get_keysym(symbols, code, column);
                    if (sym == kNumLock) {
                        numLock = mask;
                    } else if ((sym == kAltL || sym == kAltR || sym == kMetaL || sym == kMetaR) && alt == 0) {
                        alt = mask;
                    } else if ((sym == kSuperL || sym == kSuperR) && super == 0) {
                        super = mask;
                    }
                }
            }
        }
        std::free(reply);
        altMask = alt != 0 ? alt : static_cast<std::uint16_t>(XCB_MOD_MASK_1);
        superMask = super != 0 ? super : static_cast<std::uint16_t>(XCB_MOD_MASK_4);
        numLockMask = numLock;
    }

    // Releases the same keycode × lock-variant masks that grab requested, then flushes so the
    // server drops them at once.
    void ungrab(const Registration &registration)
    {
        for (xcb_keycode_t code : registration.keycodes) {
            for (std::uint16_t variant : lockVariants()) {
                xcb_ungrab_key(x11->connection, code, x11->root,
                               static_cast<std::uint16_t>(registration.xModifiers | variant));
            }
        }
        xcb_flush(x11->connection);
    }

    // Grabs every variant and checks each request: another client holding any of them fails the registration.
    int grab(const Registration &registration)
    {
        // All grab requests go out before any check waits, so the checks below cost about one
        // round trip in total rather than one each.
        std::vector<xcb_void_cookie_t> cookies;
        for (xcb_keycode_t code : registration.keycodes) {
            for (std::uint16_t variant : lockVariants()) {
                cookies.push_back(xcb_grab_key_checked(x11->connection, 0, x11->root,
                                                       static_cast<std::uint16_t>(registration.xModifiers | variant),
                                                       code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            }
        }
        int status = 0;
        for (xcb_void_cookie_t cookie : cookies) {
            if (xcb_generic_error_t *error = xcb_request_check(x11->connection, cookie)) {
                // Only the first error code is returned (e.g. 10, BadAccess); every error is still
                // freed.
                if (status == 0) {
                    status = error->error_code;
                }
                std::free(error);
            }
        }
        if (status != 0) {
            ungrab(registration); // releases only this client's grabs; the other client keeps its own
        }
        return status;
    }

    std::optional<std::uint32_t> match(xcb_keycode_t code, std::uint16_t state) const
    {
        // Example: Ctrl+Shift pressed with Caps Lock on gives Shift|Lock|Control, which masks to
        // Shift|Control and so matches the registration grabbed with the Lock variant.
        const auto modifiers = static_cast<std::uint16_t>(state & relevantMask());
        // Registrations are scanned in id order; the first one with an equal mask and a matching
        // keycode wins.
        for (const auto &[id, registration] : registrations) {
            if (registration.xModifiers != modifiers) {
                continue;
            }
            for (xcb_keycode_t grabbed : registration.keycodes) {
                if (grabbed == code) {
                    return id;
                }
            }
        }
        return std::nullopt;
    }

    // Checks keycodes only, not modifiers, so a release is still recorded when the modifiers were
    // let go before the key.
    bool isGrabbedKey(xcb_keycode_t code) const
    {
        for (const auto &entry : registrations) {
            for (xcb_keycode_t grabbed : entry.second.keycodes) {
                if (grabbed == code) {
                    return true;
                }
            }
        }
        return false;
    }

    // A held key repeats either as release+press pairs with one time stamp, or (detectable auto-repeat) as
    // presses without releases. Only the first press of a hold is a press.
    bool isNewPress(xcb_keycode_t code, std::uint32_t time)
    {
        // operator[] creates a cleared state on a keycode's first press, and that press counts as
        // new.
        KeyState &key = keys[code];
        bool repeat = false;
        if (key.released && key.lastReleaseTime == time) {
            repeat = true;
        } else if (key.down && time - key.lastPressTime < kRepeatWindowMs) {
            repeat = true;
        }
        // Every press restarts the window, repeats included, so a long hold keeps counting as one
        // press.
        key.down = true;
        key.released = false;
        key.lastPressTime = time;
        return !repeat;
    }

    // The release time lets a press with the very same time stamp be taken as the second half of a
    // repeat pair.
    void release(xcb_keycode_t code, std::uint32_t time)
    {
        KeyState &key = keys[code];
        key.down = false;
        key.released = true;
        key.lastReleaseTime = time;
    }
};

X11HotkeyBackend::X11HotkeyBackend() : m_impl(std::make_unique<Impl>())
{
    m_impl->x11 = qtX11Connection();
}

X11HotkeyBackend::~X11HotkeyBackend()
{
    // The filter is removed before the grabs are released, so the combinations are free for other
    // clients once this object is gone.
    removeEventHandler();
    if (m_impl->x11) {
        for (const auto &entry : m_impl->registrations) {
            m_impl->ungrab(entry.second);
        }
    }
}

bool X11HotkeyBackend::isAvailable() const
{
    return m_impl->x11.has_value();
}

int X11HotkeyBackend::installEventHandler(PressedHandler handler)
{
    if (!m_impl->x11) {
        return kStatusNoX11;
    }
    if (QCoreApplication::instance() == nullptr) {
        return kStatusNoHandler;
    }
    // A later call replaces the handler; the filterInstalled flag keeps the filter from being
    // installed twice.
    m_impl->handler = std::move(handler);
    if (!m_impl->filterInstalled) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_impl->filterInstalled = true;
    }
    return 0;
}

void X11HotkeyBackend::removeEventHandler()
{
    // Removes only a filter this object installed; the handler is cleared either way.
    if (m_impl->filterInstalled && QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    m_impl->filterInstalled = false;
    m_impl->handler = nullptr;
}

int X11HotkeyBackend::registerHotkey(std::uint32_t keyCode, std::uint32_t modifiers, std::uint32_t id)
{
    if (!m_impl->x11) {
        return kStatusNoX11;
    }
    // Registering an id again drops its old grab first; if the new grab then fails, the id stays
    // unregistered.
    unregisterHotkey(id);

    const std::optional<std::uint32_t> keysym = KeyCodes::keysym(keyCode);
    if (!keysym) {
        qCWarning(AppLogger::hotkeyRegistry()) << "❌ No X key symbol for key code" << keyCode;
        return kStatusUnmappedKey;
    }

    // A fresh table each time: the keyboard map may have changed since the last registration.
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(m_impl->x11->connection);
    if (symbols == nullptr) {
        return kStatusUnmappedKey;
    }
    // The modifier masks are refreshed before toXModifiers uses them.
    m_impl->readModifierMapping(symbols);
    Impl::Registration registration;
    registration.xModifiers = m_impl->toXModifiers(modifiers);
    // The returned list ends at XCB_NO_SYMBOL and is freed here; a null list leaves keycodes
    // empty, which fails below.
    if (xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, *keysym)) {
        for (xcb_keycode_t *code = codes; *code != XCB_NO_SYMBOL; ++code) {
            registration.keycodes.push_back(*code);
        }
        std::free(codes);
    }
    xcb_key_symbols_free(symbols);
    if (registration.keycodes.empty()) {
        qCWarning(AppLogger::hotkeyRegistry()) << "❌ No key on this keyboard for key code" << keyCode;
        return kStatusUnmappedKey;
    }

    if (const int status = m_impl->grab(registration); status != 0) {
        return status;
    }
    // Stored only after every grab succeeded, so match never sees a half-grabbed combination.
    m_impl->registrations.emplace(id, std::move(registration));
    return 0;
}

void X11HotkeyBackend::unregisterHotkey(std::uint32_t id)
{
    auto it = m_impl->registrations.find(id);
    if (it == m_impl->registrations.end()) {
        return;
    }
    m_impl->ungrab(it->second);
    m_impl->registrations.erase(it);
}

bool X11HotkeyBackend::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    // Qt passes xcb events under this type name; any other event passes on untouched.
    if (eventType != "xcb_generic_event_t" || message == nullptr) {
        return false;
    }
    auto *event = static_cast<xcb_generic_event_t *>(message);
    // The high bit marks an event delivered by SendEvent; masking it lets such events compare
    // equal to the plain type.
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_KEY_PRESS) {
        auto *press = reinterpret_cast<xcb_key_press_event_t *>(event);
        // Grabs are on the root window, so only presses reported for it can be hot keys; x11 is
        // set here because the filter is installed only when a connection exists.
        if (press->event != m_impl->x11->root) {
            return false;
        }
        const std::optional<std::uint32_t> id = m_impl->match(press->detail, press->state);
        // Unmatched presses leave the repeat state untouched; matched repeats do not reach the
        // handler.
        if (!id || !m_impl->isNewPress(press->detail, press->time)) {
            return false;
        }
        if (m_impl->handler) {
            m_impl->handler(*id);
        }
    } else if (type == XCB_KEY_RELEASE) {
        auto *release = reinterpret_cast<xcb_key_release_event_t *>(event);
        // Releases of other keys are ignored, so keys only grows with keycodes that were grabbed.
        if (m_impl->isGrabbedKey(release->detail)) {
            m_impl->release(release->detail, release->time);
        }
    }
    // Qt still sees the event: it takes the server time from it, which later window activation needs.
    return false;
}

} // namespace mivolk

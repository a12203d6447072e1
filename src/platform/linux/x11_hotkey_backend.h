#pragma once

#include "platform/hotkey_backend.h"

#include <QtCore/QAbstractNativeEventFilter>

#include <memory>

namespace mivolk {

// Global hot keys on X11: each combination is grabbed on the root window (also with Caps Lock and Num Lock held,
// which X counts as modifiers), and presses are read from Qt's own xcb connection in a native event filter.
class X11HotkeyBackend final : public HotkeyBackend, private QAbstractNativeEventFilter {
public:
    // Statuses beside 0; a grab refused by the X server answers the X error code (10, BadAccess, when another
    // client holds the combination).
    static constexpr int kStatusNoX11 = -1;       // the application does not run on X11
    static constexpr int kStatusUnmappedKey = -2; // no X key symbol, or no key on this keyboard, for the code
    static constexpr int kStatusNoHandler = -3;   // the event filter could not be installed
    static constexpr int kStatusBadAccess = 10;

    X11HotkeyBackend();
    ~X11HotkeyBackend() override;
    X11HotkeyBackend(const X11HotkeyBackend &) = delete;
    X11HotkeyBackend &operator=(const X11HotkeyBackend &) = delete;

    // False off X11 (see x11UnavailableReason()); then every registration fails with kStatusNoX11.
    bool isAvailable() const;

    int installEventHandler(PressedHandler handler) override;
    void removeEventHandler() override;
    int registerHotkey(std::uint32_t keyCode, std::uint32_t modifiers, std::uint32_t id) override;
    void unregisterHotkey(std::uint32_t id) override;

private:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace mivolk

#pragma once

#include "platform/panel_window_hints.h"

namespace mivolk {

// EWMH: _NET_WM_STATE with STICKY, SKIP_TASKBAR and SKIP_PAGER, and _NET_WM_DESKTOP "all desktops". Qt keeps
// these states when it adds its own (above, for stay-on-top windows) as the window is shown.
class X11PanelWindowHints final : public PanelWindowHints {
public:
    void applyFloatingPanelHints(quintptr windowId) override;
    // A FocusIn that moves the keyboard focus to the window (not one that only reports the pointer over it).
    bool givesKeyboardFocus(const QByteArray &eventType, const void *message) const override;
    // Reparented back to the root window, and WM_STATE gone or Withdrawn.
    bool isWithdrawn(quintptr windowId) const override;
    bool holdsKeyboardFocus(quintptr windowId) const override;
};

} // namespace mivolk

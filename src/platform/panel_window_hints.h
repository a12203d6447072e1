#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QtGlobal>

namespace mivolk {

// Desktop hints for the floating panels: shown on every desktop, never in the task bar or pager. Applied to a
// top-level window before each showing: the window manager reads them when it maps the window, and drops them when
// it lets go of a hidden one. Also reads the panel's native events for what the toolkit does not always pass on.
class PanelWindowHints {
public:
    virtual ~PanelWindowHints() = default;
    virtual void applyFloatingPanelHints(quintptr windowId) = 0;
    // True when a native event the panel received (QWidget::nativeEvent) hands it the keyboard focus.
    virtual bool givesKeyboardFocus(const QByteArray &eventType, const void *message) const = 0;
    // Whether the window manager has let go of the hidden window (it frames it no longer and keeps no state for it).
    // A window shown again before then may be lost in the manager's teardown of the last showing.
    virtual bool isWithdrawn(quintptr windowId) const = 0;
    // Whether the window, or one inside it, has the keyboard focus now, as the window system has it (the toolkit's
    // own view may lag behind, or run ahead on a request of its own).
    virtual bool holdsKeyboardFocus(quintptr windowId) const = 0;
};

} // namespace mivolk

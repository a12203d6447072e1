#pragma once

#include <QtCore/QtGlobal>

namespace mivolk {

// Desktop hints for the floating panels: shown on every desktop, never in the task bar or pager. Applied to a
// top-level window before it is first shown; the window manager reads them when it maps the window.
class PanelWindowHints {
public:
    virtual ~PanelWindowHints() = default;
    virtual void applyFloatingPanelHints(quintptr windowId) = 0;
};

} // namespace mivolk

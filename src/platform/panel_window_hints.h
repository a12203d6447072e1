#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QtGlobal>

namespace mivolk {

// Desktop hints for the floating panels: shown on every desktop, never in the task bar or pager. Applied to a
// top-level window before it is first shown; the window manager reads them when it maps the window. Also reads the
// panel's native events for what the toolkit does not always pass on.
class PanelWindowHints {
public:
    virtual ~PanelWindowHints() = default;
    virtual void applyFloatingPanelHints(quintptr windowId) = 0;
    // True when a native event the panel received (QWidget::nativeEvent) hands it the keyboard focus.
    virtual bool givesKeyboardFocus(const QByteArray &eventType, const void *message) const = 0;
};

} // namespace mivolk

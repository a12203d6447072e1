#pragma once

#include "platform/url_opener.h"

namespace mivolk {

// Opens addresses the way the desktop does: through xdg-open, which hands them to the desktop's own opener (gio,
// kde-open, ...), or, where xdg-open is not installed, through GIO's default application for the address. The
// address is one argument of a child process, never part of a shell command.
class DesktopUrlOpener final : public UrlOpener {
public:
    bool openUrl(const QUrl &url) override;
};

} // namespace mivolk

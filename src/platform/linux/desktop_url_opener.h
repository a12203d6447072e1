#pragma once

#include "platform/url_opener.h"

namespace mivolk {

// Opens addresses with the desktop's default application for them, as GIO finds it (mimeapps.list, the desktop
// entries' MimeType, the portal inside a sandbox). A web address no application claims goes to the browsers named
// by BROWSER, the variable that programs which open links honour. The answer is known before openUrl returns: false
// means no application was started, which is the case on a desktop without a browser or file manager. The address is
// one argument of the started program, never part of a shell command. Any thread.
class DesktopUrlOpener final : public UrlOpener {
public:
    bool openUrl(const QUrl &url) override;
};

} // namespace mivolk

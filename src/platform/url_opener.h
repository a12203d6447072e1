#pragma once

class QUrl;

namespace mivolk {

// Hands an address to the desktop: web pages to the browser, files and folders to their default application.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Starts opening; false when the desktop could not be asked. The address goes over as one argument, never
    // through a shell.
    virtual bool openUrl(const QUrl &url) = 0;
};

} // namespace mivolk

#pragma once

class QUrl;

namespace mivolk {

// Hands an address to the desktop: web pages to the browser, files and folders to their default application.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Starts opening; false when nothing on the desktop opens the address (no application was started). The address
    // goes over as one argument, never through a shell. The application tells the user through OpenFailureReporter,
    // which stands in front of the desktop's opener.
    virtual bool openUrl(const QUrl &url) = 0;
};

} // namespace mivolk

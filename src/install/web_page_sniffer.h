#pragma once

#include <QtCore/QByteArrayView>
#include <QtCore/QString>

#include <optional>

namespace mivolk {

// Tells an HTML document (a sign-in page, an error page) from a component file, the way a browser would take it
// for one: by its media type, or by the first tag its body opens with. Pure, callable from any thread.
struct WebPageSniffer {
    // How much of the body is looked at: a page says what it is at its start.
    static constexpr qsizetype kSniffedBytes = 64 * 1024;

    // mimeType: the Content-Type without parameters, in lower case, as the network client gives it.
    static bool isWebPage(const std::optional<QString> &mimeType, QByteArrayView body);
};

} // namespace mivolk

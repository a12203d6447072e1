#pragma once

#include <QtCore/QString>

namespace mivolk {

// Web addresses the application opens.
struct AppLinks {
    // Where "Report Issue" leads. Set at build time with -DMIVOLK_SUPPORT_PAGE_URL=<address>.
    static QString supportPage();
    // The release page "Check for Updates" opens. Empty by default: Mivolk is then updated through the package
    // manager, and the menu item says so. Set at build time with -DMIVOLK_RELEASE_PAGE_URL=<address>.
    static QString releasePage();
};

} // namespace mivolk

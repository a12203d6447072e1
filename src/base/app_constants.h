#pragma once

#include <QtCore/QString>

namespace mivolk {

// The application's identity and where it keeps its data.
struct AppConstants {
    static QString bundleIdentifier();
    static QString version();
    static QString build();
    // $XDG_CONFIG_HOME/Mivolk/ (computed on every call, never created here).
    static QString appDataDirectory();
    // $XDG_CONFIG_HOME/Pexil/: the older folder that keeps providers.json.
    static QString legacyProviderDirectory();
    // $XDG_CONFIG_HOME, or ~/.config when it is unset.
    static QString configHome();
};

} // namespace mivolk

/*
 * Answers the application's fixed identity and the folders under the user's configuration
 * location; version and build come from build-time macros.
 */
#include "base/app_constants.h"

#include "build_info.h"

#include <QtCore/QStandardPaths>

#include <cstdio>
#include <cstdlib>

namespace mivolk {

QString AppConstants::bundleIdentifier()
{
    return QStringLiteral("com.ostrane.mivolk");
}

QString AppConstants::version()
{
    // Worked out once on first call; an empty build-time value reads as "Unknown".
    static const QString value =
        QStringLiteral(MIVOLK_VERSION).isEmpty() ? QStringLiteral("Unknown") : QStringLiteral(MIVOLK_VERSION);
    return value;
}

QString AppConstants::build()
{
    static const QString value =
        QStringLiteral(MIVOLK_BUILD).isEmpty() ? QStringLiteral("Unknown") : QStringLiteral(MIVOLK_BUILD);
    return value;
}

QString AppConstants::configHome()
{
    const QString location = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // With no configuration location there is nowhere to keep data, so the process prints why and
    // aborts rather than build paths on an empty root.
    if (location.isEmpty()) {
        std::fputs("Could not locate Application Support directory\n", stderr);
        std::abort();
    }
    return location;
}

QString AppConstants::appDataDirectory()
{
    return configHome() + QStringLiteral("/Mivolk/");
}

QString AppConstants::legacyProviderDirectory()
{
    return configHome() + QStringLiteral("/Pexil/");
}

} // namespace mivolk

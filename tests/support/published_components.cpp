/*
 * Finds the published components' folder, taking the environment variable before the configured
 * path, and builds paths to the repository's own component fixtures.
 */
#include "support/published_components.h"

#include <QtCore/QFileInfo>

namespace mivolk::test {

QString publishedComponentsLocation()
{
    const QString fromEnvironment = qEnvironmentVariable("MIVOLK_PUBLISHED_COMPONENTS");
    return fromEnvironment.isEmpty() ? QStringLiteral(MIVOLK_PUBLISHED_COMPONENTS_DIR) : fromEnvironment;
}

QString publishedComponentsDir()
{
    const QString location = publishedComponentsLocation();
    // A missing path or a plain file gives an empty text, which the skip macro tests for.
    return QFileInfo(location).isDir() ? location : QString();
}

QString ownComponent(const QString &relative)
{
    return QStringLiteral(MIVOLK_SOURCE_DIR "/tests/fixtures/components/") + relative;
}

} // namespace mivolk::test

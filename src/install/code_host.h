#pragma once

#include <QtCore/QString>

namespace mivolk {

// The code host's three hosts by role, lower case. A setting of the fetcher and the network client, so that tests
// can stand a loopback server in the host's place.
struct CodeHostConfig {
    QString webHost = QStringLiteral("github.com");                       // repository pages
    QString rawContentHost = QStringLiteral("raw.githubusercontent.com"); // plain file contents
    QString apiHost = QStringLiteral("api.github.com"); // the REST interface; the only host given the token

    bool operator==(const CodeHostConfig &) const = default;
};

} // namespace mivolk

#pragma once

#include <QtCore/QString>

namespace mivolk {

// The line under a secret's field (the access token, an API key) while no Secret Service keeps secrets: they live in
// memory for this session only.
inline QString secretsNotKeptText()
{
    return QStringLiteral("Not kept after Mivolk quits: no Secret Service is running.");
}

} // namespace mivolk

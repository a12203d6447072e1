#pragma once

#include <QtCore/QString>

namespace mivolk {

// Text that goes into another application (a terminal, most often) must not type a line break or an escape sequence
// there: C0 control characters and DEL are dropped.
QString withoutControlCharacters(const QString &text);

} // namespace mivolk

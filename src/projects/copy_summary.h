#pragma once

#include <QtCore/QString>

namespace mivolk {

// The one-line outcome of a copy into several places: succeeded is the number actually copied, failed the number
// that failed, total every item (those found already in place included). Plain numbers, no singular forms:
// "2 succeeded, 1 failed of 4", "3 of 3 failed", "2 of 3 copied successfully".
QString summaryText(int succeeded, int failed, int total);

} // namespace mivolk

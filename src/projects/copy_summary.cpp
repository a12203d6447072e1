/*
 * Turns the success, failure and total counts of a copy into several places into one of three
 * fixed sentences.
 */
#include "projects/copy_summary.h"

namespace mivolk {

QString summaryText(int succeeded, int failed, int total)
{
    if (failed > 0 && succeeded > 0) {
        return QStringLiteral("%1 succeeded, %2 failed of %3").arg(succeeded).arg(failed).arg(total);
    }
    if (failed > 0) {
        return QStringLiteral("%1 of %2 failed").arg(failed).arg(total);
    }
    // Reached whenever nothing failed, even with nothing copied: (0, 0, 2) gives "0 of 2 copied
    // successfully".
    return QStringLiteral("%1 of %2 copied successfully").arg(succeeded).arg(total);
}

} // namespace mivolk

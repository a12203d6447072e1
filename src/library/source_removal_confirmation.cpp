/*
 * Builds the Remove Project Source confirmation for an entry. The source to remove and the
 * final-copy flag come from the item, and one warning is chosen by priority; warningText maps that
 * warning to its fixed text.
 */
#include "library/source_removal_confirmation.h"

#include <algorithm>

namespace mivolk {

SourceRemovalConfirmation SourceRemovalConfirmation::of(const LibraryManagementItem &item)
{
    SourceRemovalConfirmation confirmation;
    confirmation.projectSource = item.projectSourceForRemoval();
    confirmation.showFinalCopyWarning = item.isRemovingFinalProjectSource();
    const bool globalAvailable = std::any_of(item.sources.begin(), item.sources.end(), [](const auto &source) {
        return source.kind == LibraryManagementSourceKind::globalIntake &&
               source.availability == LibraryManagementSourceAvailability::available;
    });
    // Final copy wins; an available global source comes next; other project copies apply only when
    // a project source exists. Otherwise the warning stays none. For example, an entry that is not
    // the final copy and has no available global source gives projectCopiesRemain.
    if (confirmation.showFinalCopyWarning) {
        confirmation.warning = Warning::finalCopy;
    } else if (globalAvailable) {
        confirmation.warning = Warning::globalCopyRemains;
    } else if (confirmation.projectSource) {
        // Two or more project copies and no global one: saying a global copy remains would be untrue.
        confirmation.warning = Warning::projectCopiesRemain;
    }
    return confirmation;
}

QString SourceRemovalConfirmation::warningText() const
{
    switch (warning) {
    case Warning::finalCopy:
        return finalCopyText;
    case Warning::globalCopyRemains:
        return globalCopyRemainsText;
    case Warning::projectCopiesRemain:
        return projectCopiesRemainText;
    case Warning::none:
        break;
    }
    // none, and any value outside the listed cases, gives an empty string.
    return {};
}

} // namespace mivolk

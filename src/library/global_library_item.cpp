/*
 * Builds the flat record the project copy picker uses for a library entry. It takes the first
 * source that is both a global-intake source and available, skipping project sources and missing
 * ones; an entry with no such source gives no record.
 */
#include "library/global_library_item.h"

#include "projects/provider_target_paths.h"

#include <QtCore/QFileInfo>

namespace mivolk {

std::optional<GlobalLibraryItem> globalLibraryItem(const LibraryManagementItem &item, const QString &displayName,
                                                   const ProviderTargetPaths &paths)
{
    for (const LibraryManagementSource &source : item.sources) {
        if (source.kind != LibraryManagementSourceKind::globalIntake ||
            source.availability != LibraryManagementSourceAvailability::available) {
            continue;
        }
        GlobalLibraryItem record;
        record.id = item.id;
        record.providerId = item.matchKey.providerID;
        record.category = item.matchKey.category;
        record.displayName = displayName;
        record.sourcePath = source.effectiveSourceURL(paths);
        record.sourceShape = source.sourceShape;
        record.sourceName = source.sourceBasename;
        // Checked on disk when the record is built, so a source that vanished after its
        // availability was recorded still gives a record, with sourceExists false.
        record.sourceExists = QFileInfo::exists(record.sourcePath);
        return record;
    }
    return std::nullopt;
}

} // namespace mivolk

#pragma once

#include "platform/trash.h"

namespace mivolk {

// The freedesktop.org Trash: the home Trash under $XDG_DATA_HOME for an entry on its volume, else the Trash at the top
// of the entry's own volume (a link counts where the link lies, never where it leads; a link may also go to the home
// Trash from any volume). An entry's info file is written whole before the entry moves; on any failure the entry is
// where it was and no info file is left.
class QtTrash : public Trash {
public:
    std::expected<void, QString> moveToTrash(const QString &path) override;
    // Listed, and restored, as originalPath, in the Trash of the volume of path.
    std::expected<TrashedItem, QString> moveToTrash(const QString &path, const QString &originalPath) override;
    std::expected<void, QString> putBack(const TrashedItem &item, const QString &path) override;
};

} // namespace mivolk

#pragma once

#include "platform/trash.h"

namespace mivolk {

// The freedesktop.org Trash through QFile::moveToTrash: the home Trash under $XDG_DATA_HOME, or the Trash of the
// item's own volume. A link whose target has gone, which Qt refuses, goes to the home Trash as the link.
class QtTrash : public Trash {
public:
    std::expected<void, QString> moveToTrash(const QString &path) override;
    // Into the home Trash under the original name when the item is on its volume; otherwise as moveToTrash(path).
    std::expected<void, QString> moveToTrash(const QString &path, const QString &originalPath) override;
};

} // namespace mivolk

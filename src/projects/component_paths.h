#pragma once

#include <QtCore/QString>

namespace mivolk {

// Whether two paths lead to the same place once every link in them is resolved, their last components included.
bool isSameResolvedPath(const QString &a, const QString &b);

// Whether path, with every link resolved, lies inside root resolved (or is root).
bool isResolvedPathInside(const QString &path, const QString &root);

} // namespace mivolk

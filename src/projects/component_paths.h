#pragma once

#include "config/tool_model.h"

#include <QtCore/QString>

namespace mivolk {

class ProviderTargetPathDeriving;

// Whether two paths lead to the same place once every link in them is resolved, their last components included.
bool isSameResolvedPath(const QString &a, const QString &b);

// Whether path, with every link resolved, lies inside root resolved (or is root).
bool isResolvedPathInside(const QString &path, const QString &root);

// Whether a path to write, replace or trash lies in the project's folder for the category by its text, and stays
// inside the project once the folders leading to it are resolved (a linked provider or category folder must not
// lead elsewhere).
bool isInsideProjectCategoryFolder(const QString &path, const ProviderTargetPathDeriving &rules, ToolCategory category,
                                   const QString &projectRoot);

} // namespace mivolk

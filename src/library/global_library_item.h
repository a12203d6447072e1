#pragma once

#include "projects/library_management_model.h"

#include <optional>

namespace mivolk {

class ProviderTargetPaths;

// The flat record the project copy picker copies, for an entry of the global intake: its first available global
// source (a skill given by its entry file stands for its folder), under the name the user sees. None without one.
std::optional<GlobalLibraryItem> globalLibraryItem(const LibraryManagementItem &item, const QString &displayName,
                                                   const ProviderTargetPaths &paths);

} // namespace mivolk

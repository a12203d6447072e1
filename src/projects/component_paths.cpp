/*
 * Compares paths for component operations after resolving symbolic links, so a component reached
 * through a link is judged by where it really lies.
 */
#include "projects/component_paths.h"

#include "base/path_utils.h"
#include "projects/project_paths.h"
#include "projects/provider_target_paths.h"

namespace mivolk {

bool isSameResolvedPath(const QString &a, const QString &b)
{
    const auto resolvedA = resolveSymlinks(a);
    const auto resolvedB = resolveSymlinks(b);
    // Paths whose links loop are compared as written.
    return resolvedA && resolvedB ? *resolvedA == *resolvedB : standardizedPath(a) == standardizedPath(b);
}

bool isResolvedPathInside(const QString &path, const QString &root)
{
    const auto resolvedPath = resolveSymlinks(path);
    const auto resolvedRoot = resolveSymlinks(root);
    // A path or root whose links cannot be resolved counts as not inside.
    return resolvedPath && resolvedRoot && isPathInsideRoot(*resolvedPath, *resolvedRoot);
}

bool isInsideProjectCategoryFolder(const QString &path, const ProviderTargetPathDeriving &rules, ToolCategory category,
                                   const QString &projectRoot)
{
    // Both must hold: inside the category folder as written, and still inside the project root
    // once links are resolved.
    return isPathInsideRoot(path, rules.categoryFolder(category, projectRoot)) &&
           isContainedAfterResolvingLinks(path, projectRoot);
}

} // namespace mivolk

#pragma once

#include <QtCore/QString>

#include <functional>
#include <optional>

namespace mivolk {

// Text-only path pieces, as used for component paths (no trailing "/" kept, "/" itself stays "/").
// folder + "/" + name; an empty folder or name gives the other unchanged.
QString joinPath(const QString &folder, const QString &name);
// The last component ("/" for "/"); trailing slashes are ignored.
QString lastPathComponent(const QString &path);
// Everything before the last component: "/" for "/x", "." for a bare name.
QString deletingLastPathComponent(const QString &path);
// Trailing slashes removed, but "/" itself kept.
QString withoutTrailingSlashes(const QString &path);

// The absolute, standardized form of path with every symbolic link resolved, dangling links included. Components
// that do not exist are kept as written after the deepest existing folder. A relative path is taken from the
// current folder. nullopt when the links loop.
std::optional<QString> resolveSymlinks(const QString &path);

// What a walk that resolves links does at each place it reaches (a folder already resolved, then one name), before it
// looks at what is there: go on (true), the place perhaps rewritten to stand for another one, or stop (false).
using LinkWalkStep = std::function<bool(QString &place)>;
// resolveSymlinks with step asked at every place on the way, the links' own targets included; nullopt also when step
// stopped the walk.
std::optional<QString> resolveSymlinks(const QString &path, const LinkWalkStep &step);

// The canonical form of a folder the user chose: "~" expanded, links resolved, standardized. Falls back to the
// standardized text when the links loop.
QString canonicalProjectPath(const QString &path);

// Whether writing, replacing or trashing target stays inside root once links are followed: the standardized text
// must lie inside root, and so must the target with the folders leading to it resolved. The target's own last
// component is not followed, because a component that is itself a link is handled as the link.
bool isContainedAfterResolvingLinks(const QString &target, const QString &root);

} // namespace mivolk

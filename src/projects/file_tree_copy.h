#pragma once

#include "platform/file_operations.h"

#include <QtCore/QString>

#include <expected>
#include <vector>

namespace mivolk {

// Copies a file, a symbolic link or a whole folder tree to destination, which must not exist yet. Links inside the
// tree are copied as links with their target text unchanged, never followed; a source that is itself a link is
// copied as a link whose relative target is made absolute, so that it still leads to the same place. File and folder
// permissions are kept. Special files (pipes, sockets, devices) are refused rather than read. On failure the error
// names the path and the reason, and whatever was already copied stays for the caller to deal with. links, when
// given, is told each link the copy made, as it made it.
std::expected<void, QString> copyFileTree(const QString &source, const QString &destination,
                                          std::vector<CopiedLink> *links = nullptr);

// Whether source has anything worth copying over an existing component: a file, a link that leads somewhere, or a
// folder with such an entry somewhere inside it. An empty folder, a tree of empty folders or a link that points
// nowhere is refused with a text saying so. Every writer that may replace a component calls this first, before it
// touches the destination: copying nothing over a working component only loses it.
std::expected<void, QString> checkSourceHasContent(const QString &source);

} // namespace mivolk

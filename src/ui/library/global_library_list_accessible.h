#pragma once

namespace mivolk {

class GlobalLibraryRowsView;

// How a screen reader sees the library rows, which a delegate only paints. The list holds one item per row built,
// named by the row's summary (with ", Source unavailable" when a source has gone missing), described by its
// "Source status: ..." followed by its source paths, one a line, and valued by those paths; the row's buttons are its
// actions ("Move", "Copy", "Remove", "Manage") and its first children, buttons that press; its source lines follow,
// each named by its place, holding its path as its text and its value, and described as "Source unavailable" when
// missing. The paths are text and description because the Linux accessibility bus carries no value that is text.
// Installs itself once.
void installGlobalLibraryRowsAccessibility();

// Tells a screen reader that the keyboard moved to the `button`th button of `row`.
void announceFocusedRowButton(GlobalLibraryRowsView &view, int row, int button);

} // namespace mivolk

#pragma once

#include "config/tool_model.h"
#include "projects/library_management_model.h"

#include <QtCore/QList>
#include <QtCore/QString>

namespace mivolk {

class ProviderTargetPaths;

// The category's symbol and its colour's name: "sparkles" purple, "person.badge.clock" blue, "terminal" green,
// "arrow.triangle.pull" orange, "list.bullet.rectangle" teal.
QString categorySymbolName(ToolCategory category);
QString categoryColorName(ToolCategory category);

// What the source-kind badge of an entry shows for its state: "Empty" (secondary), "Global" (blue), "Shared"
// (green), "Combined" (purple), and the status text the screen reader hears.
struct LibraryStateBadge {
    QString text;
    QString colorName; // a named colour, or "secondary" for the dimmed text colour
    QString statusText;
    bool operator==(const LibraryStateBadge &) const = default;
};
LibraryStateBadge libraryStateBadge(LibraryManagementItemState state);

enum class LibraryEntryAction { move, copy, remove, manage };
QString buttonTitle(LibraryEntryAction action); // "Move", "Copy", "Remove", "Manage"

// Which actions the presenter of the rows offers; a row never shows a button for an action that is not offered.
struct LibraryEntryActionsOffered {
    bool move = false;
    bool copy = false;
    bool remove = false;
    bool manage = false;
    bool operator==(const LibraryEntryActionsOffered &) const = default;
};

// Everything one entry row of the library list shows, worked out from the entry alone.
struct LibraryEntryRowPresentation {
    struct SourceLine {
        bool isGlobal = false; // a "globe" in blue; otherwise a "folder" in green
        QString label;         // the source's displayLabel(), in blue for a global source
        QString path;          // shortened in the middle when too long; the whole path is its tooltip
        bool isMissing = false;
        bool operator==(const SourceLine &) const = default;
    };

    QString name;            // the match key's normalised name, verbatim
    QString primaryMetadata; // "Claude Code · Skill"
    QString categorySymbol;
    QString categoryColor;
    LibraryStateBadge badge;
    QString badgeAccessibleName; // "Source status: Global intake only"
    QList<LibraryEntryAction> actions;
    QList<SourceLine> sources;
    QString accessibilitySummary; // "review, Claude Code · Skill, Global intake only"
    // What a screen reader hears for the whole row: the summary, with ", Source unavailable" when a source has gone
    // missing, as its name; the source paths, one a line, as its value; badgeAccessibleName, then the source paths
    // on lines of their own, as its description (the Linux accessibility bus carries no value that is text).
    QString accessibleName;
    QString accessibleValue;
    QString accessibleDescription;

    bool operator==(const LibraryEntryRowPresentation &) const = default;
};

// The buttons follow the entry's state: a global-intake entry "Move" when one of its sources (available or not) can
// be placed in a project; a shared-project entry "Copy" then "Remove" on the same test; a combined entry "Manage"
// without any test; an empty entry nothing. Each only when offered.
LibraryEntryRowPresentation presentLibraryEntry(const LibraryManagementItem &item,
                                                const LibraryEntryActionsOffered &offered,
                                                const ProviderTargetPaths &paths);

} // namespace mivolk

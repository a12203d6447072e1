/*
 * Turns one library entry into everything its list row shows: category symbol and colour, state
 * badge, action buttons, source lines and screen-reader texts. presentLibraryEntry calls the small
 * lookups for symbol, colour and badge, then picks buttons from the entry's computed state and the
 * offered actions. A single pass over the sources then builds both the visible source lines and
 * the accessibility strings.
 */
#include "library/library_entry_row.h"

#include "projects/provider_target_paths.h"

#include <QtCore/QStringList>

#include <algorithm>

namespace mivolk {

QString categorySymbolName(ToolCategory category)
{
    switch (category) {
    case ToolCategory::skill:
        return QStringLiteral("sparkles");
    case ToolCategory::agent:
        return QStringLiteral("person.badge.clock");
    case ToolCategory::command:
        return QStringLiteral("terminal");
    case ToolCategory::workflow:
        return QStringLiteral("arrow.triangle.pull");
    case ToolCategory::rule:
        return QStringLiteral("list.bullet.rectangle");
    }
    // The switch lists every enumerator; a value outside them falls through to an empty name.
    return {};
}

QString categoryColorName(ToolCategory category)
{
    switch (category) {
    case ToolCategory::skill:
        return QStringLiteral("purple");
    case ToolCategory::agent:
        return QStringLiteral("blue");
    case ToolCategory::command:
        return QStringLiteral("green");
    case ToolCategory::workflow:
        return QStringLiteral("orange");
    case ToolCategory::rule:
        return QStringLiteral("teal");
    }
    return {};
}

LibraryStateBadge libraryStateBadge(LibraryManagementItemState state)
{
    switch (state) {
    case LibraryManagementItemState::empty:
        return {QStringLiteral("Empty"), QStringLiteral("secondary"), QStringLiteral("No sources")};
    case LibraryManagementItemState::globalIntake:
        return {QStringLiteral("Global"), QStringLiteral("blue"), QStringLiteral("Global intake only")};
    case LibraryManagementItemState::sharedProject:
        return {QStringLiteral("Shared"), QStringLiteral("green"), QStringLiteral("Shared project only")};
    case LibraryManagementItemState::combined:
        return {QStringLiteral("Combined"), QStringLiteral("purple"),
                QStringLiteral("Global intake and shared project")};
    }
    // An out-of-range state gives a badge whose texts are all empty.
    return {};
}

QString buttonTitle(LibraryEntryAction action)
{
    switch (action) {
    case LibraryEntryAction::move:
        return QStringLiteral("Move");
    case LibraryEntryAction::copy:
        return QStringLiteral("Copy");
    case LibraryEntryAction::remove:
        return QStringLiteral("Remove");
    case LibraryEntryAction::manage:
        return QStringLiteral("Manage");
    }
    return {};
}

LibraryEntryRowPresentation presentLibraryEntry(const LibraryManagementItem &item,
                                                const LibraryEntryActionsOffered &offered,
                                                const ProviderTargetPaths &paths)
{
    LibraryEntryRowPresentation row;
    row.name = item.matchKey.normalizedName;
    // U+00B7 is the middle dot, giving "Claude Code · Skill".
    row.primaryMetadata = providerDisplayName(item.matchKey.providerID) + QStringLiteral(" \u00B7 ") +
                          displayName(item.matchKey.category);
    row.categorySymbol = categorySymbolName(item.matchKey.category);
    row.categoryColor = categoryColorName(item.matchKey.category);
    const LibraryManagementItemState state = item.computedState();
    row.badge = libraryStateBadge(state);
    // The badge name and the summary both reuse the status text: a global-only entry "review"
    // gives "Source status: Global intake only" and "review, Claude Code · Skill, Global intake
    // only".
    row.badgeAccessibleName = QStringLiteral("Source status: %1").arg(row.badge.statusText);
    row.accessibilitySummary =
        row.name + QStringLiteral(", ") + row.primaryMetadata + QStringLiteral(", ") + row.badge.statusText;

    // True when any source of the given kind can be installed into a project, whatever its
    // availability, so a missing source can still enable a button.
    const auto supported = [&](LibraryManagementSourceKind kind) {
        return std::any_of(item.sources.begin(), item.sources.end(), [&](const LibraryManagementSource &source) {
            return source.kind == kind && source.supportsProjectInstall(paths);
        });
    };
    // row.actions starts empty, so a failed test or an action that is not offered leaves no
    // button. The state decides which kind of source is tested, and a combined entry tests none.
    switch (state) {
    case LibraryManagementItemState::globalIntake:
        if (offered.move && supported(LibraryManagementSourceKind::globalIntake)) {
            row.actions = {LibraryEntryAction::move};
        }
        break;
    case LibraryManagementItemState::sharedProject:
        if (supported(LibraryManagementSourceKind::project)) {
            if (offered.copy) {
                row.actions.append(LibraryEntryAction::copy);
            }
            if (offered.remove) {
                row.actions.append(LibraryEntryAction::remove);
            }
        }
        break;
    case LibraryManagementItemState::combined:
        if (offered.manage) {
            row.actions = {LibraryEntryAction::manage};
        }
        break;
    case LibraryManagementItemState::empty:
        break;
    }

    QStringList sourcePaths;
    bool anyMissing = false;
    for (const LibraryManagementSource &source : item.sources) {
        const bool missing = source.availability == LibraryManagementSourceAvailability::missing;
        // Every source gets a line; missing ones are flagged, not dropped.
        row.sources.append({source.kind == LibraryManagementSourceKind::globalIntake, source.displayLabel(),
                            source.sourcePath, missing});
        sourcePaths.append(source.sourcePath);
        anyMissing = anyMissing || missing;
    }
    row.accessibleName = row.accessibilitySummary;
    // One missing source is enough to add the suffix, and it is added once however many are
    // missing.
    if (anyMissing) {
        row.accessibleName += QStringLiteral(", Source unavailable");
    }
    // With no sources the value is empty and the description is the badge name alone, with no
    // trailing newline.
    row.accessibleValue = sourcePaths.join(QLatin1Char('\n'));
    QStringList description{row.badgeAccessibleName};
    if (!sourcePaths.isEmpty()) {
        description.append(row.accessibleValue);
    }
    row.accessibleDescription = description.join(QLatin1Char('\n'));
    return row;
}

} // namespace mivolk

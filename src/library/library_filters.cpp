/*
 * Converts the source-kind filter and the library tab to and from their labels, decides whether an
 * entry's state passes the source-kind filter, and builds the titles and pill states of the filter
 * bar's three menus. Parsing walks the same arrays the labels come from, so every label parses
 * back to its own value.
 */
#include "library/library_filters.h"

namespace mivolk {

QString toString(LibrarySourceKindFilter filter)
{
    switch (filter) {
    case LibrarySourceKindFilter::all:
        return QStringLiteral("All");
    case LibrarySourceKindFilter::globalIntake:
        return QStringLiteral("Global Intake");
    case LibrarySourceKindFilter::sharedProject:
        return QStringLiteral("Shared Project");
    case LibrarySourceKindFilter::combined:
        return QStringLiteral("Combined");
    }
    return {};
}

std::optional<LibrarySourceKindFilter> librarySourceKindFilterFromString(const QString &raw)
{
    for (const LibrarySourceKindFilter filter : kAllLibrarySourceKindFilters) {
        // An exact, case-sensitive comparison with each label: "all" or "Global intake" give none.
        if (toString(filter) == raw) {
            return filter;
        }
    }
    return std::nullopt;
}

bool passesSourceKind(const std::optional<LibrarySourceKindFilter> &filter, LibraryManagementItemState state)
{
    // No filter and `all` accept every state, empty included; each other filter accepts exactly
    // one state, so empty entries appear only when unfiltered.
    if (!filter) {
        return true;
    }
    switch (*filter) {
    case LibrarySourceKindFilter::all:
        return true;
    case LibrarySourceKindFilter::globalIntake:
        return state == LibraryManagementItemState::globalIntake;
    case LibrarySourceKindFilter::sharedProject:
        return state == LibraryManagementItemState::sharedProject;
    case LibrarySourceKindFilter::combined:
        return state == LibraryManagementItemState::combined;
    }
    // A value outside the listed enumerators is let through.
    return true;
}

std::optional<GlobalLibraryTab> globalLibraryTabFromString(const QString &raw)
{
    for (const GlobalLibraryTab tab : kAllGlobalLibraryTabs) {
        if (toString(tab) == raw) {
            return tab;
        }
    }
    return std::nullopt;
}

QString GlobalLibraryFilterMenus::providerTitle(const QString &providerId)
{
    // Only the lower-cased id is compared, so "Claude" and "CLAUDE" both become "Claude Code"; any
    // other id is returned unchanged, letter case included.
    return providerId.toLower() == QLatin1String("claude") ? QStringLiteral("Claude Code") : providerId;
}

QStringList GlobalLibraryFilterMenus::sourceKindTitles()
{
    QStringList titles;
    for (const LibrarySourceKindFilter filter : kAllLibrarySourceKindFilters) {
        titles.append(toString(filter));
    }
    return titles;
}

QStringList GlobalLibraryFilterMenus::providerTitles(const QStringList &providers)
{
    QStringList titles;
    for (const QString &provider : providers) {
        titles.append(providerTitle(provider));
    }
    return titles;
}

QStringList GlobalLibraryFilterMenus::categoryTitles()
{
    QStringList titles;
    for (const ToolCategory category : kAllToolCategories) {
        titles.append(displayName(category));
    }
    return titles;
}

FilterPillState GlobalLibraryFilterMenus::sourceKindPill(const std::optional<LibrarySourceKindFilter> &selection)
{
    // A selection shows its own label with the active look; no selection shows the menu's generic
    // name, here "Sources", without it.
    return selection ? FilterPillState{toString(*selection), true} : FilterPillState{QStringLiteral("Sources"), false};
}

FilterPillState GlobalLibraryFilterMenus::providerPill(const std::optional<QString> &selection)
{
    return selection ? FilterPillState{providerTitle(*selection), true}
                     : FilterPillState{QStringLiteral("Provider"), false};
}

FilterPillState GlobalLibraryFilterMenus::categoryPill(const std::optional<ToolCategory> &selection)
{
    return selection ? FilterPillState{displayName(*selection), true}
                     : FilterPillState{QStringLiteral("Category"), false};
}

} // namespace mivolk

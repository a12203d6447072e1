#pragma once

#include "config/tool_model.h"
#include "library/global_library_tab.h"
#include "projects/library_management_model.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <array>
#include <optional>

namespace mivolk {

// The restriction of the library list by where an entry lives. No selection and `all` keep every entry (empty ones
// too); the other three keep the entries whose state has the same name.
enum class LibrarySourceKindFilter { all, globalIntake, sharedProject, combined };

inline constexpr std::array<LibrarySourceKindFilter, 4> kAllLibrarySourceKindFilters = {
    LibrarySourceKindFilter::all, LibrarySourceKindFilter::globalIntake, LibrarySourceKindFilter::sharedProject,
    LibrarySourceKindFilter::combined};

// The raw value, which is also the label: "All", "Global Intake", "Shared Project", "Combined".
QString toString(LibrarySourceKindFilter filter);
// Exactly one of the four raw values (letter case and blanks count); anything else gives none.
std::optional<LibrarySourceKindFilter> librarySourceKindFilterFromString(const QString &raw);
// Whether an entry in that state passes the filter; none passes everything.
bool passesSourceKind(const std::optional<LibrarySourceKindFilter> &filter, LibraryManagementItemState state);

// "Global Intake" or "Shared Project": the tab's label.
inline QString displayName(GlobalLibraryTab tab)
{
    return toString(tab);
}
// Exactly one of the two raw values; anything else gives none.
std::optional<GlobalLibraryTab> globalLibraryTabFromString(const QString &raw);

// What a filter pill shows: its label and whether it has the active look.
struct FilterPillState {
    QString label;
    bool isActive = false;
    bool operator==(const FilterPillState &) const = default;
};

// The filter bar's three menus: the entry that clears the selection, the titles of the entries after the divider
// (in the order of the values they store) and the pill for the current selection.
struct GlobalLibraryFilterMenus {
    static inline const QString allSources = QStringLiteral("All Sources");
    static inline const QString allProviders = QStringLiteral("All Providers");
    static inline const QString allCategories = QStringLiteral("All Categories");

    // The bar's own provider title: "Claude Code" for "claude" in any letter case, every other id as given.
    static QString providerTitle(const QString &providerId);
    static QStringList sourceKindTitles();
    static QStringList providerTitles(const QStringList &providers);
    static QStringList categoryTitles();

    static FilterPillState sourceKindPill(const std::optional<LibrarySourceKindFilter> &selection);
    static FilterPillState providerPill(const std::optional<QString> &selection);
    static FilterPillState categoryPill(const std::optional<ToolCategory> &selection);
};

} // namespace mivolk

/*
 * Filters and orders library entries for the list, both as a one-shot function and as a paged Qt
 * list model. When items are set, the model caches each item's computed state and lower-cased
 * search texts (m_entries) and one name-sorted index order (m_sorted). A filter change then only
 * walks m_sorted to rebuild m_display, the indices that pass. Rows are the first m_visibleLimit
 * entries of m_display, grown a page at a time by loadNext. Row presentations are built lazily and
 * cached by item index until the items or the offered actions change.
 */
#include "library/global_library_list_model.h"

#include "projects/library_text.h"

#include <algorithm>
#include <numeric>

namespace mivolk {

namespace {

// The texts a search looks into, lower-cased once.
QStringList searchTexts(const LibraryManagementItem &item)
{
    // The caller lower-cases the query, so each text is lower-cased here to make matching
    // case-insensitive: a query "Rev" becomes "rev" and matches the name "Review" stored as
    // "review".
    QStringList texts{item.matchKey.normalizedName.toLower(), item.matchKey.providerID.toLower(),
                      providerDisplayName(item.matchKey.providerID).toLower(),
                      displayName(item.matchKey.category).toLower()};
    for (const LibraryManagementSource &source : item.sources) {
        texts.append(source.sourcePath.toLower());
        // Each source adds its path and its place: the literal "global" for a global-intake
        // source, otherwise its project's name, so searching "global" finds every entry with a
        // global source.
        texts.append(source.kind == LibraryManagementSourceKind::globalIntake ? QStringLiteral("global")
                                                                              : source.projectDisplayName.toLower());
    }
    return texts;
}

bool passes(const LibraryManagementItem &item, LibraryManagementItemState state, const QStringList &texts,
            const GlobalLibraryListFilter &filter, const QString &query)
{
    // Source kind, provider and category are checked in that order; the text search runs only
    // after all three pass, and an empty query then accepts the entry.
    if (!passesSourceKind(filter.sourceKind, state)) {
        return false;
    }
    if (filter.provider && item.matchKey.providerID != *filter.provider) {
        return false;
    }
    if (filter.category && item.matchKey.category != *filter.category) {
        return false;
    }
    if (query.isEmpty()) {
        return true;
    }
    // A plain substring test against each text in turn: the query is not split into words, so
    // "code review" matches only a text containing that exact sequence.
    return std::any_of(texts.begin(), texts.end(), [&](const QString &text) { return text.contains(query); });
}

// Item indices, stably ordered by name in code-point order after canonical normalisation.
QList<qsizetype> displayOrder(const QList<LibraryManagementItem> &items)
{
    QStringList keys;
    keys.reserve(items.size());
    for (const LibraryManagementItem &item : items) {
        // Keys are computed once per item rather than once per comparison.
        keys.append(libraryOrderKey(item.matchKey.normalizedName));
    }
    QList<qsizetype> order(items.size());
    std::iota(order.begin(), order.end(), 0);
    // The comparator looks up the precomputed keys by index, and the stable sort keeps equal keys
    // in input order: keys [b, a, b] give order [1, 0, 2].
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return compareCodePoints(keys.at(a), keys.at(b)) < 0; });
    return order;
}

} // namespace

struct GlobalLibraryListModel::Entry {
    LibraryManagementItemState state;
    QStringList texts;
};

QList<LibraryManagementItem> libraryDisplayItems(const QList<LibraryManagementItem> &items,
                                                 const GlobalLibraryListFilter &filter)
{
    // Unlike the model, this recomputes every item's state and search texts on each call.
    const QString query = filter.searchText.toLower();
    QList<LibraryManagementItem> shown;
    for (const qsizetype index : displayOrder(items)) {
        const LibraryManagementItem &item = items.at(index);
        if (passes(item, item.computedState(), searchTexts(item), filter, query)) {
            shown.append(item);
        }
    }
    return shown;
}

// Both sizes are clamped to at least 1, so a zero or negative page size still lets loadNext make
// progress.
GlobalLibraryListModel::GlobalLibraryListModel(ProviderTargetPaths paths, int pageSize, int initialLimit,
                                               QObject *parent)
    : QAbstractListModel(parent), m_paths(std::move(paths)), m_pageSize(std::max(1, pageSize)),
      m_visibleLimit(std::max(1, initialLimit))
{
}

GlobalLibraryListModel::~GlobalLibraryListModel() = default;

void GlobalLibraryListModel::setItems(const QList<LibraryManagementItem> &items)
{
    // A full reset that rebuilds the entries, the sort order and the presentation cache, then
    // refilters; m_visibleLimit is left untouched, so a reload keeps as many rows as were loaded.
    beginResetModel();
    m_items = items;
    rebuildEntries();
    refilter();
    endResetModel();
    Q_EMIT stateChanged();
}

void GlobalLibraryListModel::setLoading(bool loading)
{
    if (loading != m_loading) {
        m_loading = loading;
        Q_EMIT stateChanged();
    }
}

void GlobalLibraryListModel::setFilter(const GlobalLibraryListFilter &filter)
{
    if (filter == m_filter) {
        return;
    }
    beginResetModel();
    m_filter = filter;
    // Any new filter drops back to one page, even if initialLimit was larger.
    m_visibleLimit = m_pageSize;
    refilter();
    endResetModel();
    Q_EMIT stateChanged();
}

void GlobalLibraryListModel::setActionsOffered(const LibraryEntryActionsOffered &offered)
{
    if (offered == m_offered) {
        return;
    }
    m_offered = offered;
    // Presentations depend on the offered actions, so every cached one is dropped and all built
    // rows are reported changed; the row count stays the same.
    m_presentations.clear();
    if (rowCount() > 0) {
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
    }
}

int GlobalLibraryListModel::loadNextCount() const
{
    // With 250 passing entries and a page of 100: 100 rows built gives 100, 200 built gives 50,
    // and all 250 built gives 0.
    return std::min(displayCount() - rowCount(), m_pageSize);
}

void GlobalLibraryListModel::loadNext()
{
    const int added = loadNextCount();
    if (added <= 0) {
        return;
    }
    const int first = rowCount();
    // The inserted range equals the growth of rowCount(), which is min(m_visibleLimit,
    // displayCount); the limit may pass displayCount, and rowCount clamps it.
    beginInsertRows(QModelIndex(), first, first + added - 1);
    m_visibleLimit += m_pageSize;
    endInsertRows();
    Q_EMIT stateChanged();
}

const LibraryManagementItem &GlobalLibraryListModel::itemAt(int row) const
{
    // A row maps through m_display to an index into m_items; row must be below rowCount().
    return m_items.at(m_display.at(row));
}

const LibraryEntryRowPresentation &GlobalLibraryListModel::presentationAt(int row) const
{
    const qsizetype item = m_display.at(row);
    // The cache is keyed by item index, not row, so entries stay valid across refilters; it is
    // mutable so that const data() can fill it.
    auto found = m_presentations.constFind(item);
    if (found == m_presentations.constEnd()) {
        // QHash::insert returns an iterator to the new value, which serves as the result.
        found = m_presentations.insert(item, presentLibraryEntry(m_items.at(item), m_offered, m_paths));
    }
    return *found;
}

int GlobalLibraryListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : int(std::min<qsizetype>(m_visibleLimit, m_display.size()));
}

QVariant GlobalLibraryListModel::data(const QModelIndex &index, int role) const
{
    // Rows beyond the built limit give an empty variant, even though m_display holds more.
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return itemAt(index.row()).matchKey.normalizedName;
    case Qt::AccessibleTextRole:
        return presentationAt(index.row()).accessibleName;
    case Qt::AccessibleDescriptionRole:
        return presentationAt(index.row()).accessibleDescription;
    default:
        return {};
    }
}

void GlobalLibraryListModel::rebuildEntries()
{
    m_entries.clear();
    m_entries.reserve(m_items.size());
    for (const LibraryManagementItem &item : std::as_const(m_items)) {
        // m_entries is appended in the same order as m_items, so one index serves both.
        m_entries.append({item.computedState(), searchTexts(item)});
    }
    m_sorted = displayOrder(m_items);
    m_presentations.clear();
}

void GlobalLibraryListModel::refilter()
{
    // Lower-cased once per refilter, matching the lower-cased search texts.
    const QString query = m_filter.searchText.toLower();
    m_display.clear();
    for (const qsizetype index : std::as_const(m_sorted)) {
        const Entry &entry = m_entries.at(index);
        if (passes(m_items.at(index), entry.state, entry.texts, m_filter, query)) {
            m_display.append(index);
        }
    }
}

} // namespace mivolk

#pragma once

#include "library/library_entry_row.h"
#include "library/library_filters.h"
#include "projects/library_management_model.h"
#include "projects/provider_target_paths.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace mivolk {

// The filter values the library list applies: the source kind, the provider (exact id), the category and the search
// text (not trimmed; empty means no search).
struct GlobalLibraryListFilter {
    std::optional<LibrarySourceKindFilter> sourceKind;
    std::optional<QString> provider;
    std::optional<ToolCategory> category;
    QString searchText;

    bool operator==(const GlobalLibraryListFilter &) const = default;
};

// The entries a filter keeps, in display order: source kind, provider, category, then the search text lower-cased
// as one piece, contained in the lower-cased name, provider id, provider display name, category display name, or in
// any source's path or place ("global", or the project's name); sorted by name in code-point order after canonical
// normalisation, equal names keeping their order in items.
QList<LibraryManagementItem> libraryDisplayItems(const QList<LibraryManagementItem> &items,
                                                 const GlobalLibraryListFilter &filter);

// The library list's model: every entry the presenter holds, the filter, and how many of the entries that pass are
// built as rows (a page at a time). The rows are the first visibleLimit() entries that pass. Lives on the GUI thread.
class GlobalLibraryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int kPageSize = 100;

    explicit GlobalLibraryListModel(ProviderTargetPaths paths = ProviderTargetPaths(), int pageSize = kPageSize,
                                    int initialLimit = kPageSize, QObject *parent = nullptr);
    ~GlobalLibraryListModel() override;

    // A new library (a reload keeps the number of rows built).
    void setItems(const QList<LibraryManagementItem> &items);
    void setLoading(bool loading);
    // A changed filter starts again at one page.
    void setFilter(const GlobalLibraryListFilter &filter);
    void setActionsOffered(const LibraryEntryActionsOffered &offered);

    const QList<LibraryManagementItem> &items() const { return m_items; }
    const GlobalLibraryListFilter &filter() const { return m_filter; }
    const LibraryEntryActionsOffered &actionsOffered() const { return m_offered; }
    bool isLoading() const { return m_loading; }
    int pageSize() const { return m_pageSize; }
    // Every entry that passes ("%lld items"), not only the rows built.
    int displayCount() const { return int(m_display.size()); }
    int visibleLimit() const { return m_visibleLimit; }
    // What "Load next %lld" offers: the smaller of the entries not built and a page; 0 when all are built.
    int loadNextCount() const;
    void loadNext();

    const LibraryManagementItem &itemAt(int row) const;
    const LibraryEntryRowPresentation &presentationAt(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

Q_SIGNALS:
    // The count, the loading flag or the load-next offer may have changed.
    void stateChanged();

private:
    struct Entry;
    void rebuildEntries();
    void refilter();

    ProviderTargetPaths m_paths;
    int m_pageSize;
    int m_visibleLimit;
    bool m_loading = false;
    QList<LibraryManagementItem> m_items;
    QList<Entry> m_entries;     // one per item, with its lower-cased search texts
    QList<qsizetype> m_sorted;  // item indices in display order
    QList<qsizetype> m_display; // the item indices that pass, in display order
    GlobalLibraryListFilter m_filter;
    LibraryEntryActionsOffered m_offered{true, true, true, true};
    mutable QHash<qsizetype, LibraryEntryRowPresentation> m_presentations;
};

} // namespace mivolk

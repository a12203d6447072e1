#pragma once

#include "search/search_result.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QSet>

namespace mivolk {

// The rows of the launcher's lists: either plain results, or catalog sections where each section's title row comes
// before its results. Results are addressed by their flat position (the launcher's selected index); title rows have
// none.
class ResultListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KindRole = Qt::UserRole + 1, FlatIndexRole };
    enum class Kind { result, header };

    explicit ResultListModel(QObject *parent = nullptr);

    // Replaces the rows; a list that is the same rows as before (one patched row at most) updates in place, so the
    // scroll position and the hover stay.
    void setResults(const QList<SearchResult> &results);
    void setSections(const QList<CatalogSection> &sections);
    // The ids of the actions now running: their rows draw as loading.
    void setLoadingActions(const QSet<QString> &ids);
    void setSelectedFlatIndex(int index);

    int selectedFlatIndex() const { return m_selected; }
    int resultCount() const { return static_cast<int>(m_results.size()); }
    bool hasHeaders() const { return !m_headers.isEmpty(); }

    Kind kind(int row) const;
    // The result of a row, with its loading flag raised while its action runs; null for a title row.
    const SearchResult *resultAt(int row) const;
    bool isLoading(int row) const;
    // Whether some row may draw as loading: a result flagged so, or any action running.
    bool mayHaveLoadingRows() const { return m_anyFlagged || !m_loading.isEmpty(); }
    QString headerTitle(int row) const;
    int flatIndex(int row) const;
    // The row of a flat position; -1 when there is none.
    int rowForFlatIndex(int flatIndex) const;
    // The title row of the section a row belongs to; -1 without sections.
    int headerRowFor(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    bool sameRows(const QList<SearchResult> &results) const;
    void updateFlagged();

    QList<SearchResult> m_results;
    QList<CatalogSection> m_sections; // kept to tell a reloaded catalog from the same one
    // Title rows: their row numbers (ascending) and titles. Empty for a plain result list.
    QList<int> m_headers;
    QStringList m_headerTitles;
    QSet<QString> m_loading;
    int m_selected = -1;
    bool m_anyFlagged = false;
};

} // namespace mivolk

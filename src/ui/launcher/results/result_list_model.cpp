/*
 * Holds the launcher's rows in one of two shapes: a plain result list, or catalog sections
 * flattened into m_results, with the row numbers of their title rows kept ascending in m_headers.
 * A row number is the flat result position plus the count of title rows at or before it, and
 * flatIndex, rowForFlatIndex, kind and headerRowFor convert between the two by searching
 * m_headers. setResults drops any sections and setSections drops the plain list; either resets the
 * model unless it judges the rows unchanged. The running action ids and the selected flat position
 * are overlays that data() and the row delegate read on top of the rows.
 */
#include "ui/launcher/results/result_list_model.h"

#include "search/command_action.h"
#include "ui/launcher/results/result_style.h"

#include <algorithm>

namespace mivolk {

ResultListModel::ResultListModel(QObject *parent) : QAbstractListModel(parent) {}

bool ResultListModel::sameRows(const QList<SearchResult> &results) const
{
    // A model showing sections never counts as the same rows, so going from the catalog to plain
    // results always resets.
    if (results.size() != m_results.size() || !m_headers.isEmpty()) {
        return false;
    }
    // Shared data of equal size means the very same list, so no row can differ.
    if (results.constData() == m_results.constData()) {
        return true;
    }
    // At most one id may differ. For example, ids a,b,c against a,x,c count one difference and
    // update in place, while a,x,y returns false at y.
    int differing = 0;
    for (qsizetype i = 0; i < results.size(); ++i) {
        if (results[i].id != m_results[i].id && ++differing > 1) {
            return false;
        }
    }
    return true;
}

void ResultListModel::updateFlagged()
{
    // Cached so mayHaveLoadingRows can answer without scanning the rows.
    m_anyFlagged = std::any_of(m_results.cbegin(), m_results.cend(), [](const SearchResult &r) { return r.isLoading; });
}

void ResultListModel::setResults(const QList<SearchResult> &results)
{
    if (sameRows(results)) {
        // The identical list: no copy and no repaint.
        if (results.constData() == m_results.constData()) {
            return;
        }
        m_results = results;
        updateFlagged();
        if (!m_results.isEmpty()) {
            // Rows keep their positions, so one dataChanged over all of them repaints without the
            // reset that would lose the scroll position and the hover.
            Q_EMIT dataChanged(index(0), index(static_cast<int>(m_results.size()) - 1));
        }
        return;
    }
    // Different rows: a full reset, which also clears any catalog sections.
    beginResetModel();
    m_results = results;
    m_sections.clear();
    m_headers.clear();
    m_headerTitles.clear();
    updateFlagged();
    endResetModel();
}

void ResultListModel::setSections(const QList<CatalogSection> &sections)
{
    // The catalog already shows this same shared list: nothing to rebuild.
    if (!m_headers.isEmpty() && sections.constData() == m_sections.constData() &&
        sections.size() == m_sections.size()) {
        return;
    }
    beginResetModel();
    m_sections = sections;
    m_results.clear();
    m_headers.clear();
    m_headerTitles.clear();
    // Each section takes a title row and then its results, and row tracks where the next title
    // goes. For example, sections of 2, 0 and 3 results put titles at rows 0, 3 and 4 and results
    // at rows 1–2 and 5–7.
    int row = 0;
    for (const CatalogSection &section : sections) {
        m_headers.append(row);
        m_headerTitles.append(section.category);
        m_results.append(section.results);
        row += 1 + static_cast<int>(section.results.size());
    }
    updateFlagged();
    endResetModel();
}

void ResultListModel::setLoadingActions(const QSet<QString> &ids)
{
    // The same set needs no repaint.
    if (ids == m_loading) {
        return;
    }
    m_loading = ids;
    // The rows holding the running actions are not looked up, so every row repaints.
    if (rowCount() > 0) {
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
    }
}

void ResultListModel::setSelectedFlatIndex(int flat)
{
    if (flat == m_selected) {
        return;
    }
    // The old row is found before m_selected changes; both rows repaint, and a position without a
    // row (-1) is skipped.
    const int oldRow = rowForFlatIndex(m_selected);
    m_selected = flat;
    const int newRow = rowForFlatIndex(flat);
    for (int row : {oldRow, newRow}) {
        if (row >= 0) {
            Q_EMIT dataChanged(index(row), index(row));
        }
    }
}

int ResultListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_results.size() + m_headers.size());
}

ResultListModel::Kind ResultListModel::kind(int row) const
{
    // Binary search relies on m_headers being ascending.
    return std::binary_search(m_headers.cbegin(), m_headers.cend(), row) ? Kind::header : Kind::result;
}

int ResultListModel::headerRowFor(int row) const
{
    // The last title at or before the row; -1 when none precedes it, as in a plain list.
    auto it = std::upper_bound(m_headers.cbegin(), m_headers.cend(), row);
    return it == m_headers.cbegin() ? -1 : *(it - 1);
}

int ResultListModel::flatIndex(int row) const
{
    if (row < 0 || row >= rowCount()) {
        return -1;
    }
    if (m_headers.isEmpty()) {
        return row;
    }
    // Every title row at or before this row shifts the results after it by one.
    const auto headersUpTo = std::upper_bound(m_headers.cbegin(), m_headers.cend(), row) - m_headers.cbegin();
    // The row is itself a title row, so it has no flat position.
    if (headersUpTo > 0 && m_headers[headersUpTo - 1] == row) {
        return -1;
    }
    return row - static_cast<int>(headersUpTo);
}

int ResultListModel::rowForFlatIndex(int flat) const
{
    // The range is checked against the results alone, since title rows have no flat position.
    if (flat < 0 || flat >= m_results.size()) {
        return -1;
    }
    if (m_headers.isEmpty()) {
        return flat;
    }
    // Section k's results start at row m_headers[k] + 1 and flat position m_headers[k] - k.
    int section = 0;
    // Section starts never decrease, so the loop stops at the first one beyond the position. With
    // titles at 0, 3 and 4 the starts are 0, 2 and 2; flat 2 picks section 2 and gives row 5.
    for (qsizetype k = 0; k < m_headers.size(); ++k) {
        if (m_headers[k] - k <= flat) {
            section = static_cast<int>(k);
        } else {
            break;
        }
    }
    // An empty section starts at the same flat position as the next one; taking the last section that starts at or
    // before the position skips it.
    return flat + section + 1;
}

const SearchResult *ResultListModel::resultAt(int row) const
{
    const int flat = flatIndex(row);
    // Points into m_results, so it stays valid only until the next setResults or setSections.
    return flat < 0 ? nullptr : &m_results[flat];
}

bool ResultListModel::isLoading(int row) const
{
    const SearchResult *result = resultAt(row);
    if (!result) {
        return false;
    }
    // A row loads either through its own flag or because its command action's id is in the running
    // set.
    return result->isLoading || (result->commandAction && m_loading.contains(result->commandAction->id()));
}

QString ResultListModel::headerTitle(int row) const
{
    const auto it = std::lower_bound(m_headers.cbegin(), m_headers.cend(), row);
    return (it != m_headers.cend() && *it == row) ? m_headerTitles[it - m_headers.cbegin()] : QString();
}

QVariant ResultListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const int row = index.row();
    switch (role) {
    case KindRole:
        return static_cast<int>(kind(row));
    case FlatIndexRole:
        return flatIndex(row);
    case Qt::DisplayRole:
        if (const SearchResult *result = resultAt(row)) {
            return result->title;
        }
        return headerTitle(row);
    case Qt::AccessibleTextRole:
        if (const SearchResult *result = resultAt(row)) {
            // A copy carries the running state into the label without changing the stored result.
            SearchResult shown = *result;
            shown.isLoading = isLoading(row);
            return ResultTexts::accessibilityLabel(shown);
        }
        return headerTitle(row);
    default:
        return {};
    }
}

} // namespace mivolk

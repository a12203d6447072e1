#pragma once

#include <QtWidgets/QStyledItemDelegate>

#include <functional>

namespace mivolk {

class ResultListModel;
class SearchResult;

// Paints the rows of a ResultListModel in the normal or the compact style, and its section title rows. Rows are
// painted, never built as widgets, so a list of any length costs only the rows on screen.
class ResultRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The geometry of one style, in device-independent pixels.
    struct Metrics {
        int iconBox;
        int symbolSize;
        int emojiSize;
        int appIconSize;
        int textSpacing;
        int insetVertical;
        int cornerRadius;
        int marginVertical;
        bool compactPills;
        int dotSize;
        int accessoryFontSize;
        int accessoryInsetH;
        int accessoryInsetV;
        int accessoryRadius;
        int spinnerSize;
    };
    static constexpr int kSpacing = 12; // icon box to text
    static constexpr int kInsetHorizontal = 12;
    static constexpr int kMarginHorizontal = 8;
    static const Metrics &metrics(bool compact);
    static int rowHeight(bool compact);
    static int headerHeight();

    ResultRowDelegate(const ResultListModel &model, QObject *parent = nullptr);

    void setCompact(bool compact) { m_compact = compact; }
    bool isCompact() const { return m_compact; }
    void setAppIconLookup(std::function<QIcon(const QString &)> lookup) { m_appIcon = std::move(lookup); }

    // The section title row as a free-standing strip (the catalog pins the current one to the top).
    static void paintHeader(QPainter *painter, const QRectF &rect, const QString &title, const QPalette &palette);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void paintRow(QPainter &painter, const QRectF &rect, const SearchResult &result, bool loading, bool selected,
                  bool hovered, const QPalette &palette) const;
    void paintIcon(QPainter &painter, const QRectF &box, const SearchResult &result, const QColor &color) const;

    const ResultListModel &m_model;
    bool m_compact = false;
    std::function<QIcon(const QString &)> m_appIcon;
};

// A data text made safe for one line: control characters become spaces and anything far beyond what a row can show
// is cut before it is measured, so a huge text costs no more than a short one.
QString singleLineText(const QString &text);

} // namespace mivolk

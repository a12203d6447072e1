#pragma once

#include "search/search_result.h"

#include <QtWidgets/QWidget>

#include <functional>

class QLabel;
class QStackedLayout;

namespace mivolk {

class ResultListModel;
class ResultListView;
class ResultRowDelegate;

// A small indeterminate spinner that turns while it is visible.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int side, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_side;
    class QTimer *m_timer;
};

// The empty query's catalog: the sections with a pinned title each, one row per tool, or the loading line while the
// first scan has not yet found any.
class GroupedCatalogView : public QWidget {
    Q_OBJECT
public:
    explicit GroupedCatalogView(QWidget *parent = nullptr);
    ~GroupedCatalogView() override;

    void setSections(const QList<CatalogSection> &sections);
    void setLoading(bool scanning);
    void setCompact(bool compact);
    void setLoadingActions(const QSet<QString> &ids);
    void setAppIconLookup(std::function<QIcon(const QString &)> lookup);
    // Highlights the row of this flat position and, when it changed since the last call, scrolls it to the middle.
    void setSelectedIndex(int flatIndex);

    bool isShowingLoadingState() const;
    ResultListView &list() const { return *m_list; }
    ResultListModel &model() const { return *m_model; }
    int preferredHeight() const;

Q_SIGNALS:
    // A row was clicked, with its flat position.
    void selected(int flatIndex);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyColors();

    ResultListModel *m_model;
    ResultRowDelegate *m_delegate;
    ResultListView *m_list;
    QWidget *m_loading;
    QLabel *m_loadingText = nullptr;
    QStackedLayout *m_stack;
    bool m_scanning = false;
    bool m_hasSelection = false;
};

} // namespace mivolk

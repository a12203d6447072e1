#pragma once

#include <QtWidgets/QListView>

#include <optional>

class QPropertyAnimation;
class QTimer;

namespace mivolk {

class ResultListModel;
class ResultRowDelegate;

// The scrolling list of result rows (and of catalog sections, whose current title stays pinned at the top). It never
// takes the keyboard focus: the search field keeps it while the list is clicked and scrolled.
class ResultListView : public QListView {
    Q_OBJECT
public:
    static constexpr int kMaxHeight = 320;
    static constexpr int kScrollDurationMs = 200;

    ResultListView(ResultListModel &model, ResultRowDelegate &delegate, QWidget *parent = nullptr);

    // Scrolls, animated, so that the row of this flat position sits in the middle of the visible area (as far as the
    // content allows); a position without a row scrolls nowhere.
    void centreOn(int flatIndex, bool animated = true);
    // Where centreOn last aimed the scroll bar (for tests); -1 before any scroll.
    int scrollTarget() const { return m_scrollTarget; }
    bool isScrolling() const;

    // The height of all rows, or of the whole rows that fit in kMaxHeight.
    int contentHeight() const;

    // The section title pinned at the top of the visible area for the current scroll: the title row it repeats and
    // the top edge of its strip (0, or above 0 while it is pushed away). None while the section's own title row
    // shows whole, or without sections.
    struct PinnedTitle {
        int headerRow = -1;
        int top = 0;
        bool operator==(const PinnedTitle &) const = default;
    };
    std::optional<PinnedTitle> pinnedTitle() const;
    QSize sizeHint() const override;

Q_SIGNALS:
    // A result row was clicked, with its flat position.
    void resultClicked(int flatIndex);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateSpinnerTimer();

    ResultListModel &m_model;
    ResultRowDelegate &m_delegate;
    QPropertyAnimation *m_scroll;
    QTimer *m_spinnerTimer;
    QPersistentModelIndex m_pressed;
    int m_scrollTarget = -1;
    int m_centred = -1; // the flat position last centred
};

} // namespace mivolk

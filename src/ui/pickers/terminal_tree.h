#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUuid>
#include <QtWidgets/QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace mivolk {

class ElidedLabel;

// What one row of a terminal-style target tree shows: the install picker's targets, the bulk copy's target projects
// and the library's project picker all build their rows from it. The owner fills it from its view model; the row
// only draws it and reports clicks and keys.
struct TerminalTreeRowRecord {
    // A short status text at the trailing edge ("<NEW:2>").
    struct Badge {
        QString text;
        bool alert = false; // red; otherwise the primary colour
        bool operator==(const Badge &) const = default;
    };

    QUuid id;      // what the row picks
    QUuid groupId; // the group it opens and closes: the parent's id (a parent row's own)
    QString title; // one line, elided; shown as given (the trees hand in upper-case names)
    QString path;  // a second line that wraps onto as many lines as it needs; empty: none
    QString accessibleName;
    bool isChild = false;
    bool hasChildren = false;
    bool isExpanded = false;
    bool isSelected = false;
    bool selectable = true;  // false: dimmed and struck through, and clicks and Space do nothing
    QString unavailableText; // red, at the trailing edge, wrapping; empty: none
    QList<Badge> badges;     // at the trailing edge after the unavailable text, 6 apart

    bool operator==(const TerminalTreeRowRecord &) const = default;
};

// One row: the lead cell ("[+]"/"[-]" for a parent with children, "|--" for a child, three spaces otherwise), the
// selection box ("[X]" green / "[ ]"), the title with its optional path, and the status cell. Space or a click
// toggles a selectable row; Right and Left open and close a parent's group; Up, Down and Tab ask the tree to move.
class TerminalTreeRow final : public QWidget {
    Q_OBJECT
public:
    explicit TerminalTreeRow(const TerminalTreeRowRecord &record, QWidget *parent = nullptr);

    const TerminalTreeRowRecord &record() const { return m_record; }
    // Shows another record in this row (rows are reused as the tree changes).
    void setRecord(const TerminalTreeRowRecord &record);

    const QUuid &targetId() const { return m_record.id; }
    // The texts as shown, for the tests and the screen reader.
    QString markerText() const;
    QString selectionMarkerText() const;
    QString nameText() const;
    QString pathText() const;
    QString unavailableText() const; // empty when there is none
    QStringList badgeTexts() const;
    QPushButton *expandButton() const { return m_expand; }

Q_SIGNALS:
    void toggleRequested(const QUuid &id);
    void expandRequested(const QUuid &groupId, bool open);
    void moveFocusRequested(int step);  // -1 up, +1 down
    void tabOutRequested(bool forward); // Tab leaves the list, whichever row has the focus
    void focused();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void apply();

    TerminalTreeRowRecord m_record;
    QPushButton *m_expand = nullptr; // shown for a parent with children
    QLabel *m_lead = nullptr;        // shown otherwise
    QLabel *m_selectionMarker = nullptr;
    ElidedLabel *m_name = nullptr;
    ElidedLabel *m_path = nullptr;
    QLabel *m_unavailable = nullptr;
    QList<QLabel *> m_badges;
    QWidget *m_status = nullptr;
};

// A terminal-style target tree: a title box ("[ TARGET_DIRECTORIES ]" with "[ SELECT_ALL ]"), a search box
// ("Q ///" and "QUERY_TARGETS...") and the list box of rows, each box framed by a 1-point line. The owner hands it
// the rows to show and answers its signals; the tree keeps nothing but the row widgets. In the Tab order the list is
// one stop; Up and Down move between its rows.
class TerminalTree final : public QWidget {
    Q_OBJECT
public:
    enum class ListMode {
        scrolling, // the list box scrolls inside the space it is given
        growing,   // the list box grows with its rows (inside a scrolling page)
    };

    explicit TerminalTree(ListMode mode, QWidget *parent = nullptr);

    // Shows these rows, in order. Row widgets are reused; the row that has the focus keeps it when its target is
    // still shown. A scrolling list builds its rows a batch at a time, the next batch as it is scrolled (or moved
    // through with the keys) near its end.
    void setRows(const QList<TerminalTreeRowRecord> &records);
    // Shows the text in the search field without reporting it as an edit.
    void setSearchText(const QString &text);

    static constexpr int kRowsPerBatch = 40;

    // The row widgets built so far.
    QList<TerminalTreeRow *> rows() const { return m_rows; }
    QLineEdit *searchField() const { return m_search; }
    QPushButton *selectAllButton() const { return m_selectAll; }
    QWidget *listBox() const { return m_listBox; }

Q_SIGNALS:
    void selectAllClicked();
    void searchEdited(const QString &text);
    void toggleRequested(const QUuid &id);
    void expandRequested(const QUuid &groupId, bool open);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TerminalTreeRow *makeRow(const TerminalTreeRowRecord &record);
    // Builds rows for the records up to count.
    void buildRows(qsizetype count);
    void buildMoreWhenNearTheEnd();
    void focusRow(int index);
    void tabOut(bool forward);

    QPushButton *m_selectAll = nullptr;
    QLineEdit *m_search = nullptr;
    QWidget *m_listBox = nullptr; // a scroll area or a plain frame, after the mode
    QWidget *m_content = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QList<TerminalTreeRowRecord> m_records; // every row shown, built or not yet
    QList<TerminalTreeRow *> m_rows;
    QScrollArea *m_scroll = nullptr; // the list box in the scrolling mode
    int m_currentRow = 0;            // the row the list's focus goes to
    bool m_rebuilding = false;
};

} // namespace mivolk

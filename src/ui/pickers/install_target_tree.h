#pragma once

#include "install/install_picker_view_model.h"

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QUuid>
#include <QtWidgets/QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace mivolk {

class ElidedLabel;

// One row of the target tree: a target that can be picked (Space or a click toggles it) or one that cannot (dimmed,
// with its reason). A parent row with children opens and closes its group with its marker, Right and Left.
class InstallTargetRow final : public QWidget {
    Q_OBJECT
public:
    struct Shape {
        bool isChild = false;
        bool hasChildren = false;
        bool isExpanded = false;
        bool isSelected = false;
        bool selectable = true; // false: drawn as a target that cannot receive the install
    };

    InstallTargetRow(const PickableTarget &target, Shape shape, QWidget *parent = nullptr);

    const QUuid &targetId() const { return m_targetId; }
    const Shape &shape() const { return m_shape; }
    // The texts as shown, for the tests and the screen reader.
    QString markerText() const;
    QString selectionMarkerText() const;
    QString nameText() const;
    QString pathText() const;
    QString unavailableText() const; // empty when there is none

Q_SIGNALS:
    void toggleRequested(const QUuid &id);
    void expandRequested(bool open);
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
    QUuid m_targetId;
    Shape m_shape;
    QWidget *m_marker = nullptr;
    QLabel *m_selectionMarker = nullptr;
    ElidedLabel *m_name = nullptr;
    ElidedLabel *m_path = nullptr;
    QLabel *m_unavailable = nullptr;
};

// The picker's list of targets: the select-all control, the search field and the tree of groups (the global intake,
// each project with its worktrees, other projects). Every value comes from the view model; the tree keeps only which
// groups are open, and none is when it is made.
class InstallTargetTree final : public QWidget {
    Q_OBJECT
public:
    explicit InstallTargetTree(InstallPickerViewModel &viewModel, QWidget *parent = nullptr);

    const QSet<QUuid> &expandedGroupIDs() const { return m_expandedGroupIDs; }
    void setGroupExpanded(const QUuid &groupId, bool open);
    QList<InstallTargetRow *> rows() const { return m_rows; }
    QLineEdit *searchField() const { return m_search; }
    QPushButton *selectAllButton() const { return m_selectAll; }
    QWidget *treeBox() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void focusRow(int index);
    void tabOut(bool forward);

    InstallPickerViewModel &m_viewModel;
    QSet<QUuid> m_expandedGroupIDs;
    QPushButton *m_selectAll = nullptr;
    QLineEdit *m_search = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QList<InstallTargetRow *> m_rows;
    int m_currentRow = 0; // the row the list's focus goes to
    bool m_rebuilding = false;
};

} // namespace mivolk

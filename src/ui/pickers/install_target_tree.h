#pragma once

#include "install/install_picker_view_model.h"
#include "ui/pickers/terminal_tree.h"

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QUuid>
#include <QtWidgets/QWidget>

class QLineEdit;
class QPushButton;

namespace mivolk {

// The install picker's rows are the terminal tree's rows.
using InstallTargetRow = TerminalTreeRow;

// The picker's list of targets: the select-all control, the search field and the tree of groups (the global intake,
// each project with its worktrees, other projects). Every value comes from the view model; the tree keeps only which
// groups are open, and none is when it is made.
class InstallTargetTree final : public QWidget {
    Q_OBJECT
public:
    explicit InstallTargetTree(InstallPickerViewModel &viewModel, QWidget *parent = nullptr);

    const QSet<QUuid> &expandedGroupIDs() const { return m_expandedGroupIDs; }
    void setGroupExpanded(const QUuid &groupId, bool open);
    QList<InstallTargetRow *> rows() const;
    QLineEdit *searchField() const;
    QPushButton *selectAllButton() const;
    QWidget *treeBox() const;

private:
    void rebuild();

    InstallPickerViewModel &m_viewModel;
    QSet<QUuid> m_expandedGroupIDs;
    TerminalTree *m_tree = nullptr;
};

} // namespace mivolk

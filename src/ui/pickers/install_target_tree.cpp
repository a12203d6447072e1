/*
 * Adapts the install picker's view model to a scrolling terminal tree. The tree's actions (select
 * all, search edits, toggles) go straight to the view model. Any group or selection change the
 * view model reports rebuilds the full list of row records. The only state kept here is the set of
 * open group ids; opening or closing a group updates that set and rebuilds. Search text flows both
 * ways: edits go to the view model, and its searchTextChanged signal writes the text back into the
 * tree's field.
 */
#include "ui/pickers/install_target_tree.h"

#include <QtWidgets/QVBoxLayout>

namespace mivolk {

InstallTargetTree::InstallTargetTree(InstallPickerViewModel &viewModel, QWidget *parent)
    : QWidget(parent), m_viewModel(viewModel), m_tree(new TerminalTree(TerminalTree::ListMode::scrolling, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);

    connect(m_tree, &TerminalTree::selectAllClicked, this, [this] { m_viewModel.selectAllEnabled(); });
    connect(m_tree, &TerminalTree::searchEdited, this,
            [this](const QString &text) { m_viewModel.setSearchText(text); });
    connect(m_tree, &TerminalTree::toggleRequested, this, [this](const QUuid &id) { m_viewModel.toggleTarget(id); });
    connect(m_tree, &TerminalTree::expandRequested, this, &InstallTargetTree::setGroupExpanded);
    // Both signals rebuild every record. TerminalTree::setRows only restyles the existing rows
    // when the ids and their order are unchanged, so a pick does not recreate widgets.
    connect(&m_viewModel, &InstallPickerViewModel::groupedTargetsChanged, this, &InstallTargetTree::rebuild);
    connect(&m_viewModel, &InstallPickerViewModel::selectionChanged, this, &InstallTargetTree::rebuild);
    connect(&m_viewModel, &InstallPickerViewModel::searchTextChanged, this,
            [this] { m_tree->setSearchText(m_viewModel.searchText()); });
    // The first build, so the tree has rows before the view model emits anything.
    rebuild();
}

QList<InstallTargetRow *> InstallTargetTree::rows() const
{
    return m_tree->rows();
}

QLineEdit *InstallTargetTree::searchField() const
{
    return m_tree->searchField();
}

QPushButton *InstallTargetTree::selectAllButton() const
{
    return m_tree->selectAllButton();
}

QWidget *InstallTargetTree::treeBox() const
{
    return m_tree->listBox();
}

void InstallTargetTree::setGroupExpanded(const QUuid &groupId, bool open)
{
    if (open) {
        m_expandedGroupIDs.insert(groupId);
    } else {
        m_expandedGroupIDs.remove(groupId);
    }
    // The rebuild adds or drops the group's child records. That changes the id list, so setRows
    // rebuilds its rows instead of only restyling them.
    rebuild();
}

void InstallTargetTree::rebuild()
{
    // The selected ids are gathered into a set so each row's check is a hash lookup rather than a
    // scan of the selection.
    QSet<QUuid> selected;
    for (const PickableTarget &target : m_viewModel.selectedTargets()) {
        selected.insert(target.id);
    }
    QList<TerminalTreeRowRecord> records;
    const auto add = [&](const PickableTarget &target, bool isChild, bool hasChildren, bool isExpanded,
                         const QUuid &groupId) {
        TerminalTreeRowRecord record;
        record.id = target.id;
        record.groupId = groupId;
        // The visible title is upper-cased. The accessible name keeps the name's own case and
        // joins it to the path with a comma.
        record.title = target.name().toUpper();
        record.path = target.displayInstallPath();
        record.accessibleName = target.name() + QStringLiteral(", ") + target.displayInstallPath();
        record.isChild = isChild;
        record.hasChildren = hasChildren;
        record.isExpanded = isExpanded;
        record.selectable = target.isEnabled();
        // A target that cannot take the install never shows as picked.
        record.isSelected = record.selectable && selected.contains(target.id);
        // Only a disabled target that gives a reason gets the mark; for example, reason "read
        // only" becomes "< UNAVAILABLE: READ ONLY >". A disabled target without a reason shows no
        // mark.
        if (!record.selectable && target.reason()) {
            record.unavailableText =
                QStringLiteral("< UNAVAILABLE: ") + target.reason()->toUpper() + QStringLiteral(" >");
        }
        records.append(std::move(record));
    };
    // While searching, every group's children are listed even when the group is closed, so matches
    // inside closed groups stay visible. The parent row still takes its expanded flag from the
    // set.
    const bool searching = !m_viewModel.searchText().isEmpty();
    for (const TargetGroup &group : m_viewModel.groupedTargets()) {
        const bool open = m_expandedGroupIDs.contains(group.id);
        // hasChildren is true only when the group lists children, so a group without children gets
        // no expand control.
        add(group.parent, false, !group.children.isEmpty(), open, group.id);
        if (open || searching) {
            for (const PickableTarget &child : group.children) {
                add(child, true, false, false, group.id);
            }
        }
    }
    m_tree->setRows(records);
}

} // namespace mivolk

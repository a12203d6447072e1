/*
 * A picker widget that stacks a header, a TerminalTree of projects and a footer, with a
 * MultiProjectPickerModel holding rows, ticks, search text and expansion. The tree's signals go
 * straight to the model, and the model's changed signal calls refresh, which rebuilds every tree
 * row and the confirm button from the model. The registry is read once, on the first show, not at
 * construction. Confirm and cancel hand the answer to the stored callbacks through callPresenter,
 * and nothing here hides or deletes the view.
 */
#include "ui/library/multi_project_picker_view.h"

#include "projects/project_registry_store.h"
#include "ui/pickers/picker_keys.h"
#include "ui/pickers/picker_style.h"
#include "ui/pickers/terminal_tree.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace mivolk {

namespace {

using Text = PickerStyle::Text;
using Tone = PickerStyle::Tone;

constexpr int kPadding = 12; // the platform's standard padding

} // namespace

MultiProjectPickerView::MultiProjectPickerView(MultiProjectPickerModel::Inputs inputs,
                                               const ProjectRegistryStore &registry, OnConfirm onConfirm,
                                               std::function<void()> onCancel, QWidget *accessory, QWidget *parent)
    : QWidget(parent), m_model(new MultiProjectPickerModel(std::move(inputs), this)), m_registry(registry),
      m_onConfirm(std::move(onConfirm)), m_onCancel(std::move(onCancel)), m_accessory(accessory)
{
    setObjectName(QStringLiteral("MultiProjectPickerView"));
    setFixedSize(kWidth, kHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addWidget(PickerHeader::make(this, m_model->inputs().title, m_model->inputs().subtitle).box);
    layout->addWidget(PickerStyle::divider(this));

    auto *treeBox = new QWidget(this);
    auto *treeColumn = new QVBoxLayout(treeBox);
    treeColumn->setContentsMargins(kPadding, 12, kPadding, 12);
    m_tree = new TerminalTree(TerminalTree::ListMode::scrolling, treeBox);
    treeColumn->addWidget(m_tree);
    layout->addWidget(treeBox, 1);
    layout->addWidget(PickerStyle::divider(this));

    const PickerFooter footer = PickerFooter::make(this);
    m_cancel = footer.cancel;
    m_confirm = footer.confirm;
    connect(m_cancel, &QPushButton::clicked, this, &MultiProjectPickerView::cancel);
    connect(m_confirm, &QPushButton::clicked, this, &MultiProjectPickerView::confirm);
    if (m_accessory != nullptr) {
        // In the middle, between two flexible spaces.
        auto *row = static_cast<QHBoxLayout *>(footer.row->layout());
        // The cast relies on PickerFooter giving its row a QHBoxLayout; the accessory is
        // reparented into that row, so the footer owns it from here on.
        m_accessory->setParent(footer.row);
        row->insertWidget(2, m_accessory);
        row->insertStretch(3, 1);
    }
    layout->addWidget(footer.row);

    connect(m_tree, &TerminalTree::selectAllClicked, m_model, &MultiProjectPickerModel::selectAll);
    connect(m_tree, &TerminalTree::searchEdited, m_model, &MultiProjectPickerModel::setSearchText);
    connect(m_tree, &TerminalTree::toggleRequested, m_model, &MultiProjectPickerModel::toggleSelected);
    // The tree's bool argument is dropped: the model only flips the group's expanded state.
    connect(m_tree, &TerminalTree::expandRequested, m_model,
            [this](const QUuid &groupId, bool) { m_model->toggleExpanded(groupId); });
    connect(m_model, &MultiProjectPickerModel::changed, this, &MultiProjectPickerView::refresh);
    setFocusProxy(m_tree->searchField());
    refresh();
}

void MultiProjectPickerView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The registry is read when the picker comes on screen, statuses fresh.
    if (!m_loaded) {
        m_loaded = true;
        m_model->load(m_registry.validateAllProjectStatuses());
    }
}

void MultiProjectPickerView::refresh()
{
    QList<TerminalTreeRowRecord> records;
    for (const MultiProjectPickerModel::Row &row : m_model->rows()) {
        const Project &project = row.project;
        // Any status other than valid counts as missing.
        const bool missing = project.status != ProjectStatus::valid;
        TerminalTreeRowRecord record;
        record.id = project.id;
        // Rows of a parent and its worktrees share a group: a child with parentId P gets group P,
        // and a top-level project is its own group.
        record.groupId = project.parentId.value_or(project.id);
        record.title = project.displayName.toUpper();
        record.path = project.canonicalPath;
        record.accessibleName = project.displayName + QStringLiteral(", ") + project.canonicalPath;
        record.isChild = row.isChild;
        record.hasChildren = row.hasChildren;
        record.isExpanded = row.isExpanded;
        record.isSelected = row.isSelected;
        // Missing projects stay listed but can't be ticked, and they show the unavailable text in
        // place of a tick.
        record.selectable = !missing;
        if (missing) {
            record.unavailableText = QStringLiteral("< UNAVAILABLE >");
        }
        records.append(std::move(record));
    }
    m_tree->setRows(records);
    // The label and enabled state come from the model on every refresh, so they follow each tick,
    // search or expansion.
    m_confirm->setText(m_model->actionLabel());
    m_confirm->setEnabled(m_model->canConfirm());
}

void MultiProjectPickerView::confirm()
{
    // This repeats the button's enabled check because Return reaches confirm through keyPressEvent
    // without the button.
    if (!m_model->canConfirm()) {
        return;
    }
    callPresenter(m_onConfirm, m_model->selectedProjects());
}

void MultiProjectPickerView::cancel()
{
    callPresenter(m_onCancel);
}

void MultiProjectPickerView::keyPressEvent(QKeyEvent *event)
{
    // Keys that answerPickerKey doesn't take go on to QWidget.
    if (!answerPickerKey(
            *event, [this] { confirm(); }, [this] { cancel(); })) {
        QWidget::keyPressEvent(event);
    }
}

} // namespace mivolk

#include "ui/library/multi_project_picker_view.h"

#include "projects/project_registry_store.h"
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

    auto *header = new QWidget(this);
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    headerColumn->setSpacing(4);
    auto *title = PickerStyle::label(m_model->inputs().title, Text::headline, Tone::primary, header);
    title->setObjectName(QStringLiteral("pickerTitle"));
    auto *subtitle = PickerStyle::label(m_model->inputs().subtitle, Text::caption, Tone::secondary, header);
    subtitle->setObjectName(QStringLiteral("pickerSubtitle"));
    headerColumn->addWidget(title, 0, Qt::AlignHCenter);
    headerColumn->addWidget(subtitle, 0, Qt::AlignHCenter);
    layout->addWidget(header);
    layout->addWidget(PickerStyle::divider(this));

    auto *treeBox = new QWidget(this);
    auto *treeColumn = new QVBoxLayout(treeBox);
    treeColumn->setContentsMargins(kPadding, 12, kPadding, 12);
    m_tree = new TerminalTree(TerminalTree::ListMode::scrolling, treeBox);
    treeColumn->addWidget(m_tree);
    layout->addWidget(treeBox, 1);
    layout->addWidget(PickerStyle::divider(this));

    auto *footer = new QWidget(this);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), footer);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &MultiProjectPickerView::cancel);
    m_confirm = new QPushButton(footer);
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    m_confirm->setAutoDefault(false);
    m_confirm->setDefault(true);
    connect(m_confirm, &QPushButton::clicked, this, &MultiProjectPickerView::confirm);
    row->addWidget(m_cancel);
    row->addStretch(1);
    if (m_accessory != nullptr) {
        m_accessory->setParent(footer);
        row->addWidget(m_accessory);
    }
    row->addStretch(1);
    row->addWidget(m_confirm);
    layout->addWidget(footer);

    connect(m_tree, &TerminalTree::selectAllClicked, m_model, &MultiProjectPickerModel::selectAll);
    connect(m_tree, &TerminalTree::searchEdited, m_model, &MultiProjectPickerModel::setSearchText);
    connect(m_tree, &TerminalTree::toggleRequested, m_model, &MultiProjectPickerModel::toggleSelected);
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
        const bool missing = project.status != ProjectStatus::valid;
        TerminalTreeRowRecord record;
        record.id = project.id;
        record.groupId = project.parentId.value_or(project.id);
        record.title = project.displayName.toUpper();
        record.path = project.canonicalPath;
        record.accessibleName = project.displayName + QStringLiteral(", ") + project.canonicalPath;
        record.isChild = row.isChild;
        record.hasChildren = row.hasChildren;
        record.isExpanded = row.isExpanded;
        record.isSelected = row.isSelected;
        record.selectable = !missing;
        if (missing) {
            record.unavailableText = QStringLiteral("< UNAVAILABLE >");
        }
        records.append(std::move(record));
    }
    m_tree->setRows(records);
    m_confirm->setText(m_model->actionLabel());
    m_confirm->setEnabled(m_model->canConfirm());
}

void MultiProjectPickerView::confirm()
{
    if (!m_model->canConfirm()) {
        return;
    }
    // A local copy: the presenter may release the picker from inside its callback.
    if (const auto onConfirm = m_onConfirm) {
        onConfirm(m_model->selectedProjects());
    }
}

void MultiProjectPickerView::cancel()
{
    if (const auto onCancel = m_onCancel) {
        onCancel();
    }
}

void MultiProjectPickerView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        confirm();
        return;
    case Qt::Key_Escape:
        cancel();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace mivolk

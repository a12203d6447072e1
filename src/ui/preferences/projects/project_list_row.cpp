/*
 * Draws one sidebar row for a project: its status icon, its name or the rename editor in its
 * place, its path, pin and missing marks, and an actions menu. The row keeps the model reference
 * and the project it was built from. The menu is rebuilt from the model's rowMenu each time it
 * opens, and again if the model reports a presence change for this project while it is open. Menu
 * actions are queued on the model so they run after the menu has closed, because they may rebuild
 * the sidebar and delete this row. refreshRenaming swaps the label and the line editor from the
 * model's rename state; resizes re-elide the name and path to the new widths.
 */
#include "ui/preferences/projects/project_list_row.h"

#include "preferences/projects_tab_model.h"
#include "ui/components/plain_text.h"
#include "ui/preferences/projects/projects_tab_style.h"
#include "ui/style/symbol_icons.h"
#include "ui/style/window_style.h"

#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QCursor>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace mivolk {

using namespace ProjectsTabStyle;
using Tone = ToneLabel::Tone;

ProjectListRow::ProjectListRow(ProjectsTabModel &model, const Project &project, QWidget *parent)
    : QWidget(parent), m_model(model), m_project(project)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 2, 4);
    layout->setSpacing(10);

    const ProjectRow::StatusIcon look = ProjectRow::statusIcon(project);
    m_icon = new SymbolLabel(look.symbolName, 15, look.colorName, this);
    m_icon->setFixedWidth(20);
    m_icon->setAccessibleName(look.accessibleName);
    layout->addWidget(m_icon);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    // Shortened at its end where the sidebar is narrower than the name (updateElidedTexts); the tooltip holds it whole.
    m_name = label(project.displayName, kBody, Tone::primary, this, ResultStyle::Weight::medium);
    m_name->setToolTip(PlainText::toolTip(project.displayName));
    m_name->setAccessibleName(project.displayName);
    m_name->setMinimumWidth(20);
    // The Ignored horizontal policy lets the label shrink below its text's width, so a long name
    // never widens the sidebar; the minimum keeps 20 pixels for the ellipsis.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_editor = new QLineEdit(this);
    m_editor->setPlaceholderText(QStringLiteral("Project name"));
    m_editor->hide();
    // The path starts empty; updateElidedTexts sets its shortened text when the row is first
    // resized.
    m_path = label(QString(), kCaption, Tone::secondary, this);
    m_path->setToolTip(PlainText::toolTip(project.rootPath));
    m_path->setAccessibleDescription(project.rootPath);
    m_path->setMinimumWidth(20);
    m_path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_name);
    texts->addWidget(m_editor);
    texts->addWidget(m_path);
    layout->addLayout(texts, 1);

    m_pin = new SymbolLabel(QStringLiteral("pin.fill"), kCaption, QStringLiteral("secondary"), this);
    m_pin->setVisible(project.pinned());
    layout->addWidget(m_pin);
    m_missing = label(QStringLiteral("Missing"), kCaption, Tone::orange, this, ResultStyle::Weight::semibold);
    m_missing->setAccessibleName(QStringLiteral("Project folder missing"));
    m_missing->setVisible(project.status == ProjectStatus::missing);
    layout->addWidget(m_missing);

    m_menuButton = new QToolButton(this);
    m_menuButton->setAutoRaise(true);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setFixedWidth(28);
    m_menuButton->setAccessibleName(QStringLiteral("Project actions"));
    m_menu = new QMenu(m_menuButton);
    m_menuButton->setMenu(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        // Not known yet (a copy or bulk copy since): the answer comes while the menu is open.
        m_model.checkComponentPresence(m_project.id);
        // The menu is built from what the model knows now; if the presence answer comes later,
        // componentPresenceChanged rebuilds it while it is still open.
        rebuildMenu();
    });
    connect(m_menu, &QMenu::aboutToHide, this, [this] {
        // The open menu had the pointer, so the button never saw it leave: unless the pointer is back over it, it
        // would stay drawn hovered, an empty box, until the next time the pointer crosses it.
        QTimer::singleShot(0, m_menuButton, [button = m_menuButton] {
            // The zero-delay timer runs after the menu has gone; away from the button, clearing
            // WA_UnderMouse drops the hover look, and update repaints it in either case.
            if (!button->rect().contains(button->mapFromGlobal(QCursor::pos()))) {
                button->setAttribute(Qt::WA_UnderMouse, false);
            }
            button->update();
        });
    });
    connect(&m_model, &ProjectsTabModel::componentPresenceChanged, this, [this](const QUuid &id) {
        // A closed menu is skipped, since it is rebuilt anyway the next time it opens.
        if (id == m_project.id && m_menu->isVisible()) {
            rebuildMenu();
        }
    });
    layout->addWidget(m_menuButton);

    // Each keystroke is stored in the model; Return commits the rename for this row's project.
    connect(m_editor, &QLineEdit::textEdited, this, [this](const QString &text) { m_model.setRenameText(text); });
    connect(m_editor, &QLineEdit::returnPressed, this, [this] { m_model.commitRename(m_project.id); });

    refreshRenaming();
    // Asking at construction lets the answer arrive before the menu is first opened.
    m_model.checkComponentPresence(m_project.id);
}

void ProjectListRow::refreshRenaming()
{
    // Only a model text that differs is written, since setting the same text again would reset the
    // cursor while the user types.
    const bool renaming = m_model.isRenaming(m_project.id);
    if (renaming && m_editor->text() != m_model.renameText()) {
        m_editor->setText(m_model.renameText());
    }
    // Returning when the visibility already matches means focus and select-all happen only on
    // entering rename mode, not on every refresh.
    if (renaming == m_editor->isVisible()) {
        return;
    }
    m_name->setVisible(!renaming);
    m_editor->setVisible(renaming);
    if (renaming) {
        m_editor->setFocus();
        m_editor->selectAll();
    }
}

void ProjectListRow::rebuildMenu()
{
    // Clearing drops the previous actions, and their connections with them, before the model's
    // current entries are added.
    m_menu->clear();
    using Kind = ProjectRowMenuEntry::Kind;
    for (const ProjectRowMenuEntry &entry : m_model.rowMenu(m_project.id)) {
        if (entry.kind == Kind::separator) {
            m_menu->addSeparator();
            continue;
        }
        QAction *action = m_menu->addAction(entry.title);
        action->setEnabled(entry.enabled);
        if (!entry.symbolName.isEmpty()) {
            action->setIcon(ResultStyle::symbolIcon(entry.symbolName, WindowStyle::primaryColor(palette(), 0.85)));
        }
        // The id and model pointer are captured by value, so a queued step does not reach through
        // this row, which may be gone by then.
        const QUuid id = m_project.id;
        ProjectsTabModel *model = &m_model;
        // The model's operations may rebuild the sidebar, and this row with it: run them once the menu has closed.
        const auto later = [this](std::function<void()> step) {
            QMetaObject::invokeMethod(&m_model, std::move(step), Qt::QueuedConnection);
        };
        switch (entry.kind) {
        case Kind::togglePin:
            connect(action, &QAction::triggered, this,
                    [later, model, id] { later([model, id] { model->togglePin(id); }); });
            break;
        case Kind::rename:
            connect(action, &QAction::triggered, this,
                    [later, model, id] { later([model, id] { model->beginRename(id); }); });
            break;
        case Kind::copyAll:
            connect(action, &QAction::triggered, this,
                    [later, model, id] { later([model, id] { model->openBulkCopySheet(id); }); });
            break;
        case Kind::remove:
            connect(action, &QAction::triggered, this,
                    [later, model, id] { later([model, id] { model->requestRemoveProject(id); }); });
            break;
        case Kind::save:
            connect(action, &QAction::triggered, this,
                    [later, model, id] { later([model, id] { model->commitRename(id); }); });
            break;
        case Kind::cancel:
            connect(action, &QAction::triggered, this, [later, model] { later([model] { model->cancelRename(); }); });
            break;
        // A copyAllUnavailable entry keeps its action with the title and enabled state the entry
        // gives, but nothing is connected to it.
        case Kind::copyAllUnavailable:
        case Kind::separator:
            break;
        }
    }
}

void ProjectListRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateElidedTexts();
}

void ProjectListRow::updateElidedTexts()
{
    // Before layout the label may be 0 pixels wide; the floor of 20 still yields a short elided
    // text, usually just an ellipsis.
    m_name->setText(
        m_name->fontMetrics().elidedText(m_project.displayName, Qt::ElideRight, std::max(m_name->width(), 20)));
    const int width = m_path->width();
    // Middle elision keeps both the start of the path and its last folder, for example the drive
    // and the project's own folder name.
    m_path->setText(m_path->fontMetrics().elidedText(m_project.rootPath, Qt::ElideMiddle, std::max(width, 20)));
}

} // namespace mivolk

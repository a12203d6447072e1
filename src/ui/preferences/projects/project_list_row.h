#pragma once

#include "projects/project.h"

#include "ui/preferences/projects/projects_tab_style.h"

#include <QtWidgets/QWidget>

class QLineEdit;
class QMenu;
class QToolButton;

namespace mivolk {

class ProjectsTabModel;

// One registered project in the sidebar: its status icon, its name (or the name editor while renaming), its folder,
// the pin marker, the "Missing" badge and the actions menu. Everything it does goes through the tab's model; the
// menu is built from the model each time it opens. Coming on screen, it asks the model whether its folder holds a
// component.
class ProjectListRow : public QWidget {
    Q_OBJECT
public:
    ProjectListRow(ProjectsTabModel &model, const Project &project, QWidget *parent = nullptr);

    const Project &project() const { return m_project; }
    // Follows the model's rename state: the name or the editor.
    void refreshRenaming();

    SymbolLabel *statusIcon() const { return m_icon; }
    ToneLabel *nameLabel() const { return m_name; }
    QLineEdit *nameEditor() const { return m_editor; }
    ToneLabel *pathLabel() const { return m_path; }
    QWidget *pinMarker() const { return m_pin; }
    ToneLabel *missingBadge() const { return m_missing; }
    QToolButton *menuButton() const { return m_menuButton; }
    QMenu *menu() const { return m_menu; }
    // Fills the menu as it opens.
    void rebuildMenu();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateElidedTexts();

    ProjectsTabModel &m_model;
    Project m_project;
    SymbolLabel *m_icon;
    ToneLabel *m_name;
    QLineEdit *m_editor;
    ToneLabel *m_path;
    SymbolLabel *m_pin;
    ToneLabel *m_missing;
    QToolButton *m_menuButton;
    QMenu *m_menu;
};

} // namespace mivolk

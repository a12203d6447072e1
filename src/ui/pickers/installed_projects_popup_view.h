#pragma once

#include "projects/library_management_model.h"
#include "projects/project.h"

#include <QtCore/QList>
#include <QtWidgets/QWidget>

#include <functional>

class QPushButton;
class QVBoxLayout;

namespace mivolk {

class ProjectInstallStatusRepository;
class ProjectRegistryStore;

// The registered projects that hold one library item, each with a Remove button, and Done. Changes nothing itself:
// the host removes the item and closes the panel (with deleteLater(): the callbacks run inside its own handlers). Keys:
// Tab and Up/Down between the buttons, Space presses one, Return is Done, Escape is Done as well.
class InstalledProjectsPopupView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 440;
    static constexpr int kHeight = 380;

    struct Callbacks {
        std::function<void(const Project &)> onRemove;
        std::function<void()> onCancel;
    };

    InstalledProjectsPopupView(const GlobalLibraryItem &item, Callbacks callbacks, const ProjectRegistryStore &registry,
                               ProjectInstallStatusRepository &installStatus, QWidget *parent = nullptr);

    // The valid registered projects, in registry order, that the install-status index says hold the item. A project
    // whose folder is gone is left out whatever the index remembers.
    static QList<Project> loadInstalledProjects(const GlobalLibraryItem &item, const ProjectRegistryStore &registry,
                                                ProjectInstallStatusRepository &installStatus);

    const QList<Project> &installedProjects() const { return m_installedProjects; }
    QList<QPushButton *> removeButtons() const { return m_removeButtons; }
    QPushButton *doneButton() const { return m_done; }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void reload();

    GlobalLibraryItem m_item;
    Callbacks m_callbacks;
    const ProjectRegistryStore &m_registry;
    ProjectInstallStatusRepository &m_installStatus;
    QList<Project> m_installedProjects;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QList<QPushButton *> m_removeButtons;
    QPushButton *m_done = nullptr;
};

} // namespace mivolk

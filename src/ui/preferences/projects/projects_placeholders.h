#pragma once

#include <QtWidgets/QWidget>

#include <functional>

class QPushButton;

namespace mivolk {

// Fills the sidebar while no project is registered: an invitation to register a folder.
class NoProjectsView : public QWidget {
    Q_OBJECT
public:
    explicit NoProjectsView(std::function<void()> onAddProject, QWidget *parent = nullptr);
    QPushButton *addButton() const { return m_add; }

private:
    QPushButton *m_add;
};

// Shown in the detail of a selected project whose folder is missing: register the moved folder again, or remove
// the registry entry.
class MissingProjectPanel : public QWidget {
    Q_OBJECT
public:
    MissingProjectPanel(std::function<void()> onLocate, std::function<void()> onRemove, QWidget *parent = nullptr);
    QPushButton *locateButton() const { return m_locate; }
    QPushButton *removeButton() const { return m_remove; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPushButton *m_locate;
    QPushButton *m_remove;
};

} // namespace mivolk

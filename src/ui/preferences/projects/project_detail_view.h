#pragma once

#include <QtCore/QUuid>
#include <QtWidgets/QWidget>

class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace mivolk {

class ElidedLabel;
class GlobalLibraryBrowser;
class GlobalLibraryFilterBar;
class GlobalLibrarySettingsListView;
class MissingProjectPanel;
class ProjectsTabModel;
class SymbolLabel;
class ToneLabel;

// The right pane of the Projects tab: a placeholder while no project is selected; otherwise the project's header
// with the bulk-copy button, the panel of a missing folder, and its library under "Global Library" with the tabs
// "Global Intake" and "Shared Project", their filter bar and list. Everything it shows comes from the model.
class ProjectDetailView : public QWidget {
    Q_OBJECT
public:
    explicit ProjectDetailView(ProjectsTabModel &model, QWidget *parent = nullptr);

    bool showsPlaceholder() const;
    ToneLabel *placeholderTitle() const { return m_placeholderTitle; }
    ToneLabel *placeholderText() const { return m_placeholderText; }
    QPushButton *placeholderAddButton() const { return m_placeholderAdd; }

    SymbolLabel *headerIcon() const { return m_headerIcon; }
    ElidedLabel *nameLabel() const { return m_name; }
    ElidedLabel *pathLabel() const { return m_path; }
    QPushButton *bulkCopyButton() const { return m_bulkCopy; }
    MissingProjectPanel *missingPanel() const { return m_missingPanel; }
    ToneLabel *missingLine() const { return m_missingLine; }
    QWidget *libraryControls() const { return m_libraryControls; }
    QPushButton *tabButton(int index) const { return index == 0 ? m_globalTab : m_sharedTab; }
    GlobalLibraryFilterBar *filterBar() const;
    GlobalLibrarySettingsListView *libraryList() const;

private:
    QWidget *makePlaceholder();
    QWidget *makeProjectPage();
    void refreshProject();
    void refreshLibrary();

    ProjectsTabModel &m_model;
    QUuid m_shownProjectId;
    QStackedWidget *m_stack;
    ToneLabel *m_placeholderTitle = nullptr;
    ToneLabel *m_placeholderText = nullptr;
    QPushButton *m_placeholderAdd = nullptr;
    QScrollArea *m_scroll = nullptr;
    SymbolLabel *m_headerIcon = nullptr;
    ElidedLabel *m_name = nullptr;
    ElidedLabel *m_path = nullptr;
    QPushButton *m_bulkCopy = nullptr;
    MissingProjectPanel *m_missingPanel = nullptr;
    ToneLabel *m_missingLine = nullptr;
    QWidget *m_libraryControls = nullptr;
    QPushButton *m_globalTab = nullptr;
    QPushButton *m_sharedTab = nullptr;
    GlobalLibraryBrowser *m_library = nullptr;
};

} // namespace mivolk

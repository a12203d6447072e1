#pragma once

#include "config/tool_model.h"
#include "launcher/launcher_library_operations.h"
#include "library/global_library_tab.h"
#include "preferences/project_sidebar.h"
#include "preferences/projects_tab_toasts.h"
#include "projects/library_management_model.h"
#include "projects/project.h"
#include "projects/project_component_scanner.h"
#include "projects/provider_target_paths.h"

#include <QtCore/QFuture>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUuid>

#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

namespace mivolk {

class LibraryManagementIndex;
class ProjectInstallStatusRepository;
class ProjectRegistryStore;
class ProjectWorktreeSyncer;
class ToastManager;
class ToolsManager;
class Trash;

// What a folder panel asks: its accept label and its message.
struct FolderRequest {
    QString prompt;
    QString message;

    bool operator==(const FolderRequest &) const = default;
};

// The request to remove one project copy of a library entry, with the entry as it was when it was made.
struct SourceRemovalRequest {
    LibraryManagementItem item;
    LibraryManagementSource source;

    // The entry's id and the source's id, upper-case, joined by "-".
    QString id() const;
    bool operator==(const SourceRemovalRequest &) const = default;
};

// The Projects tab's state and operations: the registered projects and the selection, the sidebar's filter and
// worktree groups, adding, renaming, pinning and removing projects, the selected project's library (the global
// intake and the project's own components, with the provider filter's choices), and the copy, move and removal of
// components with their sheets and toasts.
//
// Lives on the GUI thread. The registry is read and written there, and so are the component operations. Folder
// scans, index builds, the worktree synchronisation and the install-status rebuild run on the pool; a scan or build
// whose project is no longer selected, or that a newer one overtook, is dropped. Destroying the model waits for what
// it started on the pool.
//
// A sheet or the confirmation is open exactly while its state is present; every answer clears it.
class ProjectsTabModel final : public QObject {
    Q_OBJECT
public:
    // Answers the chosen folder, or none when the panel was cancelled. May answer later, from the event loop.
    using FolderChooser = std::function<void(const FolderRequest &, std::function<void(std::optional<QString>)>)>;

    struct Services {
        ProjectRegistryStore &registry;
        ProjectWorktreeSyncer &worktreeSyncer;
        ToolsManager &tools;
        ProjectInstallStatusRepository &installStatus;
        ToastManager &toasts;
        Trash &trash;
        ProviderTargetPaths paths;
        QThreadPool *pool = nullptr; // none: the global pool
    };

    static constexpr int kLibraryPageSize = 100;
    static const QString kDefaultProvider; // "claude"

    ProjectsTabModel(Services services, FolderChooser chooseFolder, QObject *parent = nullptr);
    ~ProjectsTabModel() override;

    // MARK: lifecycle

    // The tab came on screen: reload the registry, take the global tools of the last background scan, and
    // synchronise the worktrees on the pool, reloading the registry when that ends.
    void tabShown();
    // Reads the registry with fresh statuses; keeps the selection while its project is listed, else selects the
    // first project (or none).
    void reloadProjects();

    // MARK: projects and selection

    const QList<Project> &projects() const { return m_projects; }
    const std::optional<QUuid> &selectedProjectId() const { return m_selectedProjectId; }
    std::optional<Project> selectedProject() const;
    std::optional<Project> project(const QUuid &id) const;
    // A change loads the project's library.
    void setSelectedProjectId(const std::optional<QUuid> &id);

    // MARK: sidebar

    const QString &projectSearchText() const { return m_projectSearchText; }
    void setProjectSearchText(const QString &text);
    ProjectSidebarSections sidebarSections() const;
    bool hasMultipleValidTargets() const;
    bool isGroupOpen(const Project &project) const;
    // The user opened or closed a group: stored in the registry, unless a filter is typed (then nothing changes).
    void setGroupExpanded(const QUuid &id, bool expanded);
    // The last registry error, shown under the list.
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }

    // MARK: rows

    const std::optional<QUuid> &renameProjectId() const { return m_renameProjectId; }
    const QString &renameText() const { return m_renameText; }
    void setRenameText(const QString &text);
    bool isRenaming(const QUuid &id) const { return m_renameProjectId == id; }
    // Whether the row's copy-all entry can be chosen.
    bool hasCopyableComponents(const QUuid &id) const;
    QList<ProjectRowMenuEntry> rowMenu(const QUuid &id) const;
    // The row came on screen: checks on the pool whether the folder of a valid, unselected project holds any
    // component, unless that is known since the tab was last shown.
    void checkComponentPresence(const QUuid &id);
    std::optional<bool> componentPresence(const QUuid &id) const;

    // MARK: registry actions

    // Asks for a folder and registers it; the new project is selected once it is listed.
    void addProject();
    void beginRename(const QUuid &id);
    void commitRename(const QUuid &id);
    void cancelRename();
    void togglePin(const QUuid &id);

    // "Remove Project?"
    const std::optional<Project> &projectToRemove() const { return m_projectToRemove; }
    void requestRemoveProject(const QUuid &id);
    static QString removeProjectTitle();                         // "Remove Project?"
    static QString removeProjectMessage(const Project &project); // "Mivolk will remove ..."
    // "Remove from Projects": only the registry entry goes.
    void confirmRemoveProject();
    void cancelRemoveProject();

    // MARK: library

    bool isLoadingLibrary() const { return m_isLoadingLibrary; }
    GlobalLibraryTab selectedGlobalLibraryTab() const { return m_selectedGlobalLibraryTab; }
    void setSelectedGlobalLibraryTab(GlobalLibraryTab tab);
    const QString &searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    const std::optional<QString> &selectedProvider() const { return m_selectedProvider; }
    void setSelectedProvider(const std::optional<QString> &provider);
    const std::optional<ToolCategory> &selectedCategory() const { return m_selectedCategory; }
    void setSelectedCategory(const std::optional<ToolCategory> &category);
    const QStringList &availableProviders() const { return m_availableProviders; }
    const QList<ProjectComponent> &scannedComponents() const { return m_scannedComponents; }
    const QList<ToolItem> &cachedGlobalTools() const { return m_cachedGlobalTools; }
    // The entries of a library view without the hidden provider; none until the view's index is first built. The
    // Global Intake view holds the global components, one the project holds too as a combined entry; the Shared
    // Project view holds the project's components.
    const std::optional<QList<LibraryManagementItem>> &libraryItems(GlobalLibraryTab tab) const;
    // Where each provider keeps its components, for the rows' source lines.
    const ProviderTargetPaths &paths() const { return m_services.paths; }
    // The filter bar's refresh: rescans the selected project and rebuilds the install-status index.
    void refreshProjectScan();

    // Whether a provider id is hidden from both library views and the provider filter ("gemini", any case).
    static bool isHiddenProvider(const QString &providerId);

    // MARK: move, copy and remove

    // Move from the Global Intake list.
    const std::optional<LibraryManagementItem> &moveTargetPickerItem() const { return m_moveTargetPickerItem; }
    void requestMove(const LibraryManagementItem &item);
    // The picker's answer: the move goes into every chosen project; an empty choice only closes the picker.
    void answerMove(const QList<Project> &targets);
    void cancelMove();

    // Copy from the Shared Project list.
    const std::optional<LibraryManagementItem> &copyTargetPickerItem() const { return m_copyTargetPickerItem; }
    void requestCopy(const LibraryManagementItem &item);
    // The picker's answer: a copy into each chosen project in turn; one whose component exists stops for the
    // overwrite confirmation, and the others follow once it is answered. One toast names every project that received
    // the copy, and those that failed.
    void answerCopy(const QList<Project> &targets);
    void cancelCopy();

    // "Overwrite Existing"
    const std::optional<LibraryManagementItem> &overwriteConfirmationItem() const
    {
        return m_overwriteConfirmationItem;
    }
    const QString &overwriteSourceProject() const { return m_overwriteSourceProject; }
    const QString &overwriteTargetProject() const { return m_overwriteTargetProject; }
    const std::optional<Project> &pendingCopyTarget() const { return m_pendingCopyTarget; }
    void confirmOverwrite();
    void cancelOverwrite();

    // "Manage Library Item", for an entry in the global intake and in projects at once.
    const std::optional<LibraryManagementItem> &manageItem() const { return m_manageItem; }
    void requestManage(const LibraryManagementItem &item);
    // Opens the move or the copy picker for the entry narrowed to the chosen source.
    void answerManage(const LibraryManagementSource &source, LibrarySourceAction action);
    void cancelManage();

    // Remove from the Shared Project list: opens the removal sheet when the entry has a project copy to remove. The
    // request's entry holds every copy there is as the sheet opens (the global intake's and those of every valid
    // registered project, read from disk then), so that the sheet and the toast call a copy the last one only when
    // it is; the copies of the list's entry lead its project copies, since the sheet removes the first of those.
    const std::optional<SourceRemovalRequest> &sourceToRemove() const { return m_sourceToRemove; }
    void requestRemoveFromProject(const LibraryManagementItem &item);
    // The sheet's confirmation, with the source it confirmed.
    void answerSourceRemoval(const LibraryManagementSource &source);
    void cancelSourceRemoval();

    // The bulk copy: present while its sheet is open.
    const std::optional<Project> &bulkCopySource() const { return m_bulkCopySource; }
    // Whether the detail's "Copy All to Project…" is offered: a valid project and another valid one.
    bool canBulkCopyFrom(const Project &project) const;
    void openBulkCopySheet(const QUuid &projectId);
    // The sheet closed: rescan the selected project and rebuild the install-status index.
    void handleBulkCopyDismissed();

    // The operations themselves, synchronous on the GUI thread; each reports through a toast.
    void executeMove(const LibraryManagementItem &item, const QList<Project> &targets);
    void confirmRemoveSource(const LibraryManagementItem &item, const LibraryManagementSource &source);

Q_SIGNALS:
    void projectsChanged();
    // One entry replaced after its group was opened or closed.
    void groupExpansionChanged(const QUuid &id);
    void selectionChanged();
    void projectSearchTextChanged();
    void errorMessageChanged();
    void renameChanged();
    void componentPresenceChanged(const QUuid &id);
    void libraryChanged(); // items, loading, providers, scanned components
    void libraryFiltersChanged();
    void selectedGlobalLibraryTabChanged();
    void projectToRemoveChanged();
    void moveTargetPickerChanged();
    void copyTargetPickerChanged();
    void overwriteConfirmationChanged();
    void manageItemChanged();
    void sourceToRemoveChanged();
    void bulkCopyChanged();

private:
    struct LibraryBuild;
    enum class LibraryJob { load, rebuild, refresh };

    void setProjects(QList<Project> projects);
    void setErrorMessage(const std::optional<QString> &message);
    void loadGlobalToolsForIndex();
    void loadLibraryItems();
    void startLibraryBuild(LibraryJob job);
    void applyLibraryBuild(quint64 generation, const LibraryBuild &build);
    // Gives the lists' project copies the current name of the project they were built for; whether any changed.
    bool relabelLibrary();
    void updateAvailableProviders();
    void applyDefaultProviderForSelectedTab();
    void refreshInstallStatus();
    void syncWorktrees();
    void continueCopies();
    // One copy of the run into target; none when it stopped because the destination exists and overwrite was not
    // given.
    std::optional<TargetOutcome> executeCopy(const Project &target, bool overwrite);
    // The entry with every copy that exists now, the list's own project copies first.
    LibraryManagementItem withEveryCopy(const LibraryManagementItem &item) const;
    // Clears a sheet's state, and says so when it was present.
    template <typename T>
    void clearState(std::optional<T> &state, void (ProjectsTabModel::*changed)());
    // Runs work on the pool and hands its result to done on the GUI thread, unless the model has gone by then.
    template <typename Work, typename Done>
    void runOnPool(Work work, Done done);

    Services m_services;
    FolderChooser m_chooseFolder;
    MultiProviderProjectScanner m_scanner;
    QThreadPool *m_pool;

    QList<Project> m_projects;
    std::optional<QUuid> m_selectedProjectId;
    std::optional<QUuid> m_renameProjectId;
    QString m_renameText;
    std::optional<Project> m_projectToRemove;
    std::optional<QString> m_errorMessage;
    bool m_isLoadingLibrary = false;
    QString m_searchText;
    QString m_projectSearchText;
    std::optional<QString> m_selectedProvider;
    std::optional<ToolCategory> m_selectedCategory;
    QStringList m_availableProviders;
    QList<ProjectComponent> m_scannedComponents;
    QList<ToolItem> m_cachedGlobalTools;
    std::shared_ptr<const LibraryManagementIndex> m_globalIntakeIndex;
    std::shared_ptr<const LibraryManagementIndex> m_sharedProjectIndex;
    std::optional<QList<LibraryManagementItem>> m_globalIntakeItems;
    std::optional<QList<LibraryManagementItem>> m_sharedProjectItems;
    QUuid m_libraryProjectId; // the project whose components the lists hold
    GlobalLibraryTab m_selectedGlobalLibraryTab = GlobalLibraryTab::globalIntake;
    std::optional<LibraryManagementItem> m_moveTargetPickerItem;
    std::optional<LibraryManagementItem> m_copyTargetPickerItem;
    std::optional<LibraryManagementItem> m_overwriteConfirmationItem;
    QString m_overwriteSourceProject;
    QString m_overwriteTargetProject;
    std::optional<Project> m_pendingCopyTarget;
    std::optional<LibraryManagementItem> m_manageItem;
    std::optional<SourceRemovalRequest> m_sourceToRemove;
    std::optional<Project> m_bulkCopySource;

    // The copy in progress over several projects: its entry, where it comes from, the projects still to go and how
    // the others ended.
    struct CopyRun {
        LibraryManagementItem item;
        LibraryManagementSource source;
        Project sourceProject;
        QList<Project> queue;
        QList<TargetOutcome> outcomes;
    };
    std::optional<CopyRun> m_copyRun;

    quint64 m_libraryGeneration = 0;
    bool m_providersPending = false; // a load or a global-tools rebuild waits to recompute the provider choices
    QHash<QUuid, bool> m_componentPresence;
    QSet<QUuid> m_presenceChecks; // running
    quint64 m_presenceEpoch = 0;  // moves on at every showing: checks started before are dropped
    QList<QFuture<void>> m_running;
};

} // namespace mivolk

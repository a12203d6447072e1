/*
 * Backs the projects tab: the registry's project list, the selection, the sidebar filter, the
 * selected project's library lists, and the dialogs for removing, moving, copying and managing
 * components. Scans and library builds run on a thread pool, and their answers come back on the
 * model's thread through runOnPool. Answers are applied only while a generation or epoch counter
 * still matches, so a newer request or a tab reset makes older results fall away. Each dialog is
 * an optional field: a request call fills it, an answer or cancel call clears it, and a change
 * signal fires when it is filled or cleared. A copy run goes target by target and pauses for each
 * overwrite question until it is confirmed or declined.
 */
#include "preferences/projects_tab_model.h"

#include "base/path_utils.h"
#include "base/toast_manager.h"
#include "platform/trash.h"
#include "projects/component_operation_service.h"
#include "projects/component_placement.h"
#include "projects/library_management_index.h"
#include "projects/library_move_operation_service.h"
#include "projects/project_paths.h"
#include "projects/project_registry_store.h"
#include "projects/project_worktree_syncer.h"
#include "projects/shared_project_copy_operation.h"
#include "providers/project_install_status_repository.h"
#include "search/tools_manager.h"

#include <QtConcurrent/QtConcurrent>
#include <QtCore/QFutureWatcher>
#include <QtCore/QPointer>
#include <QtCore/QThreadPool>

#include <algorithm>
#include <type_traits>
#include <utility>

namespace mivolk {

// The provider that applyDefaultProviderForSelectedTab preselects on the Global Intake tab, when
// it is among the available providers and no provider is chosen yet.
const QString ProjectsTabModel::kDefaultProvider = QStringLiteral("claude");

namespace {

// Keeps the order of items and drops those whose provider isHiddenProvider matches; both lists of
// a library build go through this.
QList<LibraryManagementItem> withoutHiddenProvider(const QList<LibraryManagementItem> &items)
{
    QList<LibraryManagementItem> visible;
    visible.reserve(items.size());
    for (const LibraryManagementItem &item : items) {
        if (!ProjectsTabModel::isHiddenProvider(item.matchKey.providerID)) {
            visible.append(item);
        }
    }
    return visible;
}

// Where an entry sits once the folders leading to it are resolved; the entry itself is not followed, so a component
// that is a link stands for the link.
QString resolvedLocation(const QString &path)
{
    const QString parent = resolveSymlinks(deletingLastPathComponent(path)).value_or(standardizedPath(path));
    // Only the parent folders are resolved, so two paths whose folders reach the same place
    // through links compare equal, while a link in the last component is compared by its own name.
    return joinPath(parent, lastPathComponent(path));
}

// Names every project copy in items after projectName; whether any had another name.
bool relabelProjectCopies(std::optional<QList<LibraryManagementItem>> &items, const QString &projectName)
{
    // A list that was never built has nothing to relabel and counts as unchanged.
    if (!items) {
        return false;
    }
    bool changed = false;
    for (LibraryManagementItem &item : *items) {
        for (LibraryManagementSource &source : item.sources) {
            // Only project sources carry a project name; global sources are left alone. Example:
            // an item with two project copies, one already named after the project, sets one name
            // and returns true.
            if (source.kind == LibraryManagementSourceKind::project && source.projectDisplayName != projectName) {
                source.projectDisplayName = projectName;
                changed = true;
            }
        }
    }
    return changed;
}

void show(ToastManager &toasts, const ProjectsTabToast &toast)
{
    // Every toast of this tab goes through here, all with the same duration of 4.0.
    toasts.showToast(toast.message, toast.type, 4.0);
}

} // namespace

QString SourceRemovalRequest::id() const
{
    // Both UUIDs are upper-cased, written without braces and joined by a hyphen, so the same
    // source under two different items gives two different ids.
    return item.id.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('-') +
           source.id.toString(QUuid::WithoutBraces).toUpper();
}

// What one library build found and made, for the project it was started for.
struct ProjectsTabModel::LibraryBuild {
    // Compared with the selection when the build lands, so a build for a project that is no longer
    // selected is dropped.
    QUuid projectId;
    QList<ProjectComponent> components;
    // Held as shared pointers to const, so the finished build and the model share one index once
    // the build is applied.
    std::shared_ptr<const LibraryManagementIndex> globalIntake;
    std::shared_ptr<const LibraryManagementIndex> sharedProject;
    QList<LibraryManagementItem> globalIntakeItems;
    QList<LibraryManagementItem> sharedProjectItems;
};

// Without a pool in the services, the work goes to Qt's global pool. The scanner is built once
// from the paths and copied into each job.
ProjectsTabModel::ProjectsTabModel(Services services, FolderChooser chooseFolder, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_chooseFolder(std::move(chooseFolder)),
      m_scanner(m_services.paths), m_pool(m_services.pool ? m_services.pool : QThreadPool::globalInstance())
{
}

ProjectsTabModel::~ProjectsTabModel()
{
    // The work on the pool reads the services, which the caller keeps only as long as the model.
    for (QFuture<void> &future : m_running) {
        future.waitForFinished();
    }
}

// Runs work on the pool and calls done with its result on the model's thread. The future is kept
// so that the destructor can wait for it.
template <typename Work, typename Done>
void ProjectsTabModel::runOnPool(Work work, Done done)
{
    using Result = std::invoke_result_t<Work>;
    // The watcher is a child of the model, and the connection's context is the model, so done
    // never runs after the model is gone.
    auto *watcher = new QFutureWatcher<Result>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, done = std::move(done)] {
        // deleteLater rather than delete, because this slot runs inside the watcher's own finished
        // signal.
        watcher->deleteLater();
        if constexpr (std::is_void_v<Result>) {
            done();
        } else {
            done(watcher->result());
        }
    });
    QFuture<Result> future = QtConcurrent::run(m_pool, std::move(work));
    watcher->setFuture(future);
    // Finished futures are pruned on each call, so m_running holds only work that may still be
    // running when the destructor waits.
    m_running.removeIf([](const QFuture<void> &running) { return running.isFinished(); });
    // Converted to QFuture<void> so that futures of every result type share one list.
    m_running.append(QFuture<void>(future));
}

template <typename T>
void ProjectsTabModel::clearState(std::optional<T> &state, void (ProjectsTabModel::*changed)())
{
    // Nothing to clear means no signal, so a repeated cancel stays silent.
    if (!state) {
        return;
    }
    state.reset();
    Q_EMIT(this->*changed)();
}

// MARK: lifecycle

void ProjectsTabModel::tabShown()
{
    // A new epoch makes presence answers still on the pool fall away, and clearing the pending set
    // lets every row ask again.
    ++m_presenceEpoch;
    m_componentPresence.clear();
    m_presenceChecks.clear();
    loadGlobalToolsForIndex();
    syncWorktrees();
}

void ProjectsTabModel::loadGlobalToolsForIndex()
{
    // The tools first, so that a selection made by the reload builds its library with them: one scan, not two.
    m_cachedGlobalTools = m_services.tools.globalTools();
    // Selecting a project during the reload starts a build, which raises the generation. Comparing
    // afterwards avoids a second build in that case, and likewise after loadLibraryItems has
    // raised it for an invalid selection.
    const quint64 generation = m_libraryGeneration;
    reloadProjects();
    updateAvailableProviders();
    Q_EMIT libraryChanged();
    if (m_libraryGeneration == generation) {
        // A rebuild leaves the loading flag alone, so the lists stay visible while they are
        // redone.
        startLibraryBuild(LibraryJob::rebuild);
    }
}

void ProjectsTabModel::syncWorktrees()
{
    // The syncer is captured by reference; the destructor waits for the job, so the reference
    // outlives it.
    ProjectWorktreeSyncer &syncer = m_services.worktreeSyncer;
    // A failed synchronisation is not the user's business here: the registry is read again either way.
    runOnPool([&syncer] { (void)syncer.sync(); }, [this] { reloadProjects(); });
}

void ProjectsTabModel::reloadProjects()
{
    // The statuses are checked again on each reload; setProjects ignores a list equal to the
    // current one.
    setProjects(m_services.registry.validateAllProjectStatuses());
    // A selection that is still listed stays. Otherwise the first project in registry order is
    // selected, or nothing when the registry is empty.
    if (m_selectedProjectId && project(*m_selectedProjectId)) {
        return;
    }
    setSelectedProjectId(m_projects.isEmpty() ? std::nullopt : std::optional<QUuid>(m_projects.first().id));
}

void ProjectsTabModel::setProjects(QList<Project> projects)
{
    // An equal list sends no signal and relabels nothing, so repeated reloads cost no redraw.
    if (projects == m_projects) {
        return;
    }
    m_projects = std::move(projects);
    // A renamed project shows its new name in the library at once: the lists' copies are relabelled, not rescanned.
    const bool relabelled = relabelLibrary();
    Q_EMIT projectsChanged();
    if (relabelled) {
        // libraryChanged fires only when some copy's project name actually differed.
        Q_EMIT libraryChanged();
    }
}

// MARK: projects and selection

std::optional<Project> ProjectsTabModel::project(const QUuid &id) const
{
    // Linear search in registry order; the project is returned as a copy, so later changes to
    // m_projects do not reach it.
    for (const Project &project : m_projects) {
        if (project.id == id) {
            return project;
        }
    }
    return std::nullopt;
}

std::optional<Project> ProjectsTabModel::selectedProject() const
{
    return m_selectedProjectId ? project(*m_selectedProjectId) : std::nullopt;
}

void ProjectsTabModel::setSelectedProjectId(const std::optional<QUuid> &id)
{
    // Setting the same selection again neither reloads the library nor rechecks presence.
    if (id == m_selectedProjectId) {
        return;
    }
    const std::optional<QUuid> previous = m_selectedProjectId;
    m_selectedProjectId = id;
    Q_EMIT selectionChanged();
    // Each new selection, including none, goes through loadLibraryItems, which either builds the
    // lists or cancels the builds already started.
    loadLibraryItems();
    // While selected, a row goes by the tab's own scan; now it needs its own answer.
    if (previous) {
        checkComponentPresence(*previous);
    }
}

// MARK: sidebar

void ProjectsTabModel::setProjectSearchText(const QString &text)
{
    // The raw text is stored; ProjectSidebar::query trims it and lower-cases it where it is used.
    if (text == m_projectSearchText) {
        return;
    }
    m_projectSearchText = text;
    Q_EMIT projectSearchTextChanged();
}

ProjectSidebarSections ProjectsTabModel::sidebarSections() const
{
    return ProjectSidebar::sections(m_projects, m_projectSearchText);
}

bool ProjectsTabModel::hasMultipleValidTargets() const
{
    return ProjectSidebar::hasMultipleValidTargets(m_projects);
}

bool ProjectsTabModel::isGroupOpen(const Project &project) const
{
    return ProjectSidebar::isGroupOpen(project, m_projectSearchText);
}

void ProjectsTabModel::setGroupExpanded(const QUuid &id, bool expanded)
{
    // While a filter is typed every group shows open, so a toggle then is ignored and the registry
    // is not written.
    if (!ProjectSidebar::query(m_projectSearchText).isEmpty()) {
        return;
    }
    // The registry returns the updated project or an error. Only that entry is replaced, and only
    // groupExpansionChanged fires, not projectsChanged.
    const auto updated = m_services.registry.setExpanded(id, expanded);
    if (!updated) {
        setErrorMessage(errorDescription(updated.error()));
        return;
    }
    for (Project &entry : m_projects) {
        if (entry.id == updated->id) {
            entry = *updated;
            Q_EMIT groupExpansionChanged(entry.id);
            break;
        }
    }
}

void ProjectsTabModel::setErrorMessage(const std::optional<QString> &message)
{
    // nullopt clears the message; the same message twice sends one signal.
    if (message == m_errorMessage) {
        return;
    }
    m_errorMessage = message;
    Q_EMIT errorMessageChanged();
}

// MARK: rows

void ProjectsTabModel::setRenameText(const QString &text)
{
    if (text == m_renameText) {
        return;
    }
    m_renameText = text;
    Q_EMIT renameChanged();
}

bool ProjectsTabModel::hasCopyableComponents(const QUuid &id) const
{
    // The selected row asks whether the tab's own scan is empty; any other row uses its presence
    // check, which counts as false until it has answered.
    return ProjectRow::hasCopyableComponents(hasMultipleValidTargets(), m_selectedProjectId == id,
                                             m_scannedComponents.isEmpty(), m_componentPresence.value(id, false));
}

QList<ProjectRowMenuEntry> ProjectsTabModel::rowMenu(const QUuid &id) const
{
    // An unknown id gets an empty menu.
    const auto entry = project(id);
    if (!entry) {
        return {};
    }
    return ProjectRow::menu(*entry, isRenaming(id), hasCopyableComponents(id));
}

std::optional<bool> ProjectsTabModel::componentPresence(const QUuid &id) const
{
    // nullopt means the row's project has not been checked yet or its check is still running,
    // which differs from a known false.
    const auto found = m_componentPresence.constFind(id);
    return found == m_componentPresence.constEnd() ? std::nullopt : std::optional<bool>(*found);
}

void ProjectsTabModel::checkComponentPresence(const QUuid &id)
{
    const auto entry = project(id);
    // Skips invalid projects, the selected one (the tab's scan answers for it), projects already
    // known, and checks in flight, so each project is scanned at most once per epoch.
    if (!entry || entry->status != ProjectStatus::valid || m_selectedProjectId == id ||
        m_componentPresence.contains(id) || m_presenceChecks.contains(id)) {
        return;
    }
    m_presenceChecks.insert(id);
    const quint64 epoch = m_presenceEpoch;
    // The scanner and the path are captured by value, so the pool thread reads no model state.
    runOnPool([scanner = m_scanner, path = entry->canonicalPath] { return !scanner.scanProject(path).isEmpty(); },
              [this, id, epoch](bool holdsComponents) {
                  // An answer from before tabShown or a closed bulk copy sheet is dropped. Its id
                  // was already taken out of the pending set when the epoch rose.
                  if (epoch != m_presenceEpoch) {
                      return;
                  }
                  m_presenceChecks.remove(id);
                  m_componentPresence.insert(id, holdsComponents);
                  Q_EMIT componentPresenceChanged(id);
              });
}

// MARK: registry actions

void ProjectsTabModel::addProject()
{
    // With no folder chooser there is no way to add a project.
    if (!m_chooseFolder) {
        return;
    }
    // The chooser may answer after the model is gone; the QPointer is then null and the answer is
    // ignored.
    QPointer<ProjectsTabModel> self(this);
    m_chooseFolder(
        {QStringLiteral("Add Project"), QStringLiteral("Choose a local Project folder for Mivolk to manage.")},
        [self](std::optional<QString> folder) {
            // A cancelled chooser and an empty path both add nothing.
            if (!self || !folder || folder->isEmpty()) {
                return;
            }
            const auto added = self->m_services.registry.addProject(*folder);
            if (!added) {
                self->setErrorMessage(errorDescription(added.error()));
                return;
            }
            self->setErrorMessage(std::nullopt);
            // Listed first, then selected: the selection's change finds the project and loads its library.
            self->reloadProjects();
            self->setSelectedProjectId(added->id);
            // The worktree sync runs next and reloads the registry when it is done.
            self->syncWorktrees();
        });
}

void ProjectsTabModel::beginRename(const QUuid &id)
{
    const auto entry = project(id);
    if (!entry) {
        return;
    }
    // The rename starts from the current display name; setRenameText edits it until it is
    // committed or cancelled.
    m_renameProjectId = id;
    m_renameText = entry->displayName;
    Q_EMIT renameChanged();
}

void ProjectsTabModel::commitRename(const QUuid &id)
{
    // On failure the rename stays open with its text, so the user can correct it.
    const auto renamed = m_services.registry.renameProject(id, m_renameText);
    if (!renamed) {
        setErrorMessage(errorDescription(renamed.error()));
        return;
    }
    setErrorMessage(std::nullopt);
    // The rename is closed before the reload, so the row shows the new name and not the edit
    // field.
    cancelRename();
    reloadProjects();
}

void ProjectsTabModel::cancelRename()
{
    // Already closed with empty text: no signal.
    if (!m_renameProjectId && m_renameText.isEmpty()) {
        return;
    }
    m_renameProjectId.reset();
    m_renameText.clear();
    Q_EMIT renameChanged();
}

void ProjectsTabModel::togglePin(const QUuid &id)
{
    // The entry is updated in place and projectsChanged fires, because the pinned state moves the
    // row between sidebar sections.
    const auto updated = m_services.registry.togglePin(id);
    if (!updated) {
        setErrorMessage(errorDescription(updated.error()));
        return;
    }
    for (Project &entry : m_projects) {
        if (entry.id == updated->id) {
            entry = *updated;
            Q_EMIT projectsChanged();
            break;
        }
    }
}

void ProjectsTabModel::requestRemoveProject(const QUuid &id)
{
    // An unknown id stores nullopt and still signals, which closes any confirmation that was open.
    m_projectToRemove = project(id);
    Q_EMIT projectToRemoveChanged();
}

QString ProjectsTabModel::removeProjectTitle()
{
    return QStringLiteral("Remove Project?");
}

QString ProjectsTabModel::removeProjectMessage(const Project &project)
{
    // The removal only unregisters the project; the message says the folder's files stay.
    return QStringLiteral("Mivolk will remove ") + project.displayName +
           QStringLiteral(" from the registry only. Files in the Project folder will not be deleted.");
}

void ProjectsTabModel::confirmRemoveProject()
{
    if (!m_projectToRemove) {
        return;
    }
    // The id is copied first, because cancelRemoveProject below clears the project it comes from.
    const QUuid id = m_projectToRemove->id;
    const auto remaining = m_services.registry.removeProject(id);
    if (!remaining) {
        setErrorMessage(errorDescription(remaining.error()));
    } else {
        // The registry's remaining list is used as it is, without another status check.
        setProjects(*remaining);
        setErrorMessage(std::nullopt);
        if (m_selectedProjectId == id) {
            // Removing the selected project selects the first remaining one, or nothing.
            setSelectedProjectId(m_projects.isEmpty() ? std::nullopt : std::optional<QUuid>(m_projects.first().id));
        }
    }
    // The confirmation closes whether the removal worked or failed.
    cancelRemoveProject();
}

void ProjectsTabModel::cancelRemoveProject()
{
    clearState(m_projectToRemove, &ProjectsTabModel::projectToRemoveChanged);
}

// MARK: library

bool ProjectsTabModel::isHiddenProvider(const QString &providerId)
{
    // Case-insensitive match. The matching provider is left out of both library lists and the
    // provider filter.
    return providerId.compare(QLatin1String("gemini"), Qt::CaseInsensitive) == 0;
}

const std::optional<QList<LibraryManagementItem>> &ProjectsTabModel::libraryItems(GlobalLibraryTab tab) const
{
    // nullopt until the first build has been applied.
    return tab == GlobalLibraryTab::globalIntake ? m_globalIntakeItems : m_sharedProjectItems;
}

void ProjectsTabModel::setSelectedGlobalLibraryTab(GlobalLibraryTab tab)
{
    if (tab == m_selectedGlobalLibraryTab) {
        return;
    }
    m_selectedGlobalLibraryTab = tab;
    Q_EMIT selectedGlobalLibraryTabChanged();
    // Switching to Global Intake may preselect the default provider.
    applyDefaultProviderForSelectedTab();
}

void ProjectsTabModel::setSearchText(const QString &text)
{
    if (text == m_searchText) {
        return;
    }
    m_searchText = text;
    // The model only stores the filter and signals the change.
    Q_EMIT libraryFiltersChanged();
}

void ProjectsTabModel::setSelectedProvider(const std::optional<QString> &provider)
{
    if (provider == m_selectedProvider) {
        return;
    }
    m_selectedProvider = provider;
    Q_EMIT libraryFiltersChanged();
}

void ProjectsTabModel::setSelectedCategory(const std::optional<ToolCategory> &category)
{
    if (category == m_selectedCategory) {
        return;
    }
    m_selectedCategory = category;
    Q_EMIT libraryFiltersChanged();
}

void ProjectsTabModel::loadLibraryItems()
{
    const auto selected = selectedProject();
    if (!selected || selected->status != ProjectStatus::valid) {
        // What runs for the previous selection is of no use any more; the lists it showed stay as they were.
        ++m_libraryGeneration;
        if (m_isLoadingLibrary) {
            m_isLoadingLibrary = false;
            Q_EMIT libraryChanged();
        }
        return;
    }
    // Once this build lands, the provider list is recomputed from its scan.
    m_providersPending = true;
    startLibraryBuild(LibraryJob::load);
}

void ProjectsTabModel::refreshProjectScan()
{
    const auto selected = selectedProject();
    if (!selected || selected->status != ProjectStatus::valid) {
        return;
    }
    // The install status refresh and the scan run side by side on the pool.
    refreshInstallStatus();
    startLibraryBuild(LibraryJob::refresh);
}

void ProjectsTabModel::startLibraryBuild(LibraryJob job)
{
    const auto selected = selectedProject();
    if (!selected || selected->status != ProjectStatus::valid) {
        return;
    }
    // Each build takes a new generation. Example: a load with generation 5 and then a refresh with
    // 6; if 5 finishes first, 5 differs from 6 and its results are dropped.
    const quint64 generation = ++m_libraryGeneration;
    // Load and refresh show the loading state; a rebuild keeps the current lists in view.
    if (job != LibraryJob::rebuild && !m_isLoadingLibrary) {
        m_isLoadingLibrary = true;
        Q_EMIT libraryChanged();
    }
    runOnPool(
        [scanner = m_scanner, paths = m_services.paths, project = *selected, tools = m_cachedGlobalTools] {
            LibraryBuild build;
            build.projectId = project.id;
            build.components = scanner.scanProject(project.canonicalPath);
            // Each component is paired with the project's name as the build starts; relabelLibrary
            // corrects the name if the project is renamed meanwhile.
            QList<std::pair<ProjectComponent, QString>> pairs;
            pairs.reserve(build.components.size());
            for (const ProjectComponent &component : build.components) {
                pairs.append({component, project.displayName});
            }
            // The Global Intake view indexes the project's components too, so a global component that the project
            // also holds is one combined entry (offered "Manage"); entries without a global source stay off it.
            build.globalIntake = std::make_shared<const LibraryManagementIndex>(tools, pairs, paths);
            // The shared project index gets no global tools, so it holds the project's own
            // components only.
            build.sharedProject = std::make_shared<const LibraryManagementIndex>(QList<ToolItem>(), pairs, paths);
            build.globalIntakeItems = withoutHiddenProvider(build.globalIntake->allItems());
            // Entries with no global source are removed after the hidden provider is dropped.
            build.globalIntakeItems.removeIf([](const LibraryManagementItem &item) {
                return std::none_of(item.sources.cbegin(), item.sources.cend(), [](const auto &source) {
                    return source.kind == LibraryManagementSourceKind::globalIntake;
                });
            });
            build.sharedProjectItems = withoutHiddenProvider(build.sharedProject->allItems());
            return build;
        },
        [this, generation](const LibraryBuild &build) { applyLibraryBuild(generation, build); });
}

void ProjectsTabModel::applyLibraryBuild(quint64 generation, const LibraryBuild &build)
{
    // Overtaken by a newer build, or made for a project that is no longer selected.
    if (generation != m_libraryGeneration || m_selectedProjectId != build.projectId) {
        return;
    }
    // Everything the build made is taken over together, so the lists, indices and scanned
    // components always come from the same build.
    m_scannedComponents = build.components;
    m_globalIntakeIndex = build.globalIntake;
    m_sharedProjectIndex = build.sharedProject;
    m_globalIntakeItems = build.globalIntakeItems;
    m_sharedProjectItems = build.sharedProjectItems;
    m_libraryProjectId = build.projectId;
    // The scan ran under the name the project had as it started.
    relabelLibrary();
    m_isLoadingLibrary = false;
    // Only a load asks for new providers; a refresh or rebuild keeps the current list.
    if (m_providersPending) {
        m_providersPending = false;
        updateAvailableProviders();
    }
    Q_EMIT libraryChanged();
}

bool ProjectsTabModel::relabelLibrary()
{
    // Before the first build, or once the built project is unregistered, there is nothing to
    // relabel.
    const auto built = project(m_libraryProjectId);
    if (!built) {
        return false;
    }
    // Every project copy in the lists lies in that one project: the build scans no other.
    const bool global = relabelProjectCopies(m_globalIntakeItems, built->displayName);
    const bool shared = relabelProjectCopies(m_sharedProjectItems, built->displayName);
    return global || shared;
}

void ProjectsTabModel::updateAvailableProviders()
{
    // Providers come from the global tools and the scanned components, deduplicated, sorted, and
    // without the hidden one. Example: tools b and a, components a and c give a, b, c.
    QStringList providers;
    for (const ToolItem &tool : m_cachedGlobalTools) {
        providers.append(tool.providerId);
    }
    for (const ProjectComponent &component : m_scannedComponents) {
        providers.append(component.providerId);
    }
    providers.removeDuplicates();
    std::sort(providers.begin(), providers.end());
    providers.removeIf([](const QString &id) { return isHiddenProvider(id); });
    m_availableProviders = providers;
    applyDefaultProviderForSelectedTab();
}

void ProjectsTabModel::applyDefaultProviderForSelectedTab()
{
    // Acts only on the Global Intake tab and never replaces a provider that is already chosen.
    if (m_selectedGlobalLibraryTab != GlobalLibraryTab::globalIntake || m_selectedProvider) {
        return;
    }
    if (m_availableProviders.contains(kDefaultProvider)) {
        setSelectedProvider(kDefaultProvider);
    }
}

void ProjectsTabModel::refreshInstallStatus()
{
    ProjectInstallStatusRepository &repository = m_services.installStatus;
    // Nothing to do once it finishes, but it still goes through runOnPool, so the destructor waits
    // for it.
    runOnPool([&repository] { repository.refresh(); }, [] {});
}

// MARK: move

void ProjectsTabModel::requestMove(const LibraryManagementItem &item)
{
    // The target picker shows while this is set and answers through answerMove or cancelMove.
    m_moveTargetPickerItem = item;
    Q_EMIT moveTargetPickerChanged();
}

void ProjectsTabModel::answerMove(const QList<Project> &targets)
{
    if (!m_moveTargetPickerItem) {
        return;
    }
    // An empty choice moves nothing and just closes the picker.
    if (!targets.isEmpty()) {
        executeMove(*m_moveTargetPickerItem, targets);
    }
    cancelMove();
}

void ProjectsTabModel::cancelMove()
{
    clearState(m_moveTargetPickerItem, &ProjectsTabModel::moveTargetPickerChanged);
}

void ProjectsTabModel::executeMove(const LibraryManagementItem &item, const QList<Project> &targets)
{
    // The move starts from the first global source that is not missing.
    const auto source = std::find_if(item.sources.cbegin(), item.sources.cend(), [](const auto &candidate) {
        return candidate.kind == LibraryManagementSourceKind::globalIntake &&
               candidate.availability != LibraryManagementSourceAvailability::missing;
    });
    if (source == item.sources.cend()) {
        show(m_services.toasts, ProjectsTabToasts::noGlobalSource());
        return;
    }
    const LibraryMoveOperationService mover(m_services.trash, m_services.paths);
    // The first project that takes the component gets the move; the others get a copy of the moved component, so
    // the global copy goes to the Trash exactly once, and only after a verified copy exists.
    std::optional<QString> moved;
    QList<TargetOutcome> outcomes;
    for (const Project &target : targets) {
        TargetOutcome outcome{target.displayName, TargetOutcome::Kind::failed, {}};
        // Checked first for every target, so a target whose folder is gone fails before either
        // operation is tried.
        if (const auto present = checkProjectFolder(target.rootPath); !present) {
            // Asked before either operation, so that every target whose folder has gone says so in the same words.
            outcome.error = present.error();
        } else if (!moved) {
            const LibraryMoveResult result = mover.executeMove({*source, target});
            outcome = ProjectsTabToasts::moveOutcome(target.displayName, result);
            // A partial move counts too: its destination is what the later targets copy from.
            if (result.success || result.partial) {
                moved = result.destinationPath;
            }
        } else if (const auto rules = m_services.paths.resolver(item.matchKey.providerID); !rules) {
            outcome.error = errorDescription(rules.error());
        } else {
            const ComponentOperationService copier(m_services.trash, *rules);
            const auto copied = copier.copyComponent(*moved, item.matchKey.category, target, true);
            if (!copied) {
                outcome.error = errorDescription(copied.error());
            } else if (copied->success) {
                outcome.kind = TargetOutcome::Kind::copied;
            } else if (copied->error) {
                outcome.error = describe(*copied->error);
            }
        }
        // Every target that took the component now counts as holding one, without a new scan.
        if (outcome.kind != TargetOutcome::Kind::failed) {
            m_componentPresence.insert(target.id, true);
        }
        outcomes.append(outcome);
    }
    show(m_services.toasts, ProjectsTabToasts::moved(item.matchKey.normalizedName, outcomes));
    // The global copy may be gone now, so the selected project's lists are rebuilt.
    refreshProjectScan();
}

// MARK: copy

void ProjectsTabModel::requestCopy(const LibraryManagementItem &item)
{
    m_copyTargetPickerItem = item;
    Q_EMIT copyTargetPickerChanged();
}

void ProjectsTabModel::answerCopy(const QList<Project> &targets)
{
    if (!m_copyTargetPickerItem) {
        return;
    }
    // Copied before cancelCopy, which clears the field this reference would point into.
    const LibraryManagementItem item = *m_copyTargetPickerItem;
    cancelCopy();
    if (targets.isEmpty()) {
        return;
    }
    // The copy starts from the first project source that is available.
    const auto source = std::find_if(item.sources.cbegin(), item.sources.cend(), [](const auto &candidate) {
        return candidate.kind == LibraryManagementSourceKind::project &&
               candidate.availability == LibraryManagementSourceAvailability::available;
    });
    if (source == item.sources.cend()) {
        show(m_services.toasts, ProjectsTabToasts::noProjectSource());
        return;
    }
    // The project whose folder holds the copy (the innermost one: a worktree may lie inside its main project).
    std::optional<Project> sourceProject;
    for (const Project &candidate : m_projects) {
        // The longest canonical path that contains the source wins. Example: main project /repo
        // and worktree /repo/wt with a source in /repo/wt/x picks the worktree.
        if (isPathInsideRoot(source->sourcePath, candidate.canonicalPath) &&
            (!sourceProject || candidate.canonicalPath.size() > sourceProject->canonicalPath.size())) {
            sourceProject = candidate;
        }
    }
    if (!sourceProject) {
        show(m_services.toasts, ProjectsTabToasts::sourceProjectNotFound());
        return;
    }
    // Every chosen target is queued, and no outcome is recorded yet.
    m_copyRun = CopyRun{item, *source, *sourceProject, targets, {}};
    continueCopies();
}

void ProjectsTabModel::cancelCopy()
{
    clearState(m_copyTargetPickerItem, &ProjectsTabModel::copyTargetPickerChanged);
}

void ProjectsTabModel::continueCopies()
{
    if (!m_copyRun) {
        return;
    }
    // Targets are copied one by one. A target whose copy needs an overwrite answer pauses the run,
    // and confirmOverwrite or cancelOverwrite resumes it.
    while (!m_copyRun->queue.isEmpty()) {
        const Project target = m_copyRun->queue.takeFirst();
        if (const auto outcome = executeCopy(target, false)) {
            m_copyRun->outcomes.append(*outcome);
            continue;
        }
        const auto selected = selectedProject();
        m_overwriteConfirmationItem = m_copyRun->item;
        m_overwriteSourceProject = selected ? selected->displayName : QString();
        m_overwriteTargetProject = target.displayName;
        m_pendingCopyTarget = target;
        Q_EMIT overwriteConfirmationChanged();
        return;
    }
    // Every project answered: one toast for the run. Copies the user declined to overwrite are not outcomes.
    const CopyRun run = *std::exchange(m_copyRun, std::nullopt);
    if (run.outcomes.isEmpty()) {
        return;
    }
    show(m_services.toasts,
         ProjectsTabToasts::copied(run.item.matchKey.normalizedName, run.sourceProject.displayName, run.outcomes));
    if (std::any_of(run.outcomes.cbegin(), run.outcomes.cend(),
                    [](const TargetOutcome &outcome) { return outcome.kind != TargetOutcome::Kind::failed; })) {
        // The launcher's install status should know of the new copies.
        refreshInstallStatus();
    }
}

std::optional<TargetOutcome> ProjectsTabModel::executeCopy(const Project &target, bool overwrite)
{
    const SharedProjectCopyOperation operation(m_services.trash, m_services.paths);
    // Runs only while m_copyRun is set; both callers check that first.
    const auto result =
        operation.executeCopy(m_copyRun->item, m_copyRun->sourceProject, target, m_copyRun->source, overwrite);
    // nullopt means the target already holds the component and awaits an answer; with overwrite
    // set this never happens. A failed result goes on to copyOutcome as a failure.
    if (result && result->needsConfirmation && !overwrite) {
        return std::nullopt;
    }
    const TargetOutcome outcome = ProjectsTabToasts::copyOutcome(target.displayName, result);
    if (outcome.kind != TargetOutcome::Kind::failed) {
        m_componentPresence.insert(target.id, true);
    }
    return outcome;
}

void ProjectsTabModel::confirmOverwrite()
{
    // The copy runs only when the confirmation and its run are both still set; the question closes
    // and the queue resumes either way.
    if (m_pendingCopyTarget && m_overwriteConfirmationItem && m_copyRun) {
        if (const auto outcome = executeCopy(*m_pendingCopyTarget, true)) {
            m_copyRun->outcomes.append(*outcome);
        }
    }
    m_overwriteConfirmationItem.reset();
    m_pendingCopyTarget.reset();
    Q_EMIT overwriteConfirmationChanged();
    continueCopies();
}

void ProjectsTabModel::cancelOverwrite()
{
    // A declined overwrite leaves no outcome for that target, and the run goes on with the next
    // one.
    m_overwriteConfirmationItem.reset();
    m_pendingCopyTarget.reset();
    Q_EMIT overwriteConfirmationChanged();
    continueCopies();
}

// MARK: manage

void ProjectsTabModel::requestManage(const LibraryManagementItem &item)
{
    m_manageItem = item;
    Q_EMIT manageItemChanged();
}

void ProjectsTabModel::answerManage(const LibraryManagementSource &source, LibrarySourceAction action)
{
    if (!m_manageItem) {
        return;
    }
    // The entry narrowed to the chosen source, so the picker's operation takes that one and no other.
    LibraryManagementItem narrowed = *m_manageItem;
    narrowed.sources = {source};
    cancelManage();
    if (action == LibrarySourceAction::moveToProject) {
        requestMove(narrowed);
    } else {
        requestCopy(narrowed);
    }
}

void ProjectsTabModel::cancelManage()
{
    clearState(m_manageItem, &ProjectsTabModel::manageItemChanged);
}

// MARK: remove

void ProjectsTabModel::requestRemoveFromProject(const LibraryManagementItem &item)
{
    // An entry without a project source that can be removed opens no confirmation.
    const auto source = item.projectSourceForRemoval();
    if (!source) {
        return;
    }
    // The confirmation gets the entry widened to every copy on disk, so it can say whether this is
    // the last one.
    m_sourceToRemove = SourceRemovalRequest{withEveryCopy(item), *source};
    Q_EMIT sourceToRemoveChanged();
}

LibraryManagementItem ProjectsTabModel::withEveryCopy(const LibraryManagementItem &item) const
{
    // The list's entry holds the selected project's copies only; whether one is the last copy is a question about
    // every project. Read now: the sheet's warning is about what is on disk as it opens.
    QList<std::pair<ProjectComponent, QString>> components;
    // Every valid project is scanned synchronously on the calling thread, so the time grows with
    // the number of projects.
    for (const Project &project : m_projects) {
        if (project.status == ProjectStatus::valid) {
            for (const ProjectComponent &component : m_scanner.scanProject(project.canonicalPath)) {
                components.append({component, project.displayName});
            }
        }
    }
    // One index of the global tools and all projects, looked up by the entry's match key; with no
    // match the entry goes back unchanged.
    const auto everywhere =
        LibraryManagementIndex(m_cachedGlobalTools, components, m_services.paths).item(item.matchKey);
    LibraryManagementItem widened = item;
    if (!everywhere) {
        return widened;
    }
    // A copy counts as listed when its kind and standardized path match one of the entry's
    // sources.
    const auto isListed = [&item](const LibraryManagementSource &found) {
        return std::any_of(item.sources.cbegin(), item.sources.cend(), [&found](const auto &listed) {
            return listed.kind == found.kind &&
                   standardizedPath(listed.sourcePath) == standardizedPath(found.sourcePath);
        });
    };
    QList<LibraryManagementSource> global;
    QList<LibraryManagementSource> otherProjects;
    for (const LibraryManagementSource &found : everywhere->sources) {
        if (isListed(found)) {
            continue;
        }
        (found.kind == LibraryManagementSourceKind::globalIntake ? global : otherProjects).append(found);
    }
    // Global copies first, as in every entry; then the listed ones, whose first project copy is the one removed.
    widened.sources = global + item.sources + otherProjects;
    return widened;
}

void ProjectsTabModel::answerSourceRemoval(const LibraryManagementSource &source)
{
    if (!m_sourceToRemove) {
        return;
    }
    // Copied because confirmRemoveSource clears m_sourceToRemove itself, which would leave a
    // reference dangling.
    const LibraryManagementItem item = m_sourceToRemove->item;
    confirmRemoveSource(item, source);
    cancelSourceRemoval();
}

void ProjectsTabModel::cancelSourceRemoval()
{
    clearState(m_sourceToRemove, &ProjectsTabModel::sourceToRemoveChanged);
}

void ProjectsTabModel::confirmRemoveSource(const LibraryManagementItem &item, const LibraryManagementSource &source)
{
    // Removal acts on the selected project only; without a valid selection the confirmation just
    // closes.
    const auto selected = selectedProject();
    if (!selected || selected->status != ProjectStatus::valid) {
        cancelSourceRemoval();
        return;
    }
    const QString &name = item.matchKey.normalizedName;
    const auto rules = m_services.paths.resolver(item.matchKey.providerID);
    if (!rules) {
        show(m_services.toasts, ProjectsTabToasts::unsupportedProvider(item.matchKey.providerID));
        cancelSourceRemoval();
        return;
    }
    // Only the copy the user confirmed may go: the path the removal would reach must be that copy.
    if (const auto derived =
            (*rules)->destinationURL(item.matchKey.category, source.sourceBasename, selected->rootPath);
        derived && resolvedLocation(derived->path) != resolvedLocation(source.effectiveSourceURL(m_services.paths))) {
        show(m_services.toasts, ProjectsTabToasts::removalTargetMismatch(name, selected->displayName));
        cancelSourceRemoval();
        return;
    }
    const ComponentOperationService service(m_services.trash, *rules);
    const auto result = service.removeComponent(item.matchKey.category, source.sourceBasename, *selected);
    show(m_services.toasts,
         ProjectsTabToasts::removed(name, selected->displayName, item.isRemovingFinalProjectSource(), result));
    if (result) {
        // The selected row's presence is forgotten; the next check for it answers from disk once
        // it is no longer selected.
        m_componentPresence.remove(selected->id);
        refreshProjectScan();
    }
    cancelSourceRemoval();
}

// MARK: bulk copy

bool ProjectsTabModel::canBulkCopyFrom(const Project &project) const
{
    // The project must be valid and some other registered project valid too. Example: two
    // projects, one missing, gives false.
    if (project.status != ProjectStatus::valid) {
        return false;
    }
    return std::any_of(m_projects.cbegin(), m_projects.cend(), [&project](const Project &other) {
        return other.id != project.id && other.status == ProjectStatus::valid;
    });
}

void ProjectsTabModel::openBulkCopySheet(const QUuid &projectId)
{
    const auto source = project(projectId);
    if (!source) {
        return;
    }
    // Stores a copy of the project, so later registry changes do not reach the open sheet.
    m_bulkCopySource = source;
    Q_EMIT bulkCopyChanged();
}

void ProjectsTabModel::handleBulkCopyDismissed()
{
    m_bulkCopySource.reset();
    Q_EMIT bulkCopyChanged();
    // The targets may hold components now: the rows ask again when they next need to know.
    ++m_presenceEpoch;
    m_componentPresence.clear();
    m_presenceChecks.clear();
    refreshInstallStatus();
    // Unlike refreshProjectScan, the install status refresh runs even without a valid selection;
    // the build itself still needs one.
    startLibraryBuild(LibraryJob::refresh);
}

} // namespace mivolk

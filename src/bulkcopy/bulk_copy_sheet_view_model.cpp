/*
 * Drives the bulk copy sheet: it scans the source project once, keeps the provider, category and
 * target selections, and turns each change into toggle counts at once and, after a debounce, into
 * per-target previews and conflict reports computed on a thread pool. Every selection change goes
 * through recomputePreviews, which bumps a generation counter and drops any pending or running
 * preview, so only the newest result is applied. The previews feed the conflict list, the warnings
 * and the copy button state. executeCopy then builds one job per previewed target, runs the
 * executor on the pool, and reports progress and an outcome back through signals. Workers capture
 * only copies and shared flags, never this, and the destructor raises those flags and cancels
 * scheduled tasks.
 */
#include "bulkcopy/bulk_copy_sheet_view_model.h"

#include "base/scheduler.h"
#include "bulkcopy/bulk_copy_preview_computation.h"
#include "projects/copy_summary.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QFileInfo>
#include <QtCore/QFutureWatcher>
#include <QtCore/QThreadPool>

#include <algorithm>

namespace mivolk {

namespace {

// Quiet time after the last selection change before previews are computed, so rapid toggling
// starts one computation instead of many.
constexpr std::chrono::milliseconds kPreviewDebounce{200};
// How long a finished copy stays on screen before the sheet closes.
constexpr std::chrono::milliseconds kDismissDelay{300};

// The first letter of each word in upper case, the rest in lower case: "claude" gives "Claude".
QString capitalizedWords(const QString &text)
{
    // Works on a copy. Each character's case depends only on whether the character before it was a
    // letter or digit, so "claude-code" gives "Claude-Code" and "v2beta" gives "V2beta".
    QString result = text;
    bool wordStart = true;
    for (QChar &c : result) {
        c = wordStart ? c.toUpper() : c.toLower();
        wordStart = !c.isLetterOrNumber();
    }
    return result;
}

// Assigns only when the values differ and reports whether it did, so callers emit a change signal
// only when something moved. It is used for sets, lists, maps and the button state alike.
template <typename Map>
bool assignIfChanged(Map &field, Map value)
{
    if (field == value) {
        return false;
    }
    field = std::move(value);
    return true;
}

// Flips membership: a value that is present is removed, and an absent one is inserted.
template <typename T>
void toggleMember(QSet<T> &set, const T &value)
{
    if (!set.remove(value)) {
        set.insert(value);
    }
}

} // namespace

// Gives e.g. "Copying 3/10" followed by a single ellipsis character.
QString BulkCopyResultFormatter::progressLabel(int current, int total)
{
    return QStringLiteral("Copying %1/%2").arg(current).arg(total) + QChar(0x2026);
}

// Built from the outcome's counts, e.g. 4 copied, 1 failed, 5 not started.
QString BulkCopyResultFormatter::stoppedMessage(const BulkCopyOutcome &outcome)
{
    return QStringLiteral("Bulk copy stopped: %1 copied, %2 failed, %3 not started")
        .arg(outcome.successCount)
        .arg(outcome.failedCount)
        .arg(outcome.notStartedCount);
}

// A null pool falls back to Qt's global pool. Every other project becomes a possible target, and
// all categories and install providers start selected, including ones the source may turn out not
// to have.
BulkCopySheetViewModel::BulkCopySheetViewModel(Project sourceProject, const QList<Project> &allProjects,
                                               BulkCopyPlanner planner, MultiProviderProjectScanner scanner,
                                               BulkCopyExecutor executor, BulkCopyConflictDetector conflictDetector,
                                               Scheduler &scheduler, QThreadPool *pool, QObject *parent)
    : QObject(parent), m_sourceProject(std::move(sourceProject)), m_planner(std::move(planner)),
      m_scanner(std::move(scanner)), m_executor(std::move(executor)), m_conflictDetector(std::move(conflictDetector)),
      m_scheduler(scheduler), m_pool(pool ? pool : QThreadPool::globalInstance())
{
    // Only the source's own id is excluded here; computeSelectableProjects also drops entries that
    // share its folder.
    for (const Project &project : allProjects) {
        if (project.id != m_sourceProject.id) {
            m_allTargets.append(project);
        }
    }
    for (const ToolCategory category : kAllToolCategories) {
        m_selectedCategoryIDs.insert(toString(category));
    }
    for (const QString &providerId : ProviderTargetPaths::projectInstallProviderIds()) {
        m_selectedProviderIDs.insert(providerId);
    }
    m_selectableProjects = computeSelectableProjects();
    recomputeTargetGroups();
    // The initial button state is stored directly, without copyButtonChanged.
    m_copyButton = {canCopy(), isCopyButtonEnabled(), copyButtonText(), copyButtonHint()};
    // Started last, so the recomputePreviews that follows the scan's completion sees the finished
    // selections and target tree.
    startSourceScan();
}

BulkCopySheetViewModel::~BulkCopySheetViewModel()
{
    // Raises the stop flag of a running copy, cancels scheduled callbacks that capture this, and
    // tells the preview worker through its shared flag to give up. The watchers are children of
    // this object and are destroyed with it, so their finished handlers do not run afterwards.
    requestStop();
    if (m_debounceTask) {
        m_scheduler.cancel(*m_debounceTask);
    }
    if (m_dismissTask) {
        m_scheduler.cancel(*m_dismissTask);
    }
    if (m_previewCancelled) {
        m_previewCancelled->store(true);
    }
}

// MARK: source

void BulkCopySheetViewModel::startSourceScan()
{
    // The watcher is parented to this object; the scan itself captures copies of the scanner and
    // path, not this.
    auto *watcher = new QFutureWatcher<QList<ProjectComponent>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        // The components are stored and the scanning flag cleared before recomputePreviews, so the
        // counts, previews and copy button reflect the scanned source.
        m_sourceComponents = watcher->result();
        m_isScanning = false;
        Q_EMIT sourceChanged();
        recomputePreviews();
    });
    watcher->setFuture(QtConcurrent::run(
        m_pool, [scanner = m_scanner, path = m_sourceProject.canonicalPath] { return scanner.scanProject(path); }));
}

QString BulkCopySheetViewModel::sourceDisplay() const
{
    const QString &name = m_sourceProject.displayName;
    if (m_isScanning) {
        return name + QStringLiteral(" (Scanning...)");
    }
    // Counts components per category, then lists them in kAllToolCategories order, skipping zeros.
    // Two components of category A and one of B give "Name (A: 2, B: 1)", with A and B being the
    // categories' raw strings.
    QMap<ToolCategory, int> counts;
    for (const ProjectComponent &component : m_sourceComponents) {
        ++counts[component.category];
    }
    if (counts.isEmpty()) {
        return name + QStringLiteral(" (no components)");
    }
    QStringList pieces;
    for (const ToolCategory category : kAllToolCategories) {
        if (const int count = counts.value(category); count > 0) {
            pieces.append(toString(category) + QStringLiteral(": ") + QString::number(count));
        }
    }
    return name + QStringLiteral(" (") + pieces.join(QStringLiteral(", ")) + u')';
}

QSet<QString> BulkCopySheetViewModel::availableProviderIDs() const
{
    // Holds only providers that have components in the held source components; it is empty while
    // there are none.
    QSet<QString> ids;
    for (const ProjectComponent &component : m_sourceComponents) {
        ids.insert(component.providerId);
    }
    return ids;
}

QSet<QString> BulkCopySheetViewModel::availableCategoryIDs() const
{
    QSet<QString> ids;
    for (const ProjectComponent &component : m_sourceComponents) {
        ids.insert(toString(component.category));
    }
    return ids;
}

// MARK: selections

QSet<ToolCategory> BulkCopySheetViewModel::selectedCategories() const
{
    QSet<ToolCategory> categories;
    // Raw ids that don't parse as a category are dropped.
    for (const QString &raw : m_selectedCategoryIDs) {
        if (const auto category = toolCategoryFromString(raw)) {
            categories.insert(*category);
        }
    }
    return categories;
}

QList<Project> BulkCopySheetViewModel::selectedTargetsList() const
{
    // Keeps m_allTargets order, not selection order, and drops selected ids that aren't targets.
    // Previews, report order and jobs all follow this order.
    QList<Project> targets;
    for (const Project &project : m_allTargets) {
        if (m_selectedTargetIDs.contains(project.id)) {
            targets.append(project);
        }
    }
    return targets;
}

bool BulkCopySheetViewModel::isCategorySelected(ToolCategory category) const
{
    return m_selectedCategoryIDs.contains(toString(category));
}

void BulkCopySheetViewModel::toggleCategory(ToolCategory category)
{
    // Selection changes are ignored while a copy runs, so the sheet keeps showing the selection
    // the running jobs were taken from.
    if (m_isExecuting) {
        return;
    }
    // A toggle always emits and recomputes, even for a category the source doesn't have.
    toggleMember(m_selectedCategoryIDs, toString(category));
    Q_EMIT selectionChanged();
    recomputePreviews();
}

void BulkCopySheetViewModel::selectAllCategories()
{
    if (m_isExecuting) {
        return;
    }
    // Selects only the categories found in the source, so categories without components leave the
    // selection. Previews are recomputed even when nothing changed.
    if (assignIfChanged(m_selectedCategoryIDs, availableCategoryIDs())) {
        Q_EMIT selectionChanged();
    }
    recomputePreviews();
}

void BulkCopySheetViewModel::deselectAllCategories()
{
    if (m_isExecuting) {
        return;
    }
    if (assignIfChanged(m_selectedCategoryIDs, {})) {
        Q_EMIT selectionChanged();
    }
    recomputePreviews();
}

void BulkCopySheetViewModel::toggleProvider(const QString &providerId)
{
    if (m_isExecuting) {
        return;
    }
    toggleMember(m_selectedProviderIDs, providerId);
    Q_EMIT selectionChanged();
    recomputePreviews();
}

void BulkCopySheetViewModel::selectAllProviders()
{
    if (m_isExecuting) {
        return;
    }
    // As with categories, only providers present in the source stay selected.
    if (assignIfChanged(m_selectedProviderIDs, availableProviderIDs())) {
        Q_EMIT selectionChanged();
    }
    recomputePreviews();
}

void BulkCopySheetViewModel::deselectAllProviders()
{
    if (m_isExecuting) {
        return;
    }
    if (assignIfChanged(m_selectedProviderIDs, {})) {
        Q_EMIT selectionChanged();
    }
    recomputePreviews();
}

void BulkCopySheetViewModel::toggleTarget(const QUuid &projectId)
{
    if (m_isExecuting) {
        return;
    }
    toggleMember(m_selectedTargetIDs, projectId);
    Q_EMIT selectionChanged();
    recomputePreviews();
}

void BulkCopySheetViewModel::selectAllTargets()
{
    if (m_isExecuting) {
        return;
    }
    // Only targets visible under the current search are selected, parents included even when
    // unavailable. The selection is replaced, so targets hidden by the search become deselected.
    QSet<QUuid> shown;
    for (const SelectableProjectGroup &group : m_filteredTargetGroups) {
        shown.insert(group.id());
        for (const SelectableProject &worktree : group.worktrees) {
            shown.insert(worktree.id());
        }
    }
    if (assignIfChanged(m_selectedTargetIDs, std::move(shown))) {
        Q_EMIT selectionChanged();
    }
    recomputePreviews();
}

// MARK: target tree

QList<SelectableProject> BulkCopySheetViewModel::computeSelectableProjects() const
{
    QList<SelectableProject> projects;
    for (const Project &project : m_allTargets) {
        // A second registry entry for the source's own folder is never a target of its own copy.
        if (project.id == m_sourceProject.id || project.canonicalPath == m_sourceProject.canonicalPath) {
            continue;
        }
        // Copies go into an existing folder only: a file in its place can't receive one either.
        const bool exists = QFileInfo(project.canonicalPath).isDir();
        // The folder check is made when this list is built.
        projects.append(
            {project, exists ? SelectableProject::Status::available()
                             : SelectableProject::Status::missing(QStringLiteral("Project folder not found"))});
    }
    return projects;
}

void BulkCopySheetViewModel::setSearchText(const QString &text)
{
    // The text is stored and the tree rebuilt even when the text is unchanged; only the signal
    // depends on a change.
    const bool changed = text != m_searchText;
    m_searchText = text;
    if (changed) {
        Q_EMIT searchTextChanged();
    }
    recomputeTargetGroups();
}

void BulkCopySheetViewModel::recomputeTargetGroups()
{
    // Matching is case-insensitive on display name or path and ignores surrounding spaces.
    const QString query = m_searchText.trimmed().toLower();
    const auto matches = [&query](const SelectableProject &entry) {
        return entry.project.displayName.toLower().contains(query) ||
               entry.project.canonicalPath.toLower().contains(query);
    };
    QList<SelectableProjectGroup> groups;
    for (const SelectableProject &parent : m_selectableProjects) {
        // Top-level entries (those with no parentId) form the groups. A worktree whose parent is
        // not among the selectable projects never appears.
        if (parent.project.parentId) {
            continue;
        }
        QList<SelectableProject> worktrees;
        for (const SelectableProject &entry : m_selectableProjects) {
            if (entry.project.parentId == parent.id()) {
                worktrees.append(entry);
            }
        }
        // A parent that matches keeps all its worktrees; one that doesn't match stays only for its
        // matching worktrees. For example, query "api" on parent "Shop" with worktrees "shop-api"
        // and "shop-web" gives Shop with shop-api alone.
        if (!query.isEmpty() && !matches(parent)) {
            worktrees.removeIf([&](const SelectableProject &worktree) { return !matches(worktree); });
            if (worktrees.isEmpty()) {
                continue;
            }
        }
        groups.append({parent, std::move(worktrees)});
    }
    m_filteredTargetGroups = std::move(groups);
    Q_EMIT targetGroupsChanged();
}

BulkCopyTargetRow BulkCopySheetViewModel::targetRow(const SelectableProject &project) const
{
    BulkCopyTargetRow row{project,
                          project.project.displayName.toUpper(),
                          isTargetSelected(project.id()),
                          project.status.isSelectable(),
                          std::nullopt,
                          std::nullopt,
                          std::nullopt};
    // An unavailable row shows only its reason, e.g. "< UNAVAILABLE: PROJECT FOLDER NOT FOUND >",
    // and never badges. An available row without a computed preview shows no badges either.
    if (const auto &reason = project.status.reason()) {
        row.unavailableText = QStringLiteral("< UNAVAILABLE: ") + reason->toUpper() + QStringLiteral(" >");
    } else if (const auto found = preview(project.id())) {
        if (found->newItemsCount > 0) {
            row.newItemsText = QStringLiteral("<NEW:%1>").arg(found->newItemsCount);
        }
        if (found->conflictCount > 0) {
            row.conflictsText = QStringLiteral("<ERR:%1>").arg(found->conflictCount);
        }
    }
    return row;
}

// MARK: filter grids

BulkCopyToggle BulkCopySheetViewModel::makeToggle(const QString &key, const QString &title, const QString &spokenName,
                                                  bool selected, int count, int totalCount) const
{
    // A provider or category without components never shows as selected, whatever the selection holds.
    const bool shownSelected = selected && totalCount > 0;
    // For a selected provider with count 3, this gives the label "claude selected", the value "3
    // items" and the hint "Double tap to deselect".
    return BulkCopyToggle{key,
                          title,
                          count,
                          totalCount,
                          shownSelected,
                          totalCount > 0,
                          shownSelected ? spokenName + QStringLiteral(" selected") : spokenName,
                          QString::number(count) + QStringLiteral(" items"),
                          QStringLiteral("Double tap to ") +
                              (shownSelected ? QStringLiteral("deselect") : QStringLiteral("select"))};
}

QList<BulkCopyToggle> BulkCopySheetViewModel::providerToggles() const
{
    QList<BulkCopyToggle> toggles;
    // Makes one toggle per install provider in that list's order, even for providers absent from
    // the source. The title is the capitalised id while the spoken name is the raw id, and missing
    // counts read as 0.
    for (const QString &providerId : ProviderTargetPaths::projectInstallProviderIds()) {
        toggles.append(makeToggle(providerId, capitalizedWords(providerId), providerId, isProviderSelected(providerId),
                                  m_providerDynamicCounts.value(providerId), m_providerTotalCounts.value(providerId)));
    }
    return toggles;
}

QList<BulkCopyToggle> BulkCopySheetViewModel::categoryToggles() const
{
    QList<BulkCopyToggle> toggles;
    // Makes one toggle per category, titled and spoken with its display name.
    for (const ToolCategory category : kAllToolCategories) {
        toggles.append(makeToggle(toString(category), displayName(category), displayName(category),
                                  isCategorySelected(category), m_categoryDynamicCounts.value(category),
                                  m_categoryTotalCounts.value(category)));
    }
    return toggles;
}

bool BulkCopySheetViewModel::allAvailableProvidersSelected() const
{
    // Compares sizes only, against the providers present in the source.
    return selectedProvidersCount() == availableProviderIDs().size();
}

bool BulkCopySheetViewModel::allAvailableCategoriesSelected() const
{
    return selectedCategoriesCount() == availableCategoryIDs().size();
}

QString BulkCopySheetViewModel::providersSelectAllTitle() const
{
    return allAvailableProvidersSelected() ? QStringLiteral("Deselect All") : QStringLiteral("Select All");
}

QString BulkCopySheetViewModel::providersSelectAllAccessibilityLabel() const
{
    return allAvailableProvidersSelected() ? QStringLiteral("Deselect all providers")
                                           : QStringLiteral("Select all providers");
}

QString BulkCopySheetViewModel::categoriesSelectAllTitle() const
{
    return allAvailableCategoriesSelected() ? QStringLiteral("Deselect All") : QStringLiteral("Select All");
}

QString BulkCopySheetViewModel::categoriesSelectAllAccessibilityLabel() const
{
    return allAvailableCategoriesSelected() ? QStringLiteral("Deselect all categories")
                                            : QStringLiteral("Select all categories");
}

void BulkCopySheetViewModel::toggleAllProviders()
{
    // Decides from the same check as the Select All title, so the button does what its title says.
    if (allAvailableProvidersSelected()) {
        deselectAllProviders();
    } else {
        selectAllProviders();
    }
}

void BulkCopySheetViewModel::toggleAllCategories()
{
    if (allAvailableCategoriesSelected()) {
        deselectAllCategories();
    } else {
        selectAllCategories();
    }
}

// MARK: previews

void BulkCopySheetViewModel::recomputePreviews()
{
    ++m_previewGeneration; // whatever is still on its way belongs to an older selection
    // Cancelling the debounce and raising the old cancel flag stops work for a selection that no
    // longer applies. Disconnecting the old watcher keeps its finished handler from running at
    // all.
    if (m_debounceTask) {
        m_scheduler.cancel(*m_debounceTask);
        m_debounceTask.reset();
    }
    if (m_previewCancelled) {
        m_previewCancelled->store(true);
        m_previewCancelled.reset();
    }
    if (m_previewWatcher) {
        m_previewWatcher->disconnect(this);
        m_previewWatcher->deleteLater();
        m_previewWatcher = nullptr;
    }
    // Previews, reports and the copyable total are cleared at once, so copying stays disabled
    // until fresh previews arrive.
    m_previews.clear();
    m_cachedTotalCopyableItems = 0;
    m_conflictReports.clear();
    m_reportOrder.clear();
    Q_EMIT previewsChanged();
    // A changed selection starts a new copy: the last one's outcome is no longer what the sheet is about.
    if (m_isShowingOutcome) {
        m_isShowingOutcome = false;
        Q_EMIT lastOutcomeChanged();
    }

    const QList<Project> targets = selectedTargetsList();

    // The toggle counts follow at once; only the previews wait for the debounce.
    QMap<QString, int> providerTotals, providerDynamic;
    QMap<ToolCategory, int> categoryTotals, categoryDynamic;
    // Each component adds to both totals. A provider's dynamic count needs the component's
    // category selected, and a category's needs its provider selected. For example, with only
    // category A selected, a provider with one A and one B component shows count 1 and total 2.
    for (const ProjectComponent &component : m_sourceComponents) {
        ++providerTotals[component.providerId];
        ++categoryTotals[component.category];
        if (m_selectedCategoryIDs.contains(toString(component.category))) {
            ++providerDynamic[component.providerId];
        }
        if (m_selectedProviderIDs.contains(component.providerId)) {
            ++categoryDynamic[component.category];
        }
    }
    // The call comes before || so no assignment is short-circuited; one countsChanged covers all
    // four maps.
    bool countsMoved = assignIfChanged(m_providerTotalCounts, std::move(providerTotals));
    countsMoved = assignIfChanged(m_categoryTotalCounts, std::move(categoryTotals)) || countsMoved;
    countsMoved = assignIfChanged(m_providerDynamicCounts, std::move(providerDynamic)) || countsMoved;
    countsMoved = assignIfChanged(m_categoryDynamicCounts, std::move(categoryDynamic)) || countsMoved;
    if (countsMoved) {
        Q_EMIT countsChanged();
    }

    // With any selection empty there is nothing to preview. Conflict state and warnings are
    // rebuilt from the cleared reports and previews, and no computation is scheduled.
    if (m_selectedCategoryIDs.isEmpty() || m_selectedProviderIDs.isEmpty() || m_selectedTargetIDs.isEmpty()) {
        updateConflictState();
        updateWarnings();
        refreshCopyButton();
        return;
    }
    // The generation captured here lets the delayed callback tell whether another change came in
    // meanwhile.
    const quint64 generation = m_previewGeneration;
    m_debounceTask = m_scheduler.schedule(kPreviewDebounce, [this, generation, targets] {
        m_debounceTask.reset();
        startPreviewComputation(generation, targets);
    });
    refreshCopyButton();
}

void BulkCopySheetViewModel::startPreviewComputation(quint64 generation, const QList<Project> &targets)
{
    // A stale debounce callback does nothing.
    if (generation != m_previewGeneration) {
        return;
    }
    // The input is built from the current selections and the cache of target components already
    // scanned. The worker receives it along with copies of the planner, detector and scanner.
    BulkCopyPreviewInput input{targets, m_sourceComponents, selectedCategories(), m_selectedProviderIDs,
                               m_targetComponentsCache};
    // A fresh flag per computation; recomputePreviews and the destructor raise it to abandon this
    // run.
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_previewCancelled = cancelled;

    using Result = std::optional<BulkCopyPreviewResult>;
    auto *watcher = new QFutureWatcher<Result>(this);
    m_previewWatcher = watcher;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, targets] {
        watcher->deleteLater();
        // The pointer is cleared only if no newer computation has replaced it.
        if (m_previewWatcher == watcher) {
            m_previewWatcher = nullptr;
        }
        const Result result = watcher->result();
        // A result from an older generation, or an empty one, is dropped.
        if (generation != m_previewGeneration || !result) {
            return;
        }
        // Newly scanned target components are merged into the cache so later previews can reuse
        // them; executeCopy clears the cache after each copy.
        for (auto it = result->scannedComponents.cbegin(); it != result->scannedComponents.cend(); ++it) {
            m_targetComponentsCache.insert(it.key(), it.value());
        }
        m_previews = result->previews;
        m_conflictReports = result->reports;
        m_reportOrder.clear();
        m_cachedTotalCopyableItems = 0;
        // Report order and the copyable total follow the targets captured at scheduling time, and
        // a target missing from the previews adds 0. For example, previews of 2 new plus 1
        // conflict and 0 new plus 3 conflicts give a total of 6.
        for (const Project &target : targets) {
            m_reportOrder.append(target.id);
            m_cachedTotalCopyableItems += m_previews.value(target.id).copyableCount();
        }
        Q_EMIT previewsChanged();
        updateConflictState();
        updateWarnings();
        refreshCopyButton();
    });
    watcher->setFuture(QtConcurrent::run(
        m_pool, [input = std::move(input), planner = m_planner, detector = m_conflictDetector, scanner = m_scanner,
                 cancelled] { return computeBulkCopyPreviews(input, planner, detector, scanner, cancelled.get()); }));
}

std::optional<BulkCopyPreview> BulkCopySheetViewModel::preview(const QUuid &targetId) const
{
    // Absent until the target's preview has been computed for the current selection.
    const auto found = m_previews.constFind(targetId);
    if (found == m_previews.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

bool BulkCopySheetViewModel::isUpdatingPreviews() const
{
    // True from a change until its previews are applied, covering both the debounce wait and the
    // running computation.
    return m_debounceTask.has_value() || m_previewWatcher != nullptr;
}

int BulkCopySheetViewModel::totalConflictCount() const
{
    // Counts every conflict in every report, whatever the user decided.
    int count = 0;
    for (const ConflictReport &report : m_conflictReports) {
        count += int(report.conflicts.size());
    }
    return count;
}

void BulkCopySheetViewModel::updateConflictState()
{
    // Every rebuild starts the decisions afresh: the conflicts may no longer be the ones decided.
    m_hasUnresolvedConflicts = false;
    for (const ConflictReport &report : std::as_const(m_conflictReports)) {
        m_hasUnresolvedConflicts = m_hasUnresolvedConflicts || report.hasConflicts();
    }
    // The list is built in target order, with each conflict as a new record awaiting a decision;
    // earlier decisions are discarded.
    QList<ResolvedCopyConflict> pending;
    for (const QUuid &targetId : std::as_const(m_reportOrder)) {
        for (const CopyConflict &conflict : m_conflictReports.value(targetId).conflicts) {
            pending.append(
                {newRecordId(), targetId, conflict.source, conflict.existingTarget, ConflictAction::pending});
        }
    }
    m_pendingConflicts = std::move(pending);
    Q_EMIT conflictsChanged();
}

void BulkCopySheetViewModel::updateWarnings()
{
    // Warnings for unavailable selected targets come first, then warnings for targets whose
    // finished preview has nothing to copy. A target still waiting for its preview gets no second
    // warning.
    const QList<Project> targets = selectedTargetsList();
    QList<BulkCopyWarning> warnings;
    for (const Project &target : targets) {
        const auto entry = std::ranges::find_if(
            m_selectableProjects, [&](const SelectableProject &candidate) { return candidate.id() == target.id; });
        if (entry != m_selectableProjects.cend() && !entry->status.isSelectable()) {
            warnings.append({newRecordId(), target.displayName + u' ' + *entry->status.reason()});
        }
    }
    for (const Project &target : targets) {
        const auto found = m_previews.constFind(target.id);
        if (found != m_previews.constEnd() && found->copyableCount() == 0) {
            warnings.append(
                {newRecordId(), target.displayName + QStringLiteral(": no copyable items from source categories")});
        }
    }
    // Every warning gets a new id, so the lists compare equal only when both are empty; otherwise
    // warningsChanged is emitted on each call.
    if (assignIfChanged(m_warnings, std::move(warnings))) {
        Q_EMIT warningsChanged();
    }
}

// MARK: conflict decisions

void BulkCopySheetViewModel::resolveConflict(const ResolvedCopyConflict &conflict, ConflictAction action)
{
    for (ResolvedCopyConflict &entry : m_pendingConflicts) {
        // Matched by target and source component, not by record id, so a record from an earlier
        // list still finds its entry. The first match is replaced by a new record carrying the
        // decision, and nothing is emitted without a match.
        if (entry.targetID == conflict.targetID && entry.sourceComponent.id == conflict.sourceComponent.id) {
            entry = {newRecordId(), conflict.targetID, conflict.sourceComponent, conflict.existingComponent, action};
            Q_EMIT conflictsChanged();
            return;
        }
    }
}

void BulkCopySheetViewModel::resolveAllConflicts(ConflictAction action)
{
    // Every conflict gets the same decision and a new record id; the signal fires even when the
    // list is empty.
    for (ResolvedCopyConflict &entry : m_pendingConflicts) {
        entry = {newRecordId(), entry.targetID, entry.sourceComponent, entry.existingComponent, action};
    }
    Q_EMIT conflictsChanged();
}

ConflictResolution BulkCopySheetViewModel::effectiveResolution() const
{
    // A single overwrite decision runs the whole copy in overwrite mode, and executeCopy then
    // limits replacement to the conflicts marked overwrite. Pending conflicts count as skip.
    const bool anyOverwrite = std::ranges::any_of(m_pendingConflicts, [](const ResolvedCopyConflict &entry) {
        return entry.action == ConflictAction::overwrite;
    });
    return anyOverwrite ? ConflictResolution::overwrite : ConflictResolution::skip;
}

bool BulkCopySheetViewModel::areAllConflictsResolved() const
{
    // Also true when there are no conflicts.
    return std::ranges::none_of(
        m_pendingConflicts, [](const ResolvedCopyConflict &entry) { return entry.action == ConflictAction::pending; });
}

QString BulkCopySheetViewModel::resolveConflictsTitle() const
{
    // Counts from the reports, while conflictsFoundText counts the pending records built from
    // those same reports.
    return QStringLiteral("Resolve Conflicts (%1)").arg(totalConflictCount());
}

QString BulkCopySheetViewModel::conflictsFoundText() const
{
    return QString::number(m_pendingConflicts.size()) + QStringLiteral(" conflict(s) found");
}

QString BulkCopySheetViewModel::targetsAffectedText() const
{
    // Counts distinct targets among the conflicts: three conflicts across two targets give "2
    // target(s) affected".
    QSet<QUuid> targets;
    for (const ResolvedCopyConflict &entry : m_pendingConflicts) {
        targets.insert(entry.targetID);
    }
    return QString::number(targets.size()) + QStringLiteral(" target(s) affected");
}

// MARK: copy

bool BulkCopySheetViewModel::canCopy() const
{
    return !disabledCopyReason();
}

std::optional<QString> BulkCopySheetViewModel::disabledCopyReason() const
{
    // The checks run in this order, and the first reason that holds is the one shown as the
    // button's hint.
    if (m_isScanning) {
        return QStringLiteral("Scanning components...");
    }
    if (m_isExecuting) {
        return QStringLiteral("Copy in progress");
    }
    if (m_selectedTargetIDs.isEmpty()) {
        return QStringLiteral("No targets selected");
    }
    // Zero while previews are pending or after any reset, so copying waits for fresh previews.
    if (m_cachedTotalCopyableItems <= 0) {
        return QStringLiteral("No copyable items in selected targets");
    }
    return std::nullopt;
}

QString BulkCopySheetViewModel::copyButtonText() const
{
    if (m_isExecuting) {
        return BulkCopyResultFormatter::progressLabel(m_currentProgress, m_totalProgress);
    }
    if (m_isShowingOutcome) {
        return QStringLiteral("Done");
    }
    const int n = m_cachedTotalCopyableItems;
    if (n <= 0) {
        return QStringLiteral("Copy");
    }
    // Gives "Copy 1 Item" or "Copy 3 Items".
    return QStringLiteral("Copy %1 Item").arg(n) + (n == 1 ? QString() : QStringLiteral("s"));
}

QString BulkCopySheetViewModel::copyButtonHint() const
{
    if (m_isShowingOutcome) {
        return QStringLiteral("Closes the bulk copy sheet");
    }
    // The disabled reason doubles as the hint.
    return disabledCopyReason().value_or(QStringLiteral("Starts copying selected components to selected projects"));
}

bool BulkCopySheetViewModel::isCopyButtonEnabled() const
{
    // While an outcome shows, the button is enabled to close the sheet, whatever canCopy says.
    return m_isShowingOutcome || canCopy();
}

void BulkCopySheetViewModel::pressCopyButton()
{
    // With an outcome shown, the button closes the sheet. Otherwise it starts the copy in the mode
    // the conflict decisions imply, without requiring every conflict to be decided.
    if (m_isShowingOutcome) {
        Q_EMIT dismissRequested();
        return;
    }
    executeCopy(effectiveResolution());
}

QString BulkCopySheetViewModel::outcomeSummaryText() const
{
    // Empty until a copy has finished.
    if (!m_lastOutcome) {
        return {};
    }
    return summaryText(m_lastOutcome->successCount, m_lastOutcome->failedCount, m_lastOutcome->totalCount);
}

void BulkCopySheetViewModel::refreshCopyButton()
{
    // The state is recomputed from scratch and signalled only when it differs from the stored one.
    CopyButtonState state{canCopy(), isCopyButtonEnabled(), copyButtonText(), copyButtonHint()};
    if (assignIfChanged(m_copyButton, std::move(state))) {
        Q_EMIT copyButtonChanged();
    }
}

void BulkCopySheetViewModel::executeCopy(ConflictResolution resolution)
{
    // Runs only when canCopy allows it, which also stops a second copy from starting while one
    // runs.
    if (!canCopy()) {
        return;
    }
    // Each target's items and the conflicts the user chose to replace, taken when the copy starts.
    QList<BulkCopyJob> jobs;
    for (const Project &target : selectedTargetsList()) {
        const auto report = m_conflictReports.constFind(target.id);
        // Targets without a report, whose preview never finished, are left out of the copy.
        if (report == m_conflictReports.constEnd()) {
            continue;
        }
        // Only what the user saw as a conflict and chose to replace is replaced.
        QSet<QUuid> overwrite;
        // In skip mode the set stays empty, so no existing component is replaced.
        if (resolution == ConflictResolution::overwrite) {
            for (const ResolvedCopyConflict &entry : std::as_const(m_pendingConflicts)) {
                if (entry.targetID == target.id && entry.action == ConflictAction::overwrite) {
                    overwrite.insert(entry.sourceComponent.id);
                }
            }
        }
        jobs.append({target, *report, std::move(overwrite)});
    }

    m_isExecuting = true;
    m_currentProgress = 0;
    // The progress total is the previewed copyable count, and reported progress is clamped to it.
    m_totalProgress = m_cachedTotalCopyableItems;
    Q_EMIT executionChanged();
    Q_EMIT progressChanged();
    refreshCopyButton();

    // Shared with the worker: requestStop raises it and the executor reads it. The outcome is
    // filled by the worker and read only in the finished handler, after the task has ended.
    auto stop = std::make_shared<std::atomic_bool>(false);
    m_stopRequested = stop;
    auto outcome = std::make_shared<BulkCopyOutcome>();
    auto *watcher = new QFutureWatcher<int>(this);
    connect(watcher, &QFutureWatcherBase::resultsReadyAt, this, [this, watcher](int, int end) {
        // Several results can arrive in one batch; only the last one, the latest running total,
        // matters.
        const int progress = std::min(watcher->resultAt(end - 1), m_totalProgress);
        if (progress != m_currentProgress) {
            m_currentProgress = progress;
            Q_EMIT progressChanged();
            refreshCopyButton();
        }
    });
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, outcome] {
        watcher->deleteLater();
        m_lastOutcome = *outcome;
        // Items planned but never reached: the planned total minus those dealt with, floored at 0.
        // For example, 10 planned and stopped after 6 dealt with gives 4.
        m_lastOutcome->notStartedCount = std::max(0, m_totalProgress - outcome->totalCount);
        // The outcome stays on screen only for a completed copy with failures; a stopped copy
        // leaves the button in its normal state.
        m_isShowingOutcome = !outcome->stopped && outcome->failedCount > 0;
        m_isExecuting = false;
        // The targets changed on disk: the next previews scan them again.
        m_targetComponentsCache.clear();
        Q_EMIT lastOutcomeChanged();
        Q_EMIT executionChanged();
        refreshCopyButton();
        Q_EMIT copyFinished();
        // A completed copy without failures closes the sheet after the short delay.
        if (!outcome->stopped && outcome->failedCount == 0) {
            m_dismissTask = m_scheduler.schedule(kDismissDelay, [this] {
                m_dismissTask.reset();
                Q_EMIT dismissRequested();
            });
        }
    });
    watcher->setFuture(QtConcurrent::run(
        m_pool, [executor = m_executor, jobs = std::move(jobs), stop, outcome](QPromise<int> &promise) {
            // The items dealt with in the whole copy: a target's items may come between another's where one leads
            // into the other.
            QList<int> done(jobs.size(), 0);
            // The executor reports progress per job; summing each job's change gives the whole
            // copy's running total. For example, job 0 at 2, then job 1 at 1, then job 0 at 3
            // gives 2, 3, 4.
            int doneInAll = 0;
            const QList<BulkCopyResult> results = executor.execute(
                jobs,
                [&](int job, int current, int) {
                    doneInAll += current - done[job];
                    done[job] = current;
                    promise.addResult(doneInAll);
                },
                stop.get());
            // The per-target results are summed, and stopped holds if any target stopped.
            for (const BulkCopyResult &result : results) {
                outcome->totalCount += result.totalCount;
                outcome->successCount += result.successCount;
                outcome->skippedCount += result.skippedCount;
                outcome->failedCount += result.failedCount;
                outcome->failures.append(result.failures);
                outcome->stopped = outcome->stopped || result.stopped;
            }
        }));
}

void BulkCopySheetViewModel::requestStop()
{
    // Does nothing before any copy has started.
    if (m_stopRequested) {
        m_stopRequested->store(true);
    }
}

} // namespace mivolk

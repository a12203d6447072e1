#pragma once

#include "bulkcopy/bulk_copy_conflict_detector.h"
#include "bulkcopy/bulk_copy_executor.h"
#include "bulkcopy/bulk_copy_planner.h"
#include "bulkcopy/bulk_copy_sheet_models.h"
#include "projects/project_component_scanner.h"

#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QUuid>

#include <atomic>
#include <memory>
#include <optional>

class QThreadPool;

namespace mivolk {

class Scheduler;

// The progress text of the Copy button.
struct BulkCopyResultFormatter {
    // "Copying 3/10…" (with the single character U+2026)
    static QString progressLabel(int current, int total);
    // "Bulk copy stopped: 2 copied, 1 failed, 3 not started"
    static QString stoppedMessage(const BulkCopyOutcome &outcome);
};

// The state behind the "Copy All Components" sheet for one source project: the source's components, the category,
// provider and target selections, the target tree with its search filter, per-target previews with their conflicts
// and warnings, the conflict decisions, the copy with its progress, and the outcome of the last copy.
//
// Lives on the GUI thread and is used only there. The source scan, the preview computation (with the target scans)
// and the copy run on the pool; their results come back to the GUI thread and are dropped when a newer change
// overtook them or the model is gone. Previews follow a selection change after a 200 ms debounce on the given
// scheduler. While a copy runs the selections cannot change. Destroying the model asks a running copy to stop after
// its current item; it does not wait for it.
//
// A copy never ends blind: when every item was copied or skipped the model asks for the sheet to close 0.3 s later
// (dismissRequested); when any item failed it shows the outcome (its summary line and one row per failure) and the
// Copy button becomes "Done", which asks for the close, until the next change of a selection.
class BulkCopySheetViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString sourceDisplay READ sourceDisplay NOTIFY sourceChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY sourceChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool isExecuting READ isExecuting NOTIFY executionChanged)
    Q_PROPERTY(int currentProgress READ currentProgress NOTIFY progressChanged)
    Q_PROPERTY(int totalProgress READ totalProgress NOTIFY progressChanged)
    Q_PROPERTY(int totalCopyableItems READ totalCopyableItems NOTIFY previewsChanged)
    Q_PROPERTY(int totalConflictCount READ totalConflictCount NOTIFY previewsChanged)
    Q_PROPERTY(bool hasUnresolvedConflicts READ hasUnresolvedConflicts NOTIFY conflictsChanged)
    Q_PROPERTY(bool canCopy READ canCopy NOTIFY copyButtonChanged)
    Q_PROPERTY(bool isCopyButtonEnabled READ isCopyButtonEnabled NOTIFY copyButtonChanged)
    Q_PROPERTY(bool isShowingOutcome READ isShowingOutcome NOTIFY lastOutcomeChanged)
    Q_PROPERTY(QString copyButtonText READ copyButtonText NOTIFY copyButtonChanged)
    Q_PROPERTY(QString copyButtonHint READ copyButtonHint NOTIFY copyButtonChanged)

public:
    // pool: where scans, previews and copies run (the global pool when none is given). The scheduler runs the
    // debounce and must outlive the model.
    BulkCopySheetViewModel(Project sourceProject, const QList<Project> &allProjects, BulkCopyPlanner planner,
                           MultiProviderProjectScanner scanner, BulkCopyExecutor executor,
                           BulkCopyConflictDetector conflictDetector, Scheduler &scheduler, QThreadPool *pool = nullptr,
                           QObject *parent = nullptr);
    ~BulkCopySheetViewModel() override;

    const QUuid &id() const { return m_id; }
    const Project &sourceProject() const { return m_sourceProject; }

    // MARK: source
    const QList<ProjectComponent> &sourceComponents() const { return m_sourceComponents; }
    bool isScanning() const { return m_isScanning; }
    // "Web App (skill: 3, rule: 1)", "Web App (Scanning...)", "Web App (no components)"
    QString sourceDisplay() const;
    QSet<QString> availableProviderIDs() const;
    QSet<QString> availableCategoryIDs() const;

    // MARK: selections
    QSet<ToolCategory> selectedCategories() const;
    const QSet<QString> &selectedProviders() const { return m_selectedProviderIDs; }
    QList<Project> selectedTargetsList() const; // in registry order
    int selectedProvidersCount() const { return int(m_selectedProviderIDs.size()); }
    int selectedCategoriesCount() const { return int(m_selectedCategoryIDs.size()); }
    bool isProviderSelected(const QString &providerId) const { return m_selectedProviderIDs.contains(providerId); }
    bool isCategorySelected(ToolCategory category) const;
    bool isTargetSelected(const QUuid &projectId) const { return m_selectedTargetIDs.contains(projectId); }

    // Each of these changes the selection and recomputes the previews. All of them refuse while a copy runs: the copy
    // took its targets and decisions when it started, so the selection shown stays the one being copied.
    void toggleCategory(ToolCategory category);
    void selectAllCategories(); // the categories the source holds
    void deselectAllCategories();
    void toggleProvider(const QString &providerId);
    void selectAllProviders(); // the providers the source holds
    void deselectAllProviders();
    void toggleTarget(const QUuid &projectId); // availability is not consulted
    void selectAllTargets();                   // exactly the projects the filtered tree shows, unavailable ones too

    // MARK: target tree
    const QString &searchText() const { return m_searchText; }
    // Every assignment rebuilds the tree, also of the same text.
    void setSearchText(const QString &text);
    const QList<SelectableProject> &selectableProjects() const { return m_selectableProjects; }
    const QList<SelectableProjectGroup> &filteredTargetGroups() const { return m_filteredTargetGroups; }
    BulkCopyTargetRow targetRow(const SelectableProject &project) const;

    // MARK: filter grids
    // Per provider id / category: all source components, and those whose category / provider is selected. Only
    // counts of 1 or more are kept.
    const QMap<QString, int> &providerTotalCounts() const { return m_providerTotalCounts; }
    const QMap<QString, int> &providerDynamicCounts() const { return m_providerDynamicCounts; }
    const QMap<ToolCategory, int> &categoryTotalCounts() const { return m_categoryTotalCounts; }
    const QMap<ToolCategory, int> &categoryDynamicCounts() const { return m_categoryDynamicCounts; }
    // The five project-install providers and the five categories, in their fixed order.
    QList<BulkCopyToggle> providerToggles() const;
    QList<BulkCopyToggle> categoryToggles() const;
    // "Deselect All" when every provider the source holds is selected, else "Select All"; the same test decides
    // what toggleAllProviders() does. Likewise for categories.
    bool allAvailableProvidersSelected() const;
    bool allAvailableCategoriesSelected() const;
    QString providersSelectAllTitle() const;
    QString providersSelectAllAccessibilityLabel() const;
    QString categoriesSelectAllTitle() const;
    QString categoriesSelectAllAccessibilityLabel() const;
    void toggleAllProviders();
    void toggleAllCategories();

    // MARK: previews and conflicts
    // Empty from a selection change until the next computation is applied.
    std::optional<BulkCopyPreview> preview(const QUuid &targetId) const;
    const QHash<QUuid, ConflictReport> &conflictReports() const { return m_conflictReports; }
    // A debounce is waiting or a computation is running.
    bool isUpdatingPreviews() const;
    int totalCopyableItems() const { return m_cachedTotalCopyableItems; }
    int totalConflictCount() const;
    // Whether the last applied previews hold conflicts; deciding them does not change it.
    bool hasUnresolvedConflicts() const { return m_hasUnresolvedConflicts; }
    // Grouped by target in target order, each target's in report order.
    const QList<ResolvedCopyConflict> &pendingConflicts() const { return m_pendingConflicts; }
    const QList<BulkCopyWarning> &warnings() const { return m_warnings; }

    // Finds the entry by target and source component (not by its own id) and replaces it with the decision.
    void resolveConflict(const ResolvedCopyConflict &conflict, ConflictAction action);
    void resolveAllConflicts(ConflictAction action);
    // overwrite when at least one conflict is marked overwrite.
    ConflictResolution effectiveResolution() const;
    bool areAllConflictsResolved() const;
    QString resolveConflictsTitle() const; // "Resolve Conflicts (5)"
    QString conflictsFoundText() const;    // "3 conflict(s) found"
    QString targetsAffectedText() const;   // "2 target(s) affected"

    // MARK: copy
    bool canCopy() const;
    // "Scanning components...", "Copy in progress", "No targets selected", "No copyable items in selected targets"
    std::optional<QString> disabledCopyReason() const;
    QString copyButtonText() const;   // "Copy 12 Items", the progress label while copying, "Done" after failures
    QString copyButtonHint() const;   // the disabled reason, else what the button does
    bool isCopyButtonEnabled() const; // canCopy(), or "Done" after failures
    // The Copy button: copies with effectiveResolution(), or, once it reads "Done", asks for the sheet to close.
    void pressCopyButton();
    bool isExecuting() const { return m_isExecuting; }
    int currentProgress() const { return m_currentProgress; }
    int totalProgress() const { return m_totalProgress; }
    // Copies into every selected target, one after another, on the pool; returns at once and ends with
    // copyFinished(). Does nothing while canCopy() is false. Only conflicts the user marked overwrite are replaced,
    // and only under the overwrite resolution; every other conflict is left as it is.
    void executeCopy(ConflictResolution resolution);
    // The running copy ends after its current item (the sheet's close asks for it).
    void requestStop();
    // Counts and failures of the last finished copy.
    const std::optional<BulkCopyOutcome> &lastOutcome() const { return m_lastOutcome; }
    // The last copy failed for some items and no selection changed since: the sheet shows outcomeSummaryText() and
    // the outcome's failures.
    bool isShowingOutcome() const { return m_isShowingOutcome; }
    QString outcomeSummaryText() const; // "2 succeeded, 1 failed of 4"

Q_SIGNALS:
    void sourceChanged();    // source components, isScanning, sourceDisplay
    void selectionChanged(); // categories, providers or targets
    void countsChanged();    // the four count maps
    void searchTextChanged();
    void targetGroupsChanged();
    void previewsChanged(); // previews, conflict reports, totals
    void conflictsChanged();
    void warningsChanged();
    void executionChanged();
    void progressChanged();
    void copyButtonChanged();  // canCopy, its reason, the button's text or hint
    void lastOutcomeChanged(); // lastOutcome, isShowingOutcome
    void copyFinished();
    void dismissRequested(); // the copy is over and nothing is left to show: the presenter closes the sheet

private:
    struct CopyButtonState {
        bool canCopy = false;
        bool enabled = false;
        QString text;
        QString hint;
        bool operator==(const CopyButtonState &) const = default;
    };

    QList<SelectableProject> computeSelectableProjects() const;
    void recomputeTargetGroups();
    void startSourceScan();
    void recomputePreviews();
    void startPreviewComputation(quint64 generation, const QList<Project> &targets);
    void updateConflictState();
    void updateWarnings();
    void refreshCopyButton();
    BulkCopyToggle makeToggle(const QString &key, const QString &title, const QString &spokenName, bool selected,
                              int count, int totalCount) const;

    const QUuid m_id = QUuid::createUuid();
    const Project m_sourceProject;
    QList<Project> m_allTargets;
    BulkCopyPlanner m_planner;
    MultiProviderProjectScanner m_scanner;
    BulkCopyExecutor m_executor;
    BulkCopyConflictDetector m_conflictDetector;
    Scheduler &m_scheduler;
    QThreadPool *m_pool;

    QList<ProjectComponent> m_sourceComponents;
    bool m_isScanning = true;
    QSet<QString> m_selectedCategoryIDs;
    QSet<QString> m_selectedProviderIDs;
    QSet<QUuid> m_selectedTargetIDs;
    QList<SelectableProject> m_selectableProjects;
    QString m_searchText;
    QList<SelectableProjectGroup> m_filteredTargetGroups;

    QMap<QString, int> m_providerTotalCounts;
    QMap<QString, int> m_providerDynamicCounts;
    QMap<ToolCategory, int> m_categoryTotalCounts;
    QMap<ToolCategory, int> m_categoryDynamicCounts;

    QHash<QUuid, BulkCopyPreview> m_previews;
    QHash<QUuid, ConflictReport> m_conflictReports;
    QList<QUuid> m_reportOrder; // the targets of the applied computation, in target order
    int m_cachedTotalCopyableItems = 0;
    QHash<QUuid, QList<ProjectComponent>> m_targetComponentsCache;
    bool m_hasUnresolvedConflicts = false;
    QList<ResolvedCopyConflict> m_pendingConflicts;
    QList<BulkCopyWarning> m_warnings;

    // The latest preview request: results of any older one are dropped.
    quint64 m_previewGeneration = 0;
    std::optional<quint64> m_debounceTask;
    std::shared_ptr<std::atomic_bool> m_previewCancelled;
    QObject *m_previewWatcher = nullptr;

    bool m_isExecuting = false;
    int m_currentProgress = 0;
    int m_totalProgress = 0;
    std::shared_ptr<std::atomic_bool> m_stopRequested;
    std::optional<BulkCopyOutcome> m_lastOutcome;
    bool m_isShowingOutcome = false;
    std::optional<quint64> m_dismissTask;
    CopyButtonState m_copyButton;
};

} // namespace mivolk

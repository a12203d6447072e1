#pragma once

#include "install/install_picker_models.h"
#include "install/library_item_install_service.h"
#include "launcher/launcher_library_operations.h"
#include "projects/component_operation_service.h"
#include "projects/library_management_model.h"
#include "providers/install_command_result_provider.h"
#include "search/result_event_publisher.h"
#include "search/result_provider.h"
#include "search/search_result.h"
#include "search/tools_result_provider.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QThreadPool;

namespace mivolk {

class ActionExecutor;
class InstallFlowCoordinator;
class LibraryMoveToProjectAction;
class ProjectInstallStatusRepository;
class ProjectRegistryStore;
class ToastManager;
class NotificationCenter;
class Scheduler;
class ToolsManager;
class UsageTracker;

// The names and keys the launcher window and its view exchange on the notification centre.
namespace LauncherNotification {
inline const QString launcherWindowDidBecomeKey = QStringLiteral("launcherWindowDidBecomeKey");
inline const QString shouldFocusSearchField = QStringLiteral("shouldFocusSearchField");
inline const QString searchResultsDidChange = QStringLiteral("searchResultsDidChange");
inline const QString toolScanDidComplete = QStringLiteral("toolScanDidComplete");
inline const QString shouldPresentInstallPicker = QStringLiteral("shouldPresentInstallPicker");
inline const QString setPreventAutoClose = QStringLiteral("setPreventAutoClose");
inline const QString resultCountKey = QStringLiteral("resultCount");
inline const QString installDataKey = QStringLiteral("installData");
inline const QString preventKey = QStringLiteral("prevent");
} // namespace LauncherNotification

// The summary of one copy into several projects; every summary is a new item.
struct CopyConfirmationData {
    QUuid id = QUuid::createUuid();
    QList<ComponentOperationResult> results;
};

// Keys the launcher reacts to; every other key arrives as `other` with its character.
enum class LauncherKey { escape, returnKey, upArrow, downArrow, tab, other };

struct LauncherKeyPress {
    LauncherKey key = LauncherKey::other;
    QString character; // for `other`: the one character the key types
    bool command = false;
    bool shift = false;
    bool option = false;
    bool control = false;
    bool isRepeat = false;

    bool operator==(const LauncherKeyPress &) const = default;
};

// Keeps only the results a provider word and a category word of the query ask for (both optional), in order.
QList<SearchResult> applyQueryFilters(QList<SearchResult> results, const std::optional<QString> &providerId,
                                      const std::optional<ToolCategory> &category);

// Whether an action's shortcut text ("Ctrl+T", or the glyph form "⌘T") is the pressed key with exactly the modifiers
// it names.
bool shortcutTextMatches(const QString &shortcutText, const LauncherKeyPress &press);

// The success text of a finished install: "2 installed, 1 skipped", or "Install completed" when nothing counted.
QString formatInstallSummaryForToast(const LibraryInstallSummary &summary);

// The launcher's logic without its widgets: the query and selection, the debounced search and the catalog, the shown
// results and their in-place updates, keyboard handling, running a result and the open picker. Lives on the GUI
// thread; searches run on the thread pool and come back here before they touch any state.
class LauncherViewModel : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDebounce{150};

    // Builds the providers of one search; called on the GUI thread once per search.
    using ProviderFactory = std::function<QList<std::shared_ptr<ResultProvider>>(
        std::function<void()> clearSearch, std::function<void()> onClose,
        std::shared_ptr<ResultEventPublisher> eventPublisher)>;

    struct Dependencies {
        const ToolsManager *toolsManager = nullptr;
        Scheduler *scheduler = nullptr;
        NotificationCenter *notifications = nullptr;
        ActionExecutor *actionExecutor = nullptr;
        UsageTracker *usageTracker = nullptr; // none: no usage is recorded
        ProviderFactory providerFactory;
        std::function<QSet<QString>()> runningApps; // none: an empty set
        PasteActionFactory pasteActionFactory;      // the catalog rows' paste action
        std::function<bool()> autoPasteEnabled;     // read per catalog load
        // The step run after hiding to paste; its argument is the toast that says the paste went out.
        std::function<std::function<void()>(const std::optional<QString> &pastedMessage)> makePasteStep;
        std::function<std::pair<int, int>()> projectPickerShortcut; // virtual key code, Carbon modifiers
        InstallActionFactory installAction;                         // the install preview row's action
        std::function<void()> syncWorktrees;                        // started when the window becomes key
        QThreadPool *pool = nullptr;                                // none: the global pool
        const LauncherLibraryOperations *libraryOperations = nullptr;
        ToastManager *toasts = nullptr;
        std::function<void()> refreshAfterLibraryOperation;      // install status and a background tool scan
        const ProjectRegistryStore *projectRegistry = nullptr;   // none: no registered projects
        ProjectInstallStatusRepository *installStatus = nullptr; // none: no project holds anything
        // Read at every use: start-up makes the coordinator after the launcher, and may replace it.
        std::function<InstallFlowCoordinator *()> installCoordinator; // none, or answering none: not set up
        std::function<bool()> isScanning; // whether a background scan of the components runs; none: none runs
    };

    // onClose hides the launcher and runs the step (when any) once the previous application is in front again.
    using OnClose = std::function<void(std::function<void()> afterHide)>;
    using OnInstallReady =
        std::function<void(const InstallPickerSummary &, const QList<InstallTargetOption> &, const InstallCommand &)>;

    LauncherViewModel(Dependencies dependencies, OnClose onClose, OnInstallReady onInstallReady,
                      QObject *parent = nullptr);
    ~LauncherViewModel() override;

    // --- state
    const QString &searchText() const { return m_searchText; }
    int selectedIndex() const { return m_selectedIndex; }
    int selectedActionIndex() const { return m_selectedActionIndex; }
    bool isSearchFocused() const { return m_searchFocused; }
    const QList<SearchResult> &cachedResults() const { return m_cachedResults; }
    const QList<CatalogSection> &catalogSections() const { return m_catalogSections; }
    const std::shared_ptr<ResultEventPublisher> &eventPublisher() const { return m_eventPublisher; }

    // --- derived
    bool isShowingCatalog() const { return m_searchText.isEmpty(); }
    QList<SearchResult> flattenedCatalogResults() const;
    QList<SearchResult> results() const;
    bool hasResults() const;
    bool hasEmptyResults() const;
    // A typed text whose search has not answered yet: what the results say about it is not known.
    bool isAwaitingResults() const { return m_awaitingResults; }
    bool hasActiveModal() const;

    // --- the modal layer: the pickers are drawn elsewhere and answer through the calls below
    // The picker kinds, in their order of precedence: with two open, the earlier one shows and the other waits.
    enum class Picker {
        none,
        projectCopy,
        copyConfirmation,
        installedProjects,
        moveTarget,
        copyTarget,
        source,
        sourceTarget,
        install
    };
    // One state per kind, declared in the order of Picker (past none).
    struct ProjectCopyPicker {
        GlobalLibraryItem item;
    };
    struct CopyConfirmationPicker {
        CopyConfirmationData data;
    };
    struct InstalledProjectsPicker {
        GlobalLibraryItem item;
    };
    struct MoveTargetPicker {
        LibraryManagementItem item;
    };
    struct CopyTargetPicker {
        LibraryManagementItem item;
    };
    struct SourcePicker {
        LibraryManagementItem item;
    };
    struct SourceTargetPicker {
        LibraryManagementSource source;
        LibrarySourceAction action = LibrarySourceAction::moveToProject;
    };
    struct InstallPicker {
        InstallReadyData data;
    };
    using PickerState =
        std::variant<ProjectCopyPicker, CopyConfirmationPicker, InstalledProjectsPicker, MoveTargetPicker,
                     CopyTargetPicker, SourcePicker, SourceTargetPicker, InstallPicker>;
    static Picker kindOf(const PickerState &state) { return Picker(state.index() + 1); }

    // Opens a picker: it shows unless one of higher precedence is open, and takes the place of an open one of its
    // own kind.
    void openPicker(PickerState state);
    // Closes the picker of that kind, shown or waiting; the next one in precedence shows.
    void closePicker(Picker kind);
    // The picker shown; none while the layer is closed.
    Picker activePicker() const;
    const PickerState *activePickerState() const;
    // Grows with every opening: the shown picker's number tells a fresh opening from the same one redrawn.
    quint64 activePickerSerial() const;
    // The open state of that kind (shown or waiting), else nullptr.
    template <class State>
    const State *openPickerState() const
    {
        for (const OpenPicker &open : m_pickers) {
            if (const State *state = std::get_if<State>(&open.state)) {
                return state;
            }
        }
        return nullptr;
    }

    // The pickers' answers, one per picker: each runs its operation, then closes its picker; a call for a picker
    // that is not open does nothing.
    //
    // The shown picker's Cancel (or the summary's Done): clears only its own state.
    void cancelActivePicker();
    // The project copy picker: copies the record into the chosen projects (the summary may open in its place).
    void confirmProjectCopy(const QSet<QUuid> &projectIds, bool overwrite);
    // The copy summary's Done.
    void finishCopyConfirmation();
    // The installed-projects popup: removes the record's copy from that project.
    void confirmRemoveFromProject(const Project &project);
    // The move-target picker's Move: moves the entry into the chosen projects, reports, then closes the picker.
    void confirmLibraryMove(const QList<Project> &targets);
    // The copy-target picker's Copy.
    void confirmLibraryCopy(const QList<Project> &targets);
    // The source picker's choice: the target picker for that source replaces it without closing the layer.
    void selectLibrarySource(const LibraryManagementSource &source, LibrarySourceAction action);
    // The source-target picker's choice of projects.
    void confirmSourceTargets(const QList<Project> &targets);
    // The install picker's answer, with the command of the shown install.
    void confirmInstallPicker(const InstallPickerResult &result);
    // The install picker asks for its targets again.
    void reResolveInstallTargets();

    // Which library picker fits an entry: the move picker for one in the global intake only, the copy picker for one
    // in projects only, the source picker for one in both. The title plays no part in the choice.
    struct LibraryPickerRoute {
        enum class Kind { moveItem, copyFromProjectItem, combinedItem, copyGlobalItem };
        Kind kind = Kind::moveItem;
        LibraryManagementItem item;   // every kind but copyGlobalItem
        GlobalLibraryItem globalItem; // copyGlobalItem
    };
    static std::optional<LibraryPickerRoute> libraryPickerRoute(const LibraryManagementItem &item,
                                                                const QString &resultTitle);

    // --- input
    // The search field's text changed (typing, paste, clear).
    void setSearchText(const QString &text);
    void setSelectedIndex(int index);
    void setSearchFocused(bool focused) { m_searchFocused = focused; }
    // Handled (true) or passed on (false).
    bool handleKey(const LauncherKeyPress &press);

    // --- operations
    void clearSearch();
    void loadCatalog();
    void performBackgroundSearch(const QString &query);
    void executeSelectedResult();
    // Opens the library picker that fits the selected row: for a "lib" row the project copy picker, for a component
    // row the picker its library entry calls for; false when none fits.
    bool openProjectPickerForSelectedResult();
    // Tab asks this first; no launcher row opens the installed-projects popup, so it always answers false.
    bool openInstalledProjectsPopupForSelectedResult();
    // Return on a library row: its move picker opens instead of the row's action running.
    void handleLibraryMoveAction(const LibraryMoveToProjectAction &action);

    // --- library and install operations (the pickers' answers above call these)
    void handleLibraryCopy(const GlobalLibraryItem &item, const QSet<QUuid> &targetProjectIds, bool overwrite);
    void removeLibraryItem(const GlobalLibraryItem &item, const Project &project);
    void performLibraryMoveToProjects(const LibraryManagementItem &item, const QList<Project> &targets);
    void performLibraryCopyToProjects(const LibraryManagementItem &item, const QList<Project> &targets);
    void performLibraryMoveOrCopyWithSourceToProjects(const LibraryManagementSource &source, LibrarySourceAction action,
                                                      const QList<Project> &targets);
    void handleLibrarySourceSelection(const LibraryManagementItem &item, const LibraryManagementSource &source,
                                      LibrarySourceAction action);
    void refreshAfterLibraryOperation();
    // Hands the picker's answer to the install flow (never asking to replace), and once the install has ended and
    // half a second more has passed, tells its outcome in one toast.
    void handleInstallPickerConfirm(const InstallPickerResult &result, const InstallCommand &command);

    // --- lifecycle
    void viewDidAppear();
    void viewDidDisappear();

    // --- the rescan of the components each opening starts
    // Until it has answered, the rows shown are not yet the answer for the text typed: the keys that act on them wait
    // for the rows over what it found. Called as the opening is asked for, before the rescan is started.
    void awaitOpeningRescan();
    // The opening's rescan was asked for: answers is true when a scan started or was already running (its end,
    // "toolScanDidComplete", is the rescan's answer), false when none can run (the rows shown are the answer then).
    void openingRescanAsked(bool answers);

Q_SIGNALS:
    // Any state above changed; the window redraws from the getters.
    void changed();
    // The catalog or the cached results were replaced by a finished load or search.
    void resultsPublished();

private:
    void cancelCurrentTask();
    void setCachedResults(QList<SearchResult> results);
    void handleNotification(const QString &name, const QVariantMap &userInfo);
    void handleResultUpdate(const ResultUpdateEvent &event);
    void updateResultState(const QString &commandId,
                           const std::function<SearchResult(const SearchResult &)> &transform);
    void executeSingleResult(const SearchResult &result);
    void recordUsage(const SearchResult &result);
    std::optional<SearchResult> selectedResult() const;
    // The number of rows shown: the catalog's for the empty text, else the cached results'.
    qsizetype rowCount() const;
    // Whenever the rows change: the selection rests on a row, the last one when it was past the end.
    void keepSelectionOnARow();
    // Runs the selected row, as Return and a click do.
    void runSelectedResult();
    // What a key does to the rows shown (Return, the arrows, Tab and the other keys); Escape is not one of them.
    bool actOnKey(const LauncherKeyPress &press);
    bool handleGeneralKey(const LauncherKeyPress &press);
    // The selected row's action whose shortcut the key is, if any.
    std::optional<qsizetype> shortcutActionIndex(const LauncherKeyPress &press) const;
    // Whether the rows shown are not yet the answer: the text's search has not answered, or the opening's rescan has
    // not. Keys that act on the rows wait then.
    bool keysWait() const;
    // A key pressed while the rows are not yet the answer, or while keys before it still wait: it acts on the answer,
    // after them. A key that runs a row also starts the text's search at once.
    void awaitResultsFor(const LauncherKeyPress &press);
    // The keys that waited, in the order pressed, on the rows that are now the answer.
    void runKeysThatAwaitedResults();
    bool matchesProjectPickerShortcut(const LauncherKeyPress &press) const;
    // The end of a row's action that leaves the launcher open: the keys that waited behind it go on.
    void rowRunEnded(quint64 run);
    // The end of a row's action that closes the launcher: what waited behind it is dropped.
    void closeAfterRowRun(std::function<void()> afterHide);
    void closeWith(std::function<void()> afterHide);
    InstallFlowCoordinator *installCoordinator() const;
    // A fetch still running when the launcher goes away is stopped, so that it writes nothing.
    void cancelInstallFetch();
    // Announces a change of hasActiveModal and redraws.
    void modalStateChanged();
    bool resolveAndOpenLibraryPicker(const SearchResult &result);
    std::optional<LibraryManagementItem> resolveLibraryItem(const LibraryManagementMatchKey &key) const;
    // The name of the entry's global component as scanned (its front matter's, else its file's).
    QString globalComponentName(const LibraryManagementItem &item) const;
    void report(const LibraryOperationReport &report);
    void reportInstallOutcome(const InstallCommand &command);

    Dependencies m_deps;
    OnClose m_onClose;
    OnInstallReady m_onInstallReady;
    std::shared_ptr<ResultEventPublisher> m_eventPublisher;
    std::optional<ResultEventPublisher::Subscription> m_subscription;

    QString m_searchText;
    int m_selectedIndex = 0;
    int m_selectedActionIndex = 0;
    bool m_searchFocused = false;
    bool m_awaitingResults = false;
    // The tools' revision the rows shown were found over.
    std::uint64_t m_rowsRevision = 0;
    // The text is an install command or its guidance: its one row needs no search, and no rescan is waited for.
    bool m_installText = false;
    QList<SearchResult> m_cachedResults;
    QList<CatalogSection> m_catalogSections;
    // The last catalog built, for the tools' revision and the paste setting it was built with: an opening with
    // neither changed shows it again instead of building it anew.
    struct CatalogCache {
        std::uint64_t revision = 0;
        bool autoPaste = false;
        QList<CatalogSection> sections;
    };
    std::optional<CatalogCache> m_catalogCache;
    bool m_lastActiveModal = false;

    // The open pickers in order of precedence: the first one shows.
    struct OpenPicker {
        PickerState state;
        quint64 serial = 0;
    };
    QList<OpenPicker> m_pickers;
    quint64 m_pickerSerial = 0;

    // The pending debounce, and a generation that every start or cancel moves on: an answer whose generation is not
    // the current one belongs to a search that was cancelled or overtaken and is dropped.
    std::uint64_t m_debounceTask = 0;
    std::uint64_t m_generation = 0;
    // The keys pressed while the rows were not yet the answer, in the order pressed; Return and a row's key once each.
    QList<LauncherKeyPress> m_keysAwaitingResults;
    // The opening's rescan: to be asked for, running, or answered (none).
    enum class OpeningRescan { none, toAsk, running };
    OpeningRescan m_openingRescan = OpeningRescan::none;
    // The row run whose action is under way: Return and the row keys run nothing more until it has left the launcher
    // open, or the launcher has hidden (or the text changed). 0: none.
    quint64 m_rowRun = 0;
    quint64 m_rowRuns = 0;
};

} // namespace mivolk

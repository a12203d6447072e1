/*
 * Holds the state behind the launcher window: the search text, the rows shown (catalog sections
 * for an empty text, searched results otherwise), the selection and chosen action, an ordered list
 * of open pickers, and keys pressed before their rows arrived. setSearchText either debounces a
 * background search or loads the catalog; each search or catalog build captures m_generation, so a
 * later cancelCurrentTask makes its answer drop. Keys that come while results are awaited or an
 * opening rescan runs are queued, and runKeysThatAwaitedResults replays them once rows are
 * published, the rescan answers or a row run ends. A row runs through the action executor, and
 * m_rowRun keeps further keys from running another row until it finishes or closes the launcher.
 * Library pickers pass the file work to LauncherLibraryOperations and turn its reports into toasts
 * and refreshes.
 */
#include "launcher/launcher_view_model.h"

#include "base/notification_center.h"
#include "base/scheduler.h"
#include "base/toast_manager.h"
#include "install/install_flow_coordinator.h"
#include "install/install_flow_error_presenter.h"
#include "install/install_mode_decision.h"
#include "launcher/launcher_keys.h"
#include "launcher/launcher_library_operations.h"
#include "library/global_library_item.h"
#include "projects/library_text.h"
#include "projects/project_registry_store.h"
#include "providers/global_library_result_provider.h"
#include "providers/model_actions.h"
#include "providers/project_install_status_repository.h"
#include "search/action_executor.h"
#include "search/provider_query_filter.h"
#include "search/search_coordinator.h"
#include "search/tool_catalog_grouper.h"
#include "search/tools_manager.h"
#include "search/usage_tracker.h"
#include "system/paste_action.h"

#include <QtCore/QPointer>

#include <memory>

namespace mivolk {

namespace {

// Checked in executeSingleResult: this command clears the search but leaves the launcher open
// instead of closing it.
const QString kSettingsCommandId = QStringLiteral("com.ostrane.mivolk.command.settings");

// A patched row is a new row: same fields, fresh id.
SearchResult renewed(const SearchResult &shown)
{
    SearchResult next = shown;
    next.id = QUuid::createUuid();
    return next;
}

// Picks the usage key of a row and, through type, the usage kind. Type is set to command first, so
// every path that does not change it records a command; nullopt means the row is not recorded.
std::optional<QString> usageIdentifier(const SearchResult &result, UsageType &type)
{
    type = UsageType::command;
    switch (result.type) {
    case SearchResultType::command:
        if (result.commandId) {
            return result.commandId;
        }
        // A command without an id gets a key from its title: "Open Settings" becomes
        // "com.ostrane.mivolk.command.open_settings".
        return QStringLiteral("com.ostrane.mivolk.command.") + result.title.toLower().replace(u' ', u'_');
    case SearchResultType::application:
        type = UsageType::application;
        // Applications are keyed by their icon's bundle identifier; an application row with
        // another icon kind is not recorded.
        if (const auto *app = std::get_if<SearchIcon::App>(&result.icon.value)) {
            return app->bundleIdentifier;
        }
        return std::nullopt;
    case SearchResultType::folder:
        return result.commandId.value_or(QStringLiteral("com.ostrane.mivolk.folder.unknown"));
    case SearchResultType::math:
        return result.commandId.value_or(QStringLiteral("com.ostrane.mivolk.math.calculation"));
    case SearchResultType::calendar:
    // Calendar and emoji rows are recorded only when they carry a command id.
    case SearchResultType::emoji:
        return result.commandId;
    case SearchResultType::suggestion:
        type = UsageType::webSearch;
        return result.commandId.value_or(QStringLiteral("com.ostrane.mivolk.search.unknown"));
    // Rows of any other type are not recorded.
    default:
        return std::nullopt;
    }
}

// Gives the install record only for a successful result whose data is the InstallReady
// alternative; the pointer is valid only while the result still holds that data.
const InstallReadyData *extractInstallReadyData(const std::optional<ActionResult> &result)
{
    if (!result || !result->isSuccess() || !result->data) {
        return nullptr;
    }
    const auto *ready = std::get_if<ActionData::InstallReady>(&result->data->value);
    return ready ? ready->data.get() : nullptr;
}

} // namespace

// Narrows a search's rows by the provider and category parsed from the query; a filter that is
// absent is skipped.
QList<SearchResult> applyQueryFilters(QList<SearchResult> results, const std::optional<QString> &providerId,
                                      const std::optional<ToolCategory> &category)
{
    if (providerId) {
        // A row without a provider is removed too, because an empty optional never equals one that
        // is set.
        results.removeIf([&](const SearchResult &r) { return r.provider != providerId; });
    }
    if (category) {
        // A category is matched as a dotted segment of the command id, so rows without an id go.
        // If toString gave "skill", only ids containing ".skill." would stay.
        const QString marker = u'.' + toString(*category) + u'.';
        results.removeIf([&](const SearchResult &r) { return !r.commandId || !r.commandId->contains(marker); });
    }
    return results;
}

// Compares an action's shortcut text with a press: every modifier must agree, held or not, and the
// non-modifier caps must equal the typed character, ignoring case. Ctrl maps to the press's
// command flag and Meta to its control flag, as KeyCaps names them.
bool shortcutTextMatches(const QString &shortcutText, const LauncherKeyPress &press)
{
    bool command = false, shift = false, option = false, control = false;
    QString key;
    for (const QString &cap : KeyCaps::parseKeyCombo(shortcutText)) {
        if (cap == u"Ctrl") {
            command = true;
        } else if (cap == u"Shift") {
            shift = true;
        } else if (cap == u"Alt") {
            option = true;
        } else if (cap == u"Meta") {
            control = true;
        } else {
            // Non-modifier caps are joined, so a text with two key caps can match only a
            // two-character entry.
            key += cap;
        }
    }
    // "Ctrl+Shift+K" matches a press with command and shift held, option and control not held, and
    // character "k" or "K".
    return command == press.command && shift == press.shift && option == press.option && control == press.control &&
           press.character.toLower() == key.toLower();
}

// Lists only the non-zero counts, in a fixed order: 3 successful, 0 replaced, 1 skipped and 0
// failed gives "3 installed, 1 skipped". All zeros give the generic text.
QString formatInstallSummaryForToast(const LibraryInstallSummary &summary)
{
    QStringList parts;
    const std::pair<int, const char *> counts[] = {{summary.successful(), " installed"},
                                                   {summary.replaced(), " replaced"},
                                                   {summary.skipped(), " skipped"},
                                                   {summary.failed(), " failed"}};
    for (const auto &[count, word] : counts) {
        if (count > 0) {
            parts.append(QString::number(count) + QLatin1String(word));
        }
    }
    return parts.isEmpty() ? QStringLiteral("Install completed") : parts.join(QStringLiteral(", "));
}

// The event publisher is made once here and handed to every search's providers and context, so
// updates from any search reach the subscription made in viewDidAppear.
LauncherViewModel::LauncherViewModel(Dependencies dependencies, OnClose onClose, OnInstallReady onInstallReady,
                                     QObject *parent)
    : QObject(parent), m_deps(std::move(dependencies)), m_onClose(std::move(onClose)),
      m_onInstallReady(std::move(onInstallReady)), m_eventPublisher(std::make_shared<ResultEventPublisher>())
{
    // Without a notification center, the focus, scan and install-picker notifications never reach
    // handleNotification.
    if (m_deps.notifications) {
        connect(m_deps.notifications, &NotificationCenter::posted, this, &LauncherViewModel::handleNotification);
    }
}

LauncherViewModel::~LauncherViewModel()
{
    // Cancels any debounce still scheduled and bumps the generation, so pending catalog builds and
    // searches drop their answers.
    cancelCurrentTask();
}

// --- derived ---------------------------------------------------------------------------------------------------

QList<SearchResult> LauncherViewModel::flattenedCatalogResults() const
{
    // Sections in order, then rows in order, so an index into this list is the selection index
    // used when the text is empty.
    QList<SearchResult> flat;
    for (const CatalogSection &section : m_catalogSections) {
        flat.append(section.results);
    }
    return flat;
}

QList<SearchResult> LauncherViewModel::results() const
{
    // Any non-empty text shows m_cachedResults, even while its search is pending; until the search
    // answers these are the earlier text's rows or an install preview.
    return m_searchText.isEmpty() ? flattenedCatalogResults() : m_cachedResults;
}

bool LauncherViewModel::hasResults() const
{
    // Both checks are false for an empty text, where the catalog is shown instead.
    return !m_searchText.isEmpty() && !m_cachedResults.isEmpty();
}

bool LauncherViewModel::hasEmptyResults() const
{
    return !m_searchText.isEmpty() && m_cachedResults.isEmpty();
}

bool LauncherViewModel::hasActiveModal() const
{
    // Any open picker counts as a modal.
    return !m_pickers.isEmpty();
}

void LauncherViewModel::modalStateChanged()
{
    // preventAutoClose is posted only when the modal state flips, while changed is emitted for
    // every picker change.
    const bool active = hasActiveModal();
    if (active != m_lastActiveModal) {
        m_lastActiveModal = active;
        if (m_deps.notifications) {
            m_deps.notifications->post(LauncherNotification::setPreventAutoClose,
                                       {{LauncherNotification::preventKey, active}});
        }
    }
    Q_EMIT changed();
}

void LauncherViewModel::openPicker(PickerState state)
{
    // At most one picker of each kind is open: opening a kind again replaces the old one and gives
    // it a new serial.
    const Picker kind = kindOf(state);
    m_pickers.removeIf([kind](const OpenPicker &open) { return kindOf(open.state) == kind; });
    // The precedence is the order of the kinds: the new one goes before the first open one it outranks.
    qsizetype at = 0;
    // m_pickers stays sorted by kind, so the first entry, the active picker, is the open kind that
    // comes earliest in Picker. With kinds at enumeration positions 2 and 5 open, a new kind at
    // position 3 goes between them.
    while (at < m_pickers.size() && kindOf(m_pickers.at(at).state) < kind) {
        ++at;
    }
    // The serial grows with every opening, so a view can tell a reopened picker of the same kind
    // from the one it already showed.
    m_pickers.insert(at, OpenPicker{std::move(state), ++m_pickerSerial});
    modalStateChanged();
}

void LauncherViewModel::closePicker(Picker kind)
{
    // Closing a kind that is not open changes nothing and emits nothing.
    if (m_pickers.removeIf([kind](const OpenPicker &open) { return kindOf(open.state) == kind; }) > 0) {
        modalStateChanged();
    }
}

LauncherViewModel::Picker LauncherViewModel::activePicker() const
{
    // The first picker in the sorted list is the active one.
    return m_pickers.isEmpty() ? Picker::none : kindOf(m_pickers.first().state);
}

const LauncherViewModel::PickerState *LauncherViewModel::activePickerState() const
{
    return m_pickers.isEmpty() ? nullptr : &m_pickers.first().state;
}

quint64 LauncherViewModel::activePickerSerial() const
{
    // 0 means no picker, since the pre-increment makes real serials start at 1.
    return m_pickers.isEmpty() ? 0 : m_pickers.first().serial;
}

void LauncherViewModel::cancelActivePicker()
{
    closePicker(activePicker());
}

void LauncherViewModel::confirmProjectCopy(const QSet<QUuid> &projectIds, bool overwrite)
{
    // Each confirm acts only when a picker of its kind is open; otherwise the call is ignored.
    if (const auto *open = openPickerState<ProjectCopyPicker>()) {
        // The item is copied before the call because handleLibraryCopy opens and closes pickers,
        // which would leave a reference into m_pickers dangling.
        handleLibraryCopy(GlobalLibraryItem(open->item), projectIds, overwrite); // closes the picker itself
    }
}

void LauncherViewModel::finishCopyConfirmation()
{
    closePicker(Picker::copyConfirmation);
}

void LauncherViewModel::confirmRemoveFromProject(const Project &project)
{
    if (const auto *open = openPickerState<InstalledProjectsPicker>()) {
        removeLibraryItem(GlobalLibraryItem(open->item), project);
        closePicker(Picker::installedProjects);
    }
}

void LauncherViewModel::confirmLibraryMove(const QList<Project> &targets)
{
    if (const auto *open = openPickerState<MoveTargetPicker>()) {
        performLibraryMoveToProjects(LibraryManagementItem(open->item), targets);
        closePicker(Picker::moveTarget);
    }
}

void LauncherViewModel::confirmLibraryCopy(const QList<Project> &targets)
{
    if (const auto *open = openPickerState<CopyTargetPicker>()) {
        performLibraryCopyToProjects(LibraryManagementItem(open->item), targets);
        closePicker(Picker::copyTarget);
    }
}

void LauncherViewModel::selectLibrarySource(const LibraryManagementSource &source, LibrarySourceAction action)
{
    if (const auto *open = openPickerState<SourcePicker>()) {
        // The target picker opens before the source picker goes, so the layer never closes in between.
        handleLibrarySourceSelection(LibraryManagementItem(open->item), source, action);
        closePicker(Picker::source);
    }
}

void LauncherViewModel::confirmSourceTargets(const QList<Project> &targets)
{
    if (const auto *open = openPickerState<SourceTargetPicker>()) {
        // A copy of the picker's state, so the source and action do not depend on m_pickers while
        // the operation runs.
        const SourceTargetPicker chosen = *open;
        performLibraryMoveOrCopyWithSourceToProjects(chosen.source, chosen.action, targets);
        closePicker(Picker::sourceTarget);
    }
}

void LauncherViewModel::confirmInstallPicker(const InstallPickerResult &result)
{
    if (const auto *open = openPickerState<InstallPicker>()) {
        // The command is copied out of the picker before the install continues, and the picker is
        // closed afterwards.
        handleInstallPickerConfirm(result, InstallCommand(open->data.command));
        closePicker(Picker::install);
    }
}

void LauncherViewModel::reResolveInstallTargets()
{
    // Does nothing when no install coordinator is available.
    if (InstallFlowCoordinator *coordinator = installCoordinator()) {
        coordinator->reResolveTargets();
    }
}

// --- library operations ----------------------------------------------------------------------------------------

void LauncherViewModel::report(const LibraryOperationReport &report)
{
    // Shows the toast first, then runs the refresh the report asks for; without a toast manager
    // only the message is lost.
    if (m_deps.toasts) {
        m_deps.toasts->showToast(report.message, report.type, report.seconds);
    }
    if (report.refresh) {
        refreshAfterLibraryOperation();
    }
}

void LauncherViewModel::refreshAfterLibraryOperation()
{
    if (m_deps.refreshAfterLibraryOperation) {
        m_deps.refreshAfterLibraryOperation();
    }
}

void LauncherViewModel::performLibraryMoveToProjects(const LibraryManagementItem &item, const QList<Project> &targets)
{
    // Without library operations, the pickers' confirms do nothing, not even a toast.
    if (m_deps.libraryOperations) {
        report(m_deps.libraryOperations->moveToProjects(item, targets));
    }
}

void LauncherViewModel::performLibraryCopyToProjects(const LibraryManagementItem &item, const QList<Project> &targets)
{
    if (m_deps.libraryOperations) {
        report(m_deps.libraryOperations->copyToProjects(item, targets));
    }
}

void LauncherViewModel::performLibraryMoveOrCopyWithSourceToProjects(const LibraryManagementSource &source,
                                                                     LibrarySourceAction action,
                                                                     const QList<Project> &targets)
{
    if (m_deps.libraryOperations) {
        report(m_deps.libraryOperations->moveOrCopyWithSource(source, action, targets));
    }
}

void LauncherViewModel::handleLibrarySourceSelection(const LibraryManagementItem &,
                                                     const LibraryManagementSource &source, LibrarySourceAction action)
{
    // Opens the target picker with the chosen source and action, then names the action in an info
    // toast.
    openPicker(SourceTargetPicker{source, action});
    if (m_deps.toasts) {
        m_deps.toasts->showToast(
            QStringLiteral("Select target Project for ") +
                (action == LibrarySourceAction::copyToProject ? QStringLiteral("copy") : QStringLiteral("move")),
            ToastType::info, 4.0);
    }
}

void LauncherViewModel::handleLibraryCopy(const GlobalLibraryItem &item, const QSet<QUuid> &targetProjectIds,
                                          bool overwrite)
{
    QList<Project> chosen;
    if (m_deps.projectRegistry) {
        // Statuses are revalidated here. Only projects that the registry lists and whose ids were
        // picked are copied into; without a registry the list is empty.
        for (const Project &project : m_deps.projectRegistry->validateAllProjectStatuses()) {
            if (targetProjectIds.contains(project.id)) {
                chosen.append(project);
            }
        }
    }
    const QList<ComponentOperationResult> results =
        m_deps.libraryOperations ? m_deps.libraryOperations->copyGlobalItem(item, chosen, overwrite)
                                 : QList<ComponentOperationResult>();
    // One result gets a single toast; several get the per-project summary picker; no results
    // (nothing chosen, or no operations) show nothing.
    if (results.size() == 1) {
        report(LauncherLibraryOperations::singleCopyReport(item, results.first()));
    } else if (results.size() > 1) {
        // The summary opens before the copy picker goes, so the layer stays open in between.
        openPicker(CopyConfirmationPicker{CopyConfirmationData{QUuid::createUuid(), results}});
        // The summary case carries no report, so the refresh is run directly.
        refreshAfterLibraryOperation();
    }
    // The project-copy picker is closed in every case, including when nothing was copied.
    closePicker(Picker::projectCopy);
}

void LauncherViewModel::removeLibraryItem(const GlobalLibraryItem &item, const Project &project)
{
    if (m_deps.libraryOperations) {
        report(m_deps.libraryOperations->removeFromProject(item, project));
    }
}

// --- install picker --------------------------------------------------------------------------------------------

void LauncherViewModel::handleInstallPickerConfirm(const InstallPickerResult &result, const InstallCommand &command)
{
    InstallFlowCoordinator *coordinator = installCoordinator();
    if (!coordinator) {
        if (m_deps.toasts) {
            m_deps.toasts->showToast(QStringLiteral("Install flow not initialized"), ToastType::error, 4.0);
        }
        return;
    }
    // Read before continuing, because continueInstall changes the state.
    const bool wasPicking = coordinator->state().state == InstallFlowState::Case::readyToPick;
    // The launcher never asks to replace what a target already holds.
    coordinator->continueInstall(result, InstallConflictPolicy::skip);

    QPointer<LauncherViewModel> self(this);
    // Reports the outcome half a second later through the scheduler, and only if the model still
    // exists then; without a scheduler nothing is reported.
    auto afterInstall = [self, command] {
        if (!self || !self->m_deps.scheduler) {
            return;
        }
        self->m_deps.scheduler->schedule(std::chrono::milliseconds(500), [self, command] {
            if (self) {
                self->reportInstallOutcome(command);
            }
        });
    };
    // When the flow was not at the picking step, or continueInstall has already settled it, the
    // outcome is reported now; otherwise the report waits for a settled state.
    if (!wasPicking || !coordinator->state().isTransitional()) {
        afterInstall();
        return;
    }
    // The write runs on the pool; the outcome arrives as the next settled state.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection =
        connect(coordinator, &InstallFlowCoordinator::stateChanged, this, [coordinator, connection, afterInstall] {
            // Transitional states are skipped. The connection removes itself at the first settled
            // state, so the outcome is reported once.
            if (coordinator->state().isTransitional()) {
                return;
            }
            QObject::disconnect(*connection);
            afterInstall();
        });
}

void LauncherViewModel::reportInstallOutcome(const InstallCommand &command)
{
    InstallFlowCoordinator *coordinator = installCoordinator();
    if (!coordinator || !m_deps.toasts) {
        return;
    }
    const InstallFlowState &state = coordinator->state();
    // Only the completed, failed and cancelled states give a toast; any other state at report time
    // stays silent.
    switch (state.state) {
    case InstallFlowState::Case::completed:
        m_deps.toasts->showToast(formatInstallSummaryForToast(state.installResult), ToastType::success, 4.0);
        break;
    case InstallFlowState::Case::failed:
        // A failed state that carries no error shows nothing.
        if (state.error) {
            showInstallError(*m_deps.toasts,
                             InstallFlowErrorPresenter(std::nullopt, std::nullopt, std::nullopt).present(*state.error),
                             command.url, command.providerId);
        }
        break;
    case InstallFlowState::Case::cancelled:
        m_deps.toasts->showToast(QStringLiteral("Install cancelled"), ToastType::info, 4.0);
        break;
    default:
        break;
    }
}

// --- search and catalog ----------------------------------------------------------------------------------------

void LauncherViewModel::cancelCurrentTask()
{
    // Cancels the debounced search and increments m_generation; any catalog build or search
    // started before compares its captured generation and drops its answer.
    if (m_debounceTask != 0 && m_deps.scheduler) {
        m_deps.scheduler->cancel(m_debounceTask);
    }
    m_debounceTask = 0;
    ++m_generation;
}

void LauncherViewModel::setCachedResults(QList<SearchResult> results)
{
    // The count notification fires only when the number of rows changes, so replacing rows with
    // the same number of different rows posts nothing.
    const qsizetype before = m_cachedResults.size();
    m_cachedResults = std::move(results);
    if (before != m_cachedResults.size() && m_deps.notifications) {
        m_deps.notifications->post(LauncherNotification::searchResultsDidChange,
                                   {{LauncherNotification::resultCountKey, qint64(m_cachedResults.size())}});
    }
}

void LauncherViewModel::setSearchText(const QString &text)
{
    // Setting the same text again keeps the selection, the chosen action and the queued keys.
    if (text == m_searchText) {
        return;
    }
    m_searchText = text;
    m_selectedIndex = 0;
    m_selectedActionIndex = 0;
    m_keysAwaitingResults.clear(); // they were meant for the text before
    m_rowRun = 0;                  // a key now acts on the rows of the new text
    // The install decision comes first: install and guidance texts get a preview row at once and
    // no search.
    const InstallModeOutcome outcome = InstallModeDecision::evaluate(text);
    cancelCurrentTask();
    m_installText = outcome.kind() != InstallModeOutcome::Kind::normal;
    // Keys wait only for a normal non-empty text, whose rows come from the debounced search.
    m_awaitingResults = !m_installText && !text.isEmpty();
    switch (outcome.kind()) {
    case InstallModeOutcome::Kind::install:
        setCachedResults({InstallCommandResultProvider(m_deps.installAction).getPreviewResult(outcome.command())});
        break;
    case InstallModeOutcome::Kind::guidance:
        setCachedResults({InstallCommandResultProvider(m_deps.installAction).getErrorPreview(outcome.error())});
        break;
    case InstallModeOutcome::Kind::normal:
        if (!text.isEmpty() && m_deps.scheduler) {
            QPointer<LauncherViewModel> self(this);
            // The search runs after kDebounce; a callback whose model is gone, or whose text has
            // been replaced since, does nothing.
            m_debounceTask = m_deps.scheduler->schedule(kDebounce, [self, text] {
                if (!self || self->m_searchText != text) {
                    return;
                }
                // Cleared before searching, so awaitResultsFor no longer sees a pending debounce.
                self->m_debounceTask = 0;
                self->performBackgroundSearch(text);
            });
        } else if (text.isEmpty()) {
            // An empty text drops the search rows and rebuilds the catalog shown in their place.
            setCachedResults({});
            loadCatalog();
        }
        break;
    }
    Q_EMIT changed();
}

void LauncherViewModel::setSelectedIndex(int index)
{
    // Negative indices clamp to 0. There is no upper clamp, because selectedResult treats an index
    // past the rows as no selection.
    const int selected = std::max(0, index);
    if (selected != m_selectedIndex) {
        m_selectedActionIndex = 0; // the chosen action belongs to the row it was chosen on
    }
    m_selectedIndex = selected;
    Q_EMIT changed();
}

void LauncherViewModel::clearSearch()
{
    // Cancelling first makes any search or catalog build already under way drop its answer.
    cancelCurrentTask();
    const bool textChanged = !m_searchText.isEmpty();
    m_searchText.clear();
    m_awaitingResults = false;
    m_installText = false;
    m_keysAwaitingResults.clear();
    setCachedResults({});
    m_catalogSections.clear();
    m_selectedIndex = 0;
    m_selectedActionIndex = 0;
    // The emptied text is a text change like any other: the catalog comes back for the empty query.
    if (textChanged) {
        loadCatalog();
    }
    Q_EMIT changed();
}

void LauncherViewModel::loadCatalog()
{
    // Bumps the generation; the build runs on the next event-loop turn only if no cancel has
    // happened since.
    cancelCurrentTask();
    const std::uint64_t generation = m_generation;
    if (!m_deps.toolsManager) {
        return;
    }
    // Built on the GUI thread on the next turn: it takes a couple of milliseconds for 10,000 components, and its
    // rows then live in the GUI thread's heap instead of in whichever pool thread's heap built them.
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation != m_generation) {
                return;
            }
            // Read before the build: tools refreshed meanwhile only make the next opening build again.
            const std::uint64_t revision = m_deps.toolsManager->revision();
            // The auto-paste setting is part of the cache key, because the provider builds the
            // rows with it.
            const bool autoPaste = m_deps.autoPasteEnabled && m_deps.autoPasteEnabled();
            // The cached sections are reused while the tool revision and the auto-paste setting
            // match the last build.
            if (!m_catalogCache || m_catalogCache->revision != revision || m_catalogCache->autoPaste != autoPaste) {
                ToolsResultProvider provider(
                    *m_deps.toolsManager, m_deps.pasteActionFactory, [autoPaste] { return autoPaste; }, m_deps.pool);
                m_catalogCache = CatalogCache{revision, autoPaste, provider.getCatalogSections()};
            }
            m_catalogSections = m_catalogCache->sections;
            // The shown rows now carry this revision, which the scan-completion handler compares
            // with the store's.
            m_rowsRevision = m_catalogCache->revision;
            m_awaitingResults = false;
            // The selection is pulled back onto the last row if it fell off, then queued keys
            // replay against the new rows.
            keepSelectionOnARow();
            Q_EMIT changed();
            Q_EMIT resultsPublished();
            runKeysThatAwaitedResults();
        },
        Qt::QueuedConnection);
}

void LauncherViewModel::performBackgroundSearch(const QString &query)
{
    cancelCurrentTask();
    const std::uint64_t generation = m_generation;
    // A query may carry a provider or category filter. The rest is what providers search; if
    // nothing is left after the filter, the whole query is searched.
    const ProviderQueryFilterResult parsed = ProviderQueryFilter::parse(query);
    const QString searchText = parsed.remainingQuery.isEmpty() ? query : parsed.remainingQuery;
    // Read before the search: components stored meanwhile make the rows older than this, never newer.
    const std::uint64_t revision = m_deps.toolsManager ? m_deps.toolsManager->revision() : 0;
    // The running-app set is read once, on the GUI thread, for the whole search.
    const QSet<QString> running = m_deps.runningApps ? m_deps.runningApps() : QSet<QString>();

    QPointer<LauncherViewModel> self(this);
    QList<std::shared_ptr<ResultProvider>> providers;
    if (m_deps.providerFactory) {
        // Providers are made afresh for each search, with callbacks that clear the search or close
        // the launcher; both do nothing once the model is gone.
        providers = m_deps.providerFactory(
            [self] {
                if (self) {
                    self->clearSearch();
                }
            },
            [self] {
                if (self) {
                    self->closeWith({});
                }
            },
            m_eventPublisher);
    }
    SearchCoordinator coordinator(std::move(providers), m_deps.pool);
    SearchContext context(searchText, m_deps.usageTracker, running, m_eventPublisher);
    coordinator.searchAsync(std::move(context))
        .then(this, [this, generation, query, parsed, revision](QList<SearchResult> found) {
            // A search overtaken by a newer keystroke, or cancelled, never replaces what is shown.
            if (generation != m_generation || query != m_searchText) {
                return;
            }
            m_awaitingResults = false;
            // The rows carry the revision read before the search, so a scan that completes during
            // the search still counts as newer.
            m_rowsRevision = revision;
            // The parsed filters run on the combined rows after all providers have answered.
            setCachedResults(applyQueryFilters(std::move(found), parsed.providerId, parsed.category));
            keepSelectionOnARow();
            Q_EMIT changed();
            Q_EMIT resultsPublished();
            runKeysThatAwaitedResults();
        });
}

// --- result events ---------------------------------------------------------------------------------------------

void LauncherViewModel::handleResultUpdate(const ResultUpdateEvent &event)
{
    std::visit(
        [this](const auto &e) {
            using E = std::decay_t<decltype(e)>;
            // Patches the search row with the event's command id. A failure event sets its error
            // as the subtitle and adds a red status.
            updateResultState(e.commandId, [&e](const SearchResult &shown) {
                SearchResult next = renewed(shown);
                if constexpr (std::is_same_v<E, ResultUpdateEvent::Loading>) {
                    next.isLoading = true;
                } else if constexpr (std::is_same_v<E, ResultUpdateEvent::Completed>) {
                    next.title = e.newTitle;
                    next.subtitle = e.newSubtitle;
                    next.isLoading = false;
                    next.accessory = e.accessory;
                } else {
                    next.subtitle = e.error;
                    next.isLoading = false;
                    next.accessory = SearchResultAccessory::status(QStringLiteral("Error"), QStringLiteral("red"));
                }
                return next;
            });
        },
        event.value);
}

void LauncherViewModel::updateResultState(const QString &commandId,
                                          const std::function<SearchResult(const SearchResult &)> &transform)
{
    for (qsizetype i = 0; i < m_cachedResults.size(); ++i) {
        if (m_cachedResults[i].commandId == commandId) {
            // The row is replaced with the transform's result. Catalog sections are not searched,
            // so updates reach only search rows.
            m_cachedResults[i] = transform(m_cachedResults[i]);
            Q_EMIT changed();
            // Only the first match changes; with no match nothing is emitted.
            return;
        }
    }
}

// --- lifecycle and notifications -------------------------------------------------------------------------------

void LauncherViewModel::viewDidAppear()
{
    // Each appearance starts from an empty text and with no row run.
    clearSearch();
    m_rowRun = 0;
    QPointer<LauncherViewModel> self(this);
    // The subscription handle is kept in m_subscription and reset in viewDidDisappear.
    m_subscription = m_eventPublisher->subscribe([self](const ResultUpdateEvent &event) {
        // Events come from any thread; the rows live on the GUI thread.
        QMetaObject::invokeMethod(
            self.data(),
            [self, event] {
                if (self) {
                    self->handleResultUpdate(event);
                }
            },
            Qt::QueuedConnection);
    });
    m_searchFocused = true;
    Q_EMIT changed();
}

InstallFlowCoordinator *LauncherViewModel::installCoordinator() const
{
    return m_deps.installCoordinator ? m_deps.installCoordinator() : nullptr;
}

void LauncherViewModel::cancelInstallFetch()
{
    InstallFlowCoordinator *coordinator = installCoordinator();
    // Only a fetch that is still loading is cancelled; a flow past that step is left alone.
    if (coordinator && coordinator->state().state == InstallFlowState::Case::loading) {
        coordinator->cancelFlow();
    }
}

void LauncherViewModel::viewDidDisappear()
{
    // Cancels the install fetch and the debounce, drops queued keys and the row run, then releases
    // the result-update subscription.
    cancelInstallFetch();
    cancelCurrentTask();
    m_keysAwaitingResults.clear();
    m_rowRun = 0; // the run that closed the launcher is over for it
    m_subscription.reset();
}

void LauncherViewModel::awaitOpeningRescan()
{
    // Until openingRescanAsked or the scan notification settles this, keys wait unless an install
    // text is typed.
    m_openingRescan = OpeningRescan::toAsk;
}

void LauncherViewModel::openingRescanAsked(bool answers)
{
    if (m_openingRescan != OpeningRescan::toAsk) {
        return; // asked for an opening before, or for a launcher made since
    }
    // A rescan that will answer keeps keys waiting until toolScanDidComplete; no rescan frees them
    // at once.
    if (answers) {
        m_openingRescan = OpeningRescan::running;
        return;
    }
    m_openingRescan = OpeningRescan::none;
    runKeysThatAwaitedResults();
}

void LauncherViewModel::handleNotification(const QString &name, const QVariantMap &userInfo)
{
    using namespace LauncherNotification;
    if (name == shouldFocusSearchField) {
        m_searchFocused = true;
        Q_EMIT changed();
    } else if (name == launcherWindowDidBecomeKey) {
        QPointer<LauncherViewModel> self(this);
        // Focus is taken again on the next event-loop turn, after the window has become key; the
        // worktree sync runs right away.
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self) {
                    self->m_searchFocused = true;
                    Q_EMIT self->changed();
                }
            },
            Qt::QueuedConnection);
        if (m_deps.syncWorktrees) {
            m_deps.syncWorktrees();
        }
    } else if (name == toolScanDidComplete) {
        // The end of a scan started before the opening's rescan may come while that one runs: the rescan has
        // answered once no scan runs any more.
        if (m_openingRescan == OpeningRescan::running && !(m_deps.isScanning && m_deps.isScanning())) {
            m_openingRescan = OpeningRescan::none;
        }
        // Rows over components the scan changed are not the answer until the search over what it stored has come;
        // rows over the same components still are, and keys that waited for the scan act on them now (a model
        // query's rows, say, need not wait for its endpoint to be asked again).
        const std::uint64_t revision = m_deps.toolsManager ? m_deps.toolsManager->revision() : 0;
        // Rows built at revision 7 while the store is now at 8 make keys wait for the new search;
        // if the store is still at 7, the keys act on the current rows at once.
        if (!m_installText && revision != m_rowsRevision) {
            m_awaitingResults = true;
        }
        // The current text is searched again, or the catalog rebuilt, from what the scan stored.
        if (!m_searchText.isEmpty()) {
            performBackgroundSearch(m_searchText);
        } else {
            loadCatalog();
        }
        // Keys run now only if nothing above has made them wait.
        runKeysThatAwaitedResults();
    } else if (name == shouldPresentInstallPicker) {
        const QVariant value = userInfo.value(installDataKey);
        // The record travels as the shared value the window wrapped; anything else is not an install.
        if (value.metaType() != QMetaType::fromType<std::shared_ptr<const InstallReadyData>>()) {
            return;
        }
        const auto data = value.value<std::shared_ptr<const InstallReadyData>>();
        // A null record is ignored like a value of the wrong type.
        if (!data) {
            return;
        }
        // The picker keeps its own copy of the record.
        openPicker(InstallPicker{*data});
    }
}

// --- execution -------------------------------------------------------------------------------------------------

void LauncherViewModel::closeWith(std::function<void()> afterHide)
{
    if (m_onClose) {
        // Without a close handler the launcher stays open and afterHide never runs.
        m_onClose(std::move(afterHide));
    }
}

void LauncherViewModel::recordUsage(const SearchResult &result)
{
    if (!m_deps.usageTracker) {
        return;
    }
    UsageType type = UsageType::command;
    // Rows without a usage key are not recorded.
    if (const std::optional<QString> id = usageIdentifier(result, type)) {
        m_deps.usageTracker->recordUsage(*id, type);
    }
}

void LauncherViewModel::executeSelectedResult()
{
    // A row run otherwise (a click) is the one chosen: the keys still waiting for the answer run nothing after it.
    m_keysAwaitingResults.clear();
    runSelectedResult();
}

void LauncherViewModel::runSelectedResult()
{
    // An install text is evaluated again at run time and its preview row is rebuilt and shown, so
    // the install uses the current text; an error preview runs nothing.
    const InstallModeOutcome outcome = InstallModeDecision::evaluate(m_searchText);
    if (outcome.kind() == InstallModeOutcome::Kind::install) {
        SearchResult preview = InstallCommandResultProvider(m_deps.installAction).getPreviewResult(outcome.command());
        setCachedResults({preview});
        Q_EMIT changed();
        if (!InstallCommandResultProvider::isErrorRow(preview)) {
            executeSingleResult(preview);
        }
        return;
    }
    if (outcome.kind() == InstallModeOutcome::Kind::guidance) {
        // A guidance text runs nothing.
        return;
    }
    if (const std::optional<SearchResult> result = selectedResult()) {
        executeSingleResult(*result);
    }
}

void LauncherViewModel::executeSingleResult(const SearchResult &result)
{
    recordUsage(result);
    // A library-move row opens the target picker instead of running an action; its usage has
    // already been recorded.
    if (const auto move = std::dynamic_pointer_cast<LibraryMoveToProjectAction>(result.commandAction)) {
        handleLibraryMoveAction(*move);
        return;
    }
    if (!m_deps.actionExecutor || !result.commandAction) {
        return;
    }
    QPointer<LauncherViewModel> self(this);
    // Each run gets a new number, and only the run stored in m_rowRun can end the wait in
    // rowRunEnded.
    const quint64 run = ++m_rowRuns;
    // The action's message says the text was pasted: it shows once the key stroke has gone out.
    auto pasteStep = [self]() -> std::function<void()> {
        if (!self || !self->m_deps.makePasteStep) {
            return {};
        }
        const auto &last = self->m_deps.actionExecutor->lastResult();
        return self->m_deps.makePasteStep(last ? last->message : std::nullopt);
    };
    bool started = false;
    if (result.hasMultipleActions()) {
        const auto actions = result.allActions();
        // The chosen index is clamped to this row's actions, so an index left from a row with more
        // actions still picks one.
        const auto chosen = actions.value(std::clamp<qsizetype>(m_selectedActionIndex, 0, actions.size() - 1));
        started = m_deps.actionExecutor->executeAction(
            chosen->id(), result.commandAction, [self, run, chosen, pasteStep](bool) {
                if (!self) {
                    return;
                }
                const auto &last = self->m_deps.actionExecutor->lastResult();
                // A result that needs pasting, or a model copy, closes the launcher; any other
                // action leaves it open and ends the run.
                if (last && last->kind == ActionResult::Kind::successNeedsPaste) {
                    self->closeAfterRowRun(pasteStep());
                } else if (std::dynamic_pointer_cast<ModelCopyAction>(chosen)) {
                    self->closeAfterRowRun({});
                } else {
                    self->rowRunEnded(run);
                }
            });
    } else {
        const std::optional<QString> commandId = result.commandId;
        // Read when the action starts, because the completion may run after the text has changed.
        const bool isInstall = InstallModeDecision::evaluate(m_searchText).kind() == InstallModeOutcome::Kind::install;
        started =
            m_deps.actionExecutor->execute(result.commandAction, [self, run, commandId, isInstall, pasteStep](bool) {
                if (!self) {
                    return;
                }
                // Settings clears the text but keeps the launcher open.
                if (commandId == kSettingsCommandId) {
                    self->clearSearch();
                    self->rowRunEnded(run);
                    return;
                }
                const auto &last = self->m_deps.actionExecutor->lastResult();
                // A ready install hands its summary, targets and command to m_onInstallReady and
                // keeps the launcher open.
                if (const InstallReadyData *ready = extractInstallReadyData(last)) {
                    if (self->m_onInstallReady) {
                        self->m_onInstallReady(ready->summary, ready->targets, ready->command);
                    }
                    self->rowRunEnded(run);
                    return;
                }
                // A failed install leaves the command where it was typed, to be mended and run again.
                if (last && last->kind == ActionResult::Kind::failure && isInstall) {
                    self->rowRunEnded(run);
                    return;
                }
                const bool paste = last && last->kind == ActionResult::Kind::successNeedsPaste;
                // Every other outcome closes the launcher, pasting afterwards when the result asks
                // for it.
                self->closeAfterRowRun(paste ? pasteStep() : std::function<void()>());
            });
    }
    // An action the executor did not start leaves m_rowRun unchanged, so no keys are held for it.
    if (started) {
        m_rowRun = run;
    }
}

void LauncherViewModel::rowRunEnded(quint64 run)
{
    if (run != m_rowRun) {
        return; // the launcher hid, or the text changed, while it ran
    }
    // Keys queued behind this run replay now.
    m_rowRun = 0;
    runKeysThatAwaitedResults();
}

void LauncherViewModel::closeAfterRowRun(std::function<void()> afterHide)
{
    // The run stays under way until the launcher has hidden: a Return meanwhile must not run the catalog's row.
    clearSearch();
    closeWith(std::move(afterHide));
}

// --- keyboard --------------------------------------------------------------------------------------------------

std::optional<SearchResult> LauncherViewModel::selectedResult() const
{
    // Reads the same list the view shows, so the index means the same row whether the catalog or
    // the search rows are shown.
    const QList<SearchResult> shown = results();
    if (m_selectedIndex >= 0 && m_selectedIndex < shown.size()) {
        return shown[m_selectedIndex];
    }
    return std::nullopt;
}

qsizetype LauncherViewModel::rowCount() const
{
    // Counts the rows without copying them, using the same rule as results().
    if (!m_searchText.isEmpty()) {
        return m_cachedResults.size();
    }
    qsizetype count = 0;
    for (const CatalogSection &section : m_catalogSections) {
        count += section.results.size();
    }
    return count;
}

void LauncherViewModel::keepSelectionOnARow()
{
    // With no rows, last is 0. With 5 rows and index 7, the index becomes 4 and the chosen action
    // resets.
    const int last = int(std::max<qsizetype>(rowCount() - 1, 0));
    if (m_selectedIndex > last) {
        m_selectedIndex = last;
        m_selectedActionIndex = 0; // the chosen action belonged to the row that went
    }
}

bool LauncherViewModel::keysWait() const
{
    // Keys wait for pending results, or during an opening rescan unless an install text is typed,
    // since an install preview needs no scan.
    return m_awaitingResults || (m_openingRescan != OpeningRescan::none && !m_installText);
}

bool LauncherViewModel::handleKey(const LauncherKeyPress &press)
{
    // Keys also wait behind keys already queued, so all of them replay in the order pressed.
    const bool waits = keysWait() || !m_keysAwaitingResults.isEmpty();
    switch (press.key) {
    case LauncherKey::escape:
        if (hasActiveModal()) {
            // Escape is left to an open picker.
            return false;
        }
        // Otherwise Escape stops a loading install fetch, clears the text and closes the launcher.
        cancelInstallFetch();
        clearSearch();
        closeWith({});
        return true;
    case LauncherKey::returnKey:
        // An open picker owns Return: running the row behind it would act on a list the user cannot see.
        if (hasActiveModal()) {
            return false;
        }
        // One run per press: while the row a key ran is still under way, another Return (or its repeat) adds nothing.
        if (m_rowRun != 0) {
            return true;
        }
        // A Return pressed before the answer arrives is queued and later runs on the rows that
        // answer brings.
        if (waits) {
            awaitResultsFor(press);
            return true;
        }
        return actOnKey(press);
    case LauncherKey::upArrow:
    case LauncherKey::downArrow:
    case LauncherKey::tab:
        if (waits) {
            awaitResultsFor(press);
            return true;
        }
        return actOnKey(press);
    case LauncherKey::other:
        // Repeats of other keys are left unhandled, so a held character keeps typing in the field.
        if (press.isRepeat) {
            return false;
        }
        // Only a character held with Ctrl, Alt or Meta can be a row's action key or the project-picker shortcut;
        // anything else is typing.
        if (!press.character.isEmpty() && (press.command || press.option || press.control)) {
            if (m_rowRun != 0) {
                // A row key while a row runs does nothing; the field still takes what no row claims (Ctrl+A).
                return shortcutActionIndex(press).has_value() || matchesProjectPickerShortcut(press);
            }
            if (waits) {
                awaitResultsFor(press);
                // The field takes the key as it takes one no row claims (Ctrl+A still selects); the project-picker
                // shortcut is kept from it, as its own meaning there (Ctrl+K deletes to the end) would change the
                // text.
                return matchesProjectPickerShortcut(press);
            }
        }
        // Anything not returned above tries the row's action shortcuts, then the project-picker
        // shortcut; false leaves the key to the text field.
        return handleGeneralKey(press);
    }
    return false;
}

bool LauncherViewModel::actOnKey(const LauncherKeyPress &press)
{
    switch (press.key) {
    case LauncherKey::returnKey:
        runSelectedResult();
        return true;
    case LauncherKey::upArrow:
        // Up stops at the first row and down at the last; each move resets the chosen action.
        if (m_selectedIndex > 0) {
            --m_selectedIndex;
            m_selectedActionIndex = 0;
            Q_EMIT changed();
        }
        return true;
    case LauncherKey::downArrow:
        if (m_selectedIndex < rowCount() - 1) {
            ++m_selectedIndex;
            m_selectedActionIndex = 0;
            Q_EMIT changed();
        }
        return true;
    case LauncherKey::tab: {
        // Tab first tries the installed-projects popup, then cycles the chosen action of a row
        // that has several.
        if (openInstalledProjectsPopupForSelectedResult()) {
            return true;
        }
        const std::optional<SearchResult> result = selectedResult();
        if (!result || !result->hasMultipleActions()) {
            // Returning false lets Tab reach the field when the row has a single action.
            return false;
        }
        // The action index wraps around: with 3 actions, index 2 goes to 0.
        m_selectedActionIndex = (m_selectedActionIndex + 1) % int(result->allActions().size());
        Q_EMIT changed();
        return true;
    }
    case LauncherKey::other:
        return handleGeneralKey(press);
    case LauncherKey::escape:
        break;
    }
    return false;
}

void LauncherViewModel::awaitResultsFor(const LauncherKeyPress &press)
{
    // Return and modified characters can run a row; the arrows and Tab only move the selection.
    const bool runsARow = press.key == LauncherKey::returnKey || press.key == LauncherKey::other;
    if (runsARow) {
        // A key's repeats, or a second press of a key that already waits, would run the same row again.
        LauncherKeyPress once = press;
        once.isRepeat = false;
        // The comparison uses the copy with isRepeat cleared, so a repeat and the original count
        // as the same key.
        if (press.isRepeat || m_keysAwaitingResults.contains(once)) {
            return;
        }
        m_keysAwaitingResults.append(once);
        // No pause for more typing: the key says the text is complete. Once the pause is over, the text's search
        // runs.
        if (m_debounceTask != 0) {
            performBackgroundSearch(m_searchText);
        }
        return;
    }
    // The arrows and Tab as often as pressed, held ones included, as they would move over the rows shown.
    m_keysAwaitingResults.append(press);
}

void LauncherViewModel::runKeysThatAwaitedResults()
{
    // As they would act on rows shown, one after the other: a row still running holds the keys behind it until its
    // action has left the launcher open; one that closed it (the text cleared), or a picker that opened, leaves
    // nothing for them.
    while (!m_keysAwaitingResults.isEmpty() && m_rowRun == 0 && !keysWait()) {
        // A picker opened by an earlier key drops the rest of the queue.
        if (hasActiveModal()) {
            m_keysAwaitingResults.clear();
            return;
        }
        // Each key goes through actOnKey as if pressed now; the loop stops once a key starts a row
        // run or makes keys wait again.
        actOnKey(m_keysAwaitingResults.takeFirst());
    }
}

std::optional<qsizetype> LauncherViewModel::shortcutActionIndex(const LauncherKeyPress &press) const
{
    const std::optional<SearchResult> result = selectedResult();
    // Only rows with several actions have action shortcuts, and the first action whose shortcut
    // matches wins.
    if (!result || !result->hasMultipleActions()) {
        return std::nullopt;
    }
    const auto actions = result->allActions();
    for (qsizetype i = 0; i < actions.size(); ++i) {
        const std::optional<QString> shortcut = actions[i]->keyboardShortcut();
        if (shortcut && shortcutTextMatches(*shortcut, press)) {
            return i;
        }
    }
    return std::nullopt;
}

bool LauncherViewModel::handleGeneralKey(const LauncherKeyPress &press)
{
    if (const std::optional<qsizetype> action = shortcutActionIndex(press)) {
        // The matched action becomes the chosen one, and the row runs with it.
        m_selectedActionIndex = int(*action);
        Q_EMIT changed();
        runSelectedResult();
        return true;
    }
    // Otherwise the key opens a project picker only if it is the configured shortcut and the
    // selected row offers a picker.
    return matchesProjectPickerShortcut(press) && openProjectPickerForSelectedResult();
}

bool LauncherViewModel::matchesProjectPickerShortcut(const LauncherKeyPress &press) const
{
    const auto [keyCode, modifiers] =
        m_deps.projectPickerShortcut ? m_deps.projectPickerShortcut() : std::pair<int, int>{40, 0x100};
    const std::optional<int> code = LocalShortcut::virtualKeyCode(press.character);
    // The press must have a virtual code equal to the stored one, and exactly the stored modifiers
    // held.
    return code && *code == keyCode &&
           LocalShortcut::carbonModifiers(press.command, press.shift, press.option, press.control) == modifiers;
}

bool LauncherViewModel::openProjectPickerForSelectedResult()
{
    const std::optional<SearchResult> result = selectedResult();
    if (!result) {
        return false;
    }
    // A global component row opens the copy picker when a GlobalLibraryItem can be built for it,
    // and the move picker otherwise.
    if (const auto move = std::dynamic_pointer_cast<LibraryMoveToProjectAction>(result->commandAction)) {
        // Return moves a global component; the shortcut copies it into projects and keeps it global.
        const std::optional<GlobalLibraryItem> record =
            m_deps.libraryOperations
                ? globalLibraryItem(move->item(), globalComponentName(move->item()), m_deps.libraryOperations->paths())
                : std::nullopt;
        if (record) {
            openPicker(ProjectCopyPicker{*record});
        } else {
            openPicker(MoveTargetPicker{move->item()});
        }
        return true;
    }
    // A paste row asks the combined library which picker fits; any other row has no picker.
    if (std::dynamic_pointer_cast<PasteAction>(result->commandAction)) {
        return resolveAndOpenLibraryPicker(*result);
    }
    return false;
}

void LauncherViewModel::handleLibraryMoveAction(const LibraryMoveToProjectAction &action)
{
    if (m_deps.toasts) {
        m_deps.toasts->showToast(QStringLiteral("Select target Project for ") + action.item().matchKey.normalizedName,
                                 ToastType::info, 4.0);
    }
    // The selection goes back to the first row when the move picker opens.
    m_selectedIndex = 0;
    openPicker(MoveTargetPicker{action.item()});
}

bool LauncherViewModel::openInstalledProjectsPopupForSelectedResult()
{
    return false;
}

std::optional<LauncherViewModel::LibraryPickerRoute>
LauncherViewModel::libraryPickerRoute(const LibraryManagementItem &item, const QString &)
{
    using Kind = LibraryPickerRoute::Kind;
    // An empty entry gets no picker; each other computed state maps to one route.
    switch (item.computedState()) {
    case LibraryManagementItemState::empty:
        return std::nullopt;
    case LibraryManagementItemState::globalIntake:
        return LibraryPickerRoute{Kind::moveItem, item, {}};
    case LibraryManagementItemState::combined:
        // Global and in projects: the user first chooses which copy to act from.
        return LibraryPickerRoute{Kind::combinedItem, item, {}};
    case LibraryManagementItemState::sharedProject:
        return LibraryPickerRoute{Kind::copyFromProjectItem, item, {}};
    }
    return std::nullopt;
}

bool LauncherViewModel::resolveAndOpenLibraryPicker(const SearchResult &result)
{
    std::optional<ToolCategory> category;
    // Only command, skill, agent and workflow rows map to a library category; any other row has no
    // picker.
    switch (result.type) {
    case SearchResultType::command:
        category = ToolCategory::command;
        break;
    case SearchResultType::skill:
        category = ToolCategory::skill;
        break;
    case SearchResultType::agent:
        category = ToolCategory::agent;
        break;
    case SearchResultType::workflow:
        category = ToolCategory::workflow;
        break;
    default:
        return false;
    }
    // The entry is looked up by provider, category and normalized title; a row without a provider
    // uses an empty provider id.
    const LibraryManagementMatchKey key{result.provider.value_or(QString()), *category,
                                        normalizeLibraryName(result.title)};
    const std::optional<LibraryManagementItem> item = resolveLibraryItem(key);
    if (!item) {
        return false;
    }
    const std::optional<LibraryPickerRoute> route = libraryPickerRoute(*item, result.title);
    if (!route) {
        return false;
    }
    using Kind = LibraryPickerRoute::Kind;
    switch (route->kind) {
    case Kind::moveItem:
        openPicker(MoveTargetPicker{route->item});
        break;
    case Kind::copyFromProjectItem:
        openPicker(CopyTargetPicker{route->item});
        break;
    case Kind::combinedItem:
        openPicker(SourcePicker{route->item});
        break;
    case Kind::copyGlobalItem:
        openPicker(ProjectCopyPicker{route->globalItem});
        break;
    }
    return true;
}

QString LauncherViewModel::globalComponentName(const LibraryManagementItem &item) const
{
    // The row shows a folded name; the copy picker looks for the component under the name it has on disk.
    if (m_deps.toolsManager) {
        for (const ToolItem &tool : m_deps.toolsManager->globalToolsSync()) {
            for (const LibraryManagementSource &source : item.sources) {
                // The first global tool whose path equals a global-intake source path gives the
                // name used on disk.
                if (source.kind == LibraryManagementSourceKind::globalIntake && tool.path == source.sourcePath) {
                    return tool.name;
                }
            }
        }
    }
    // Without such a tool, the first source's basename is used, or the normalized name when the
    // entry has no sources.
    return item.sources.isEmpty() ? item.matchKey.normalizedName : item.sources.first().sourceBasename;
}

std::optional<LibraryManagementItem> LauncherViewModel::resolveLibraryItem(const LibraryManagementMatchKey &key) const
{
    // Both the operations and the tools manager are needed; without either, no entry resolves.
    if (!m_deps.libraryOperations || !m_deps.toolsManager) {
        return std::nullopt;
    }
    const QList<Project> projects =
        m_deps.projectRegistry ? m_deps.projectRegistry->validateAllProjectStatuses() : QList<Project>();
    const std::shared_ptr<const ProjectInstallStatusIndex> index =
        m_deps.installStatus ? m_deps.installStatus->getIndex() : std::make_shared<const ProjectInstallStatusIndex>();
    return m_deps.libraryOperations->resolveLibraryItem(key, m_deps.toolsManager->globalToolsSync(), projects, *index);
}

} // namespace mivolk

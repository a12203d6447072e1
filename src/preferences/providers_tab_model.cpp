/*
 * Keeps the Providers tab's state and carries each provider change to the shared store. An edit
 * updates m_providers and the path cache at once and emits providersChanged; runOnStore then
 * queues a store call on a one-thread pool. The result comes back as a StoreOutcome, which
 * applyOutcome handles on this object's thread: an error toast, the onProvidersStored callback,
 * and, for the most recently queued work only, setProviders with the store's list. Sequence
 * numbers, not arrival order, decide which list wins. Sheets and the two confirmations are plain
 * state with change signals, and model endpoints are read and removed through SettingsManager
 * directly.
 */
#include "preferences/providers_tab_model.h"

#include "base/app_logger.h"
#include "base/toast_manager.h"
#include "config/provider_auto_detector.h"
#include "config/settings_manager.h"
#include "platform/file_revealer.h"
#include "projects/project_paths.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace mivolk {

namespace {

const QLoggingCategory &log()
{
    return AppLogger::settingsView();
}

} // namespace

// Built on the store's worker thread and moved back to the GUI thread. When providers is empty,
// the tab keeps its own list.
struct ProvidersTabModel::StoreOutcome {
    std::optional<ProviderStoreError> error;        // shown as an error toast
    std::optional<QList<ProviderConfig>> providers; // the store's list once the work is done
    bool changed = false;                           // providers.json holds another list than before
};

namespace {

using StoreOutcome = ProvidersTabModel::StoreOutcome;

// The outcome of one change: the store's list after it, or, when the change could not be written, the list on
// disk (the store forgets the unwritten one).
template <typename Result>
ProvidersTabModel::StoreOutcome outcomeOfChange(ProviderConfigStore &store, const QList<ProviderConfig> &before,
                                                const Result &result)
{
    // On a failed change the error is kept and the list is read from disk again. If that reload
    // fails too, providers stays empty and changed stays false, so the tab keeps its optimistic
    // list.
    StoreOutcome outcome;
    if (!result) {
        outcome.error = result.error();
        if (auto onDisk = store.reload()) {
            outcome.providers = *onDisk;
        }
        return outcome;
    }
    // load, not reload: after a successful change the list the store now holds is taken.
    auto after = store.load();
    if (!after) {
        outcome.error = after.error();
        return outcome;
    }
    // changed compares with the list taken before the change, so a change that left the list equal
    // does not trigger onProvidersStored.
    outcome.changed = *after != before;
    outcome.providers = *after;
    return outcome;
}

// Logs a store-first edit: its success only when the store saved it (a failed write still answers with the list
// on disk), its failure otherwise.
std::function<void(const StoreOutcome &)> logOutcome(std::function<void()> success, QString failure)
{
    // success runs for any outcome without an error; on failure, the failure text is logged ahead
    // of the store's error message.
    return [success = std::move(success), failure = std::move(failure)](const StoreOutcome &outcome) {
        if (outcome.error) {
            qCCritical(log(), "%s: %s", qUtf8Printable(failure),
                       qUtf8Printable(providerStoreErrorText(*outcome.error)));
        } else {
            success();
        }
    };
}

template <typename Change>
std::function<StoreOutcome(ProviderConfigStore &)> changeWork(Change change)
{
    return [change = std::move(change)](ProviderConfigStore &store) {
        // before is read on the worker thread just ahead of the change, so it reflects all earlier
        // queued work. An unreadable store counts as an empty list, so any non-empty list after
        // the change counts as changed.
        const QList<ProviderConfig> before = store.load().value_or(QList<ProviderConfig>{});
        return outcomeOfChange(store, before, change(store));
    };
}

} // namespace

QString ProvidersTabModel::ActiveSheet::id() const
{
    switch (kind) {
    case SheetKind::addProvider:
        return QStringLiteral("addProvider");
    case SheetKind::addModelProvider:
        return QStringLiteral("addModelProvider");
    case SheetKind::editModelProvider:
        // The record's id is part of the sheet id, so switching from one endpoint's edit sheet to
        // another's counts as a change in setActiveSheet. Without a record the suffix is empty.
        return QStringLiteral("editModelProvider-") + (record ? record->id : QString());
    }
    // Reached only for a kind value outside the enumerators.
    return {};
}

ProvidersTabModel::ProvidersTabModel(Dependencies dependencies, QObject *parent)
    : QObject(parent), m_deps(std::move(dependencies))
{
    // Checked only in debug builds; each of these pointers is later dereferenced without a null
    // test.
    Q_ASSERT(m_deps.store && m_deps.settings && m_deps.toasts && m_deps.fileRevealer);
    if (m_deps.homeDirectory.isEmpty()) {
        m_deps.homeDirectory = QDir::homePath();
    }
    // A single worker thread is what keeps store calls in the order runOnStore queued them, and
    // the sequence check in applyOutcome relies on that order.
    m_storeThread.setMaxThreadCount(1);
    // Endpoints live in the settings, so any settings change is passed on as
    // modelProvidersChanged.
    connect(m_deps.settings, &SettingsManager::settingsChanged, this, &ProvidersTabModel::modelProvidersChanged);
}

ProvidersTabModel::~ProvidersTabModel()
{
    // Outcomes still posted to this object are dropped with it; the writes themselves are not.
    m_storeThread.waitForDone();
}

void ProvidersTabModel::tabShown()
{
    qCDebug(log(), "Provider settings view appeared");
    loadProviders();
}

void ProvidersTabModel::loadProviders()
{
    // No done callback: errors surface only as the toast from applyOutcome and the log lines
    // below.
    runOnStore([](ProviderConfigStore &store) {
        StoreOutcome outcome;
        // From the file each time: a change made meanwhile (here or by another process) shows.
        const auto first = store.reload();
        if (first) {
            qCDebug(log(), "Loaded %lld providers from store", static_cast<long long>(first->size()));
        } else {
            // The store kept the unreadable file aside: it goes on from the defaults.
            qCCritical(log(), "Failed to load providers: %s", qUtf8Printable(providerStoreErrorText(first.error())));
            outcome.error = first.error();
        }
        // Runs even after a failed first read, since the store then goes on from the defaults. A
        // merge error is recorded only when the read did not already fail, so the toast shows the
        // first problem.
        const auto merged = store.mergeNewDefaultProviders();
        if (!merged && !outcome.error) {
            outcome.error = merged.error();
        }
        // A failed merge reads the file again, as outcomeOfChange does for a failed change; a
        // successful merge takes the store's list directly.
        const auto second = merged ? store.load() : store.reload();
        if (!second) {
            qCCritical(log(), "Failed to load providers: %s", qUtf8Printable(providerStoreErrorText(second.error())));
            if (!outcome.error) {
                outcome.error = second.error();
            }
            return outcome;
        }
        outcome.providers = *second;
        // changed is true when the first read failed or the merge altered the list: with 3
        // providers read and 4 after merging, onProvidersStored receives the 4.
        outcome.changed = !first || *first != *second;
        return outcome;
    });
}

QList<ProviderConfig> ProvidersTabModel::displayableProviders() const
{
    return mivolk::displayableProviders(m_providers);
}

std::optional<ProviderConfig> ProvidersTabModel::provider(const QString &id) const
{
    const qsizetype index = indexOf(id);
    return index < 0 ? std::nullopt : std::optional(m_providers.at(index));
}

QSet<QString> ProvidersTabModel::invalidPaths() const
{
    // Before the first load, no path is reported invalid.
    return m_pathCache ? m_pathCache->invalidPaths() : QSet<QString>{};
}

bool ProvidersTabModel::isPathMissing(const QString &path) const
{
    return m_pathCache && m_pathCache->isMissing(path);
}

qsizetype ProvidersTabModel::invalidCount(const ProviderConfig &provider) const
{
    return m_pathCache ? invalidPathCount(provider, m_pathCache->invalidPaths()) : 0;
}

qsizetype ProvidersTabModel::indexOf(const QString &id) const
{
    for (qsizetype i = 0; i < m_providers.size(); ++i) {
        if (m_providers.at(i).id == id) {
            return i;
        }
    }
    return -1;
}

void ProvidersTabModel::setProviders(const QList<ProviderConfig> &providers)
{
    // Captured before the swap. hadCache must be read before updatePathCache creates the cache, so
    // the first load always emits, even with an empty list.
    const QSet<QString> invalidBefore = invalidPaths();
    const bool hadCache = hasPathCache();
    const bool same = providers == m_providers;
    m_providers = providers;
    updatePathCache();
    // Emits when the list differs, when this is the first list, or when the same paths now check
    // differently, such as a folder deleted since the last load.
    if (!same || !hadCache || invalidPaths() != invalidBefore) {
        Q_EMIT providersChanged();
    }
}

void ProvidersTabModel::updatePathCache()
{
    const QStringList paths = allPaths(m_providers);
    if (!m_pathCache) {
        // Created on the first list, which is what hasPathCache reports; later lists only update
        // the paths.
        m_pathCache = std::make_unique<PathValidationCache>(paths, m_deps.pathChecker);
    } else {
        m_pathCache->updatePaths(paths);
    }
}

void ProvidersTabModel::refreshPathCache()
{
    if (!m_pathCache) {
        return;
    }
    const QSet<QString> before = m_pathCache->invalidPaths();
    m_pathCache->refresh();
    // Only a change in the missing set is announced; a refresh that finds the disk as before emits
    // nothing.
    if (m_pathCache->invalidPaths() != before) {
        Q_EMIT providersChanged();
    }
}

void ProvidersTabModel::replaceProvider(qsizetype index, const ProviderConfig &provider)
{
    // No signal or cache update here; the callers do both.
    m_providers[index] = provider;
}

void ProvidersTabModel::runOnStore(StoreWork work, std::function<void(const StoreOutcome &)> done)
{
    // Each request gets a new number, so m_lastSequence always names the newest request and
    // applyOutcome can tell stale outcomes from the latest one.
    const quint64 sequence = ++m_lastSequence;
    ++m_pendingStoreWork;
    ProviderConfigStore *store = m_deps.store;
    // The worker touches only the store and the captured work. The outcome goes back through a
    // queued call with this as context, so applyOutcome runs on this object's thread. The
    // destructor's waitForDone keeps this valid while the worker runs.
    m_storeThread.start([this, store, sequence, work = std::move(work), done = std::move(done)] {
        StoreOutcome outcome = work(*store);
        QMetaObject::invokeMethod(
            this, [this, sequence, outcome = std::move(outcome), done] { applyOutcome(sequence, outcome, done); },
            Qt::QueuedConnection);
    });
}

void ProvidersTabModel::applyOutcome(quint64 sequence, const StoreOutcome &outcome,
                                     const std::function<void(const StoreOutcome &)> &done)
{
    // Counted down for every outcome, stale or not, so hasPendingStoreWork falls to false once the
    // queue is drained.
    --m_pendingStoreWork;
    if (outcome.error) {
        m_deps.toasts->showError(providerStoreErrorText(*outcome.error));
    }
    // Runs for every outcome that changed the file, including older ones whose list will not be
    // shown, so the callback sees each stored state in order.
    if (outcome.changed && outcome.providers && m_deps.onProvidersStored) {
        m_deps.onProvidersStored(*outcome.providers);
    }
    // Only the latest work's list counts: an earlier one would undo the edits made after it was asked for.
    if (sequence == m_lastSequence && outcome.providers) {
        setProviders(*outcome.providers);
    }
    // done runs after the list has been applied.
    if (done) {
        done(outcome);
    }
    Q_EMIT storeWorkFinished();
}

void ProvidersTabModel::toggleProviderEnabled(const ProviderConfig &provider)
{
    const qsizetype index = indexOf(provider.id);
    if (index < 0) {
        return;
    }
    // The flag is flipped on the passed copy, not on the entry in the list, and that copy replaces
    // the entry whole.
    ProviderConfig updated = provider;
    updated.isEnabled = !provider.isEnabled;
    replaceProvider(index, updated);
    Q_EMIT providersChanged();
    // The new value is captured rather than toggled again in the store, so the stored flag matches
    // what the tab shows.
    runOnStore(changeWork([enabled = updated.isEnabled, id = provider.id](ProviderConfigStore &store) {
        return store.setProviderEnabled(enabled, id);
    }));
}

void ProvidersTabModel::addPath(const QString &path, const QString &providerId, ToolCategory category)
{
    // A path already in the category changes nothing, so no store work is queued for a duplicate.
    const bool added = editPaths(providerId, category, [&](QStringList &paths) {
        if (paths.contains(path)) {
            return false;
        }
        paths.append(path);
        return true;
    });
    if (added) {
        runOnStore(changeWork([path, providerId, category](ProviderConfigStore &store) {
            return store.addPath(path, providerId, category);
        }));
    }
}

void ProvidersTabModel::removePath(const QString &path, const QString &providerId, ToolCategory category)
{
    // Only the first copy goes; an emptied category keeps its entry.
    const bool removed = editPaths(providerId, category, [&](QStringList &paths) { return paths.removeOne(path); });
    if (removed) {
        runOnStore(changeWork([path, providerId, category](ProviderConfigStore &store) {
            return store.removePath(path, providerId, category);
        }));
    }
}

bool ProvidersTabModel::editPaths(const QString &providerId, ToolCategory category,
                                  const std::function<bool(QStringList &)> &change)
{
    const qsizetype index = indexOf(providerId);
    if (index < 0) {
        return false;
    }
    ProviderConfig updated = m_providers.at(index);
    // value gives an empty list for a category with no entry, and the insert below then creates
    // the entry.
    QStringList paths = updated.categoryPaths.value(category);
    if (!change(paths)) {
        return false;
    }
    updated.categoryPaths.insert(category, paths);
    replaceProvider(index, updated);
    // The cache learns of the new path before the signal, so the view's missing-folder marks
    // include it.
    updatePathCache();
    Q_EMIT providersChanged();
    return true;
}

bool ProvidersTabModel::createFolder(const QString &path)
{
    const std::optional<QString> folder = absoluteFolderPath(path);
    // mkpath also succeeds when the folder already exists, so the cache is refreshed in that case
    // too. A path that cannot be made absolute makes nothing.
    if (!folder || !QDir().mkpath(*folder)) {
        return false;
    }
    refreshPathCache();
    return true;
}

bool ProvidersTabModel::revealPath(const QString &path)
{
    const std::optional<QString> target = absoluteFolderPath(path);
    if (!target) {
        return false;
    }
    // The folder that holds the path, and only a folder.
    const QString parent = deletingLastPathComponent(*target);
    if (!QFileInfo(parent).isDir()) {
        return false;
    }
    return m_deps.fileRevealer->revealInFileManager(parent);
}

ProviderSuggestions ProvidersTabModel::detectSuggestions(const QString &providerId) const
{
    // Scans the disk synchronously on the calling thread, starting from the model's home folder
    // rather than QDir::homePath.
    const DefaultDirectoryScanner scanner;
    const ProviderAutoDetector detector(scanner, m_deps.homeDirectory);
    return ProviderSuggestions(detector.detect(providerId), m_deps.homeDirectory);
}

bool ProvidersTabModel::canRemoveInvalidPaths() const
{
    return m_pathCache && !m_pathCache->invalidPaths().isEmpty();
}

void ProvidersTabModel::removeAllInvalidPathsTapped()
{
    if (!m_pathCache) {
        return;
    }
    // Judged by the disk as it is now, not as it was when the tab was shown: folders may have been deleted or made
    // since. The badges follow.
    refreshPathCache();
    // The set is taken now and captured by value, so the store removes exactly these paths even if
    // the disk changes before the work runs.
    const QSet<QString> invalid = m_pathCache->invalidPaths();
    if (invalid.isEmpty()) {
        return;
    }
    runOnStore(
        changeWork([invalid](ProviderConfigStore &store) { return store.removeAllInvalidPaths(invalid); }),
        logOutcome(
            [count = invalid.size()] { qCInfo(log(), "Removed %lld invalid paths", static_cast<long long>(count)); },
            QStringLiteral("Failed to remove invalid paths")));
}

void ProvidersTabModel::openAddProviderSheet()
{
    setActiveSheet(ActiveSheet{SheetKind::addProvider, std::nullopt});
}

void ProvidersTabModel::openAddModelProviderSheet()
{
    setActiveSheet(ActiveSheet{SheetKind::addModelProvider, std::nullopt});
}

void ProvidersTabModel::editModelProvider(const MivolkSettings::ModelProviderConfig &record)
{
    // The record is copied into the sheet; later changes to the settings do not reach it.
    setActiveSheet(ActiveSheet{SheetKind::editModelProvider, record});
}

void ProvidersTabModel::editModelProvider(const QString &id)
{
    // Looks the id up in the current settings; an unknown id leaves the sheet as it was.
    for (const MivolkSettings::ModelProviderConfig &record : m_deps.settings->settings().modelProviders) {
        if (record.id == id) {
            editModelProvider(record);
            return;
        }
    }
}

void ProvidersTabModel::closeSheet()
{
    setActiveSheet(std::nullopt);
}

void ProvidersTabModel::setActiveSheet(std::optional<ActiveSheet> sheet)
{
    const QString before = m_activeSheet ? m_activeSheet->id() : QString();
    const QString after = sheet ? sheet->id() : QString();
    m_activeSheet = std::move(sheet);
    // Compared by id, so reopening the same sheet, or the same endpoint with changed fields, emits
    // nothing.
    if (before != after) {
        Q_EMIT activeSheetChanged();
    }
}

void ProvidersTabModel::requestReset()
{
    // Emits only on an actual change, so repeated requests do not signal again.
    if (!m_showResetConfirmation) {
        m_showResetConfirmation = true;
        Q_EMIT resetConfirmationChanged();
    }
}

void ProvidersTabModel::confirmReset()
{
    // The confirmation closes before the reset is queued. The reset makes no local edit, so the
    // list changes only when the store's outcome arrives.
    dismissResetConfirmation();
    runOnStore(changeWork([](ProviderConfigStore &store) { return store.resetToDefaults(); }),
               logOutcome([] { qCInfo(log(), "Reset provider configuration to defaults"); },
                          QStringLiteral("Failed to reset provider configuration to defaults")));
}

void ProvidersTabModel::dismissResetConfirmation()
{
    if (m_showResetConfirmation) {
        m_showResetConfirmation = false;
        Q_EMIT resetConfirmationChanged();
    }
}

void ProvidersTabModel::requestRemoveProvider(const ProviderConfig &provider)
{
    m_providerToRemove = provider;
    Q_EMIT removeConfirmationChanged();
}

QString ProvidersTabModel::removeProviderMessage() const
{
    if (!m_providerToRemove) {
        return {};
    }
    return QStringLiteral("Are you sure you want to remove '") + m_providerToRemove->name +
           QStringLiteral("'? This action cannot be undone.");
}

void ProvidersTabModel::confirmRemoveProvider()
{
    if (m_providerToRemove) {
        // Copied out first because dismissRemoveConfirmation below clears the pending provider.
        // Unlike the path edits, the list changes only when the store answers.
        const ProviderConfig removed = *m_providerToRemove;
        runOnStore(changeWork([id = removed.id](ProviderConfigStore &store) { return store.removeProvider(id); }),
                   logOutcome([name = removed.name] { qCInfo(log(), "Removed provider: %s", qUtf8Printable(name)); },
                              QStringLiteral("Failed to remove provider: ") + removed.name));
    }
    dismissRemoveConfirmation();
}

void ProvidersTabModel::dismissRemoveConfirmation()
{
    if (m_providerToRemove) {
        m_providerToRemove.reset();
        Q_EMIT removeConfirmationChanged();
    }
}

void ProvidersTabModel::addNewProvider(const ProviderConfig &config)
{
    runOnStore(changeWork([config](ProviderConfigStore &store) {
                   auto added = store.addProvider(config);
                   if (!added) {
                       qCCritical(log(), "Failed to add provider: %s",
                                  qUtf8Printable(providerStoreErrorText(added.error())));
                   }
                   return added;
               }),
               [name = config.name](const StoreOutcome &outcome) {
                   if (!outcome.error) {
                       qCInfo(log(), "Added provider: %s", qUtf8Printable(name));
                   }
               });
    // The sheet closes at once, without waiting for the store; a failed add shows only as the
    // error toast and the log line.
    closeSheet();
}

std::unique_ptr<ModelProviderSheetModel> ProvidersTabModel::makeModelProviderSheetModel() const
{
    // Only the two endpoint sheets have a model. addModelProvider passes no record, and
    // editModelProvider passes the one the sheet was opened with.
    if (!m_activeSheet || m_activeSheet->kind == SheetKind::addProvider) {
        return nullptr;
    }
    return std::make_unique<ModelProviderSheetModel>(*m_deps.settings, m_activeSheet->record, m_deps.fetchModels);
}

QList<ProvidersTabModel::ModelProviderRow> ProvidersTabModel::modelProviderRows() const
{
    QList<ModelProviderRow> rows;
    for (const MivolkSettings::ModelProviderConfig &record : m_deps.settings->settings().modelProviders) {
        // Built from the current settings on each call.
        rows.append({record.id, record.name, QStringLiteral("Prefix: ") + record.triggerPrefix,
                     QStringLiteral("URL: ") + record.endpointURL});
    }
    return rows;
}

void ProvidersTabModel::removeModelProvider(const QString &id)
{
    // Goes to the settings directly, not through the store thread; the view hears of it through
    // modelProvidersChanged.
    m_deps.settings->removeModelProvider(id);
}

} // namespace mivolk

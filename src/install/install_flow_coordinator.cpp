/*
 * Runs install flows for the GUI. Fetch, classification and target resolution run on a thread
 * pool, and each result is posted back to the coordinator's thread, where the state is set and
 * stateChanged is emitted. A generation counter, raised by every startFlow and cancelFlow, makes
 * results of an older flow drop on arrival; a shared atomic flag also tells a superseded fetch to
 * stop. startFlow ends in readyToPick or failed. While the picker is open, reResolveTargets can
 * refresh the targets; the picker's answer then goes to continueInstall, which installs and ends
 * completed or failed.
 */
#include "install/install_flow_coordinator.h"

#include "projects/library_management_model.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QThreadPool>

namespace mivolk {

namespace {

using Case = InstallFlowState::Case;

QString classificationReason(const ClassificationResult &classification)
{
    // The first warning explains why classification failed. Without any warning, the reason falls
    // back to "unknown category".
    return classification.warnings.isEmpty() ? QStringLiteral("unknown category")
                                             : classification.warnings.front().description();
}

bool anyEnabled(const QList<InstallTargetOption> &targets)
{
    return std::ranges::any_of(targets, &InstallTargetOption::isEnabled);
}

// The chosen targets again, resolved under `installName`: each chosen location takes its newly resolved target. A
// location the new resolution no longer offers stays in the list disabled, so it is reported as failed, not dropped.
QList<InstallTargetOption> retargeted(const QList<InstallTargetOption> &chosen,
                                      const QList<InstallTargetOption> &resolved)
{
    QList<InstallTargetOption> result;
    for (const InstallTargetOption &target : chosen) {
        // Targets are matched by the key of their location kind, so the newly resolved target
        // replaces the chosen one whatever its other fields hold.
        const QString key = installLocationKey(target.targetKind);
        const auto found = std::ranges::find_if(resolved, [&key](const InstallTargetOption &option) {
            return installLocationKey(option.targetKind) == key;
        });
        if (found != resolved.end()) {
            result.append(*found);
        } else {
            InstallTargetOption gone = target;
            gone.isEnabled = false;
            gone.reason = QStringLiteral("Location no longer available");
            result.append(gone);
        }
    }
    return result;
}

} // namespace

// Every other field keeps its default; the named constructors below fill in only the payload their
// case uses.
InstallFlowState InstallFlowState::of(Case state)
{
    InstallFlowState result;
    result.state = state;
    return result;
}

InstallFlowState InstallFlowState::readyToPick(InstallPickerSummary summary, QList<InstallTargetOption> targets)
{
    InstallFlowState result = of(Case::readyToPick);
    result.summary = std::move(summary);
    result.targets = std::move(targets);
    return result;
}

InstallFlowState InstallFlowState::completed(LibraryInstallSummary summary)
{
    InstallFlowState result = of(Case::completed);
    result.installResult = std::move(summary);
    return result;
}

InstallFlowState InstallFlowState::failed(InstallFlowError error)
{
    InstallFlowState result = of(Case::failed);
    result.error = std::move(error);
    return result;
}

// A null pool falls back to Qt's global pool. Stages sit behind a shared pointer that each
// background task copies.
InstallFlowCoordinator::InstallFlowCoordinator(InstallFlowStages stages, QThreadPool *pool, QObject *parent)
    : QObject(parent), m_stages(std::make_shared<const InstallFlowStages>(std::move(stages))),
      m_pool(pool ? pool : QThreadPool::globalInstance())
{
}

InstallFlowCoordinator::~InstallFlowCoordinator()
{
    // Signals any running fetch to stop, then blocks until every task finishes, since each task
    // captures this and posts back to it.
    if (m_fetchCancelled) {
        *m_fetchCancelled = true;
    }
    for (QFuture<void> &running : m_running) {
        running.waitForFinished();
    }
}

QString InstallFlowCoordinator::displayName(const QString &providerId)
{
    return providerDisplayName(providerId);
}

void InstallFlowCoordinator::setState(InstallFlowState state)
{
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

void InstallFlowCoordinator::runInBackground(std::function<void()> work)
{
    // Finished futures are pruned on each start, so the list holds only tasks that may still be
    // running.
    m_running.removeIf([](const QFuture<void> &future) { return future.isFinished(); });
    m_running.append(QtConcurrent::run(m_pool, std::move(work)));
}

void InstallFlowCoordinator::post(quint64 generation, std::function<void()> apply)
{
    QMetaObject::invokeMethod(
        this,
        [this, generation, apply = std::move(apply)] {
            // A result from a flow older than the latest startFlow or cancelFlow is dropped. For
            // example, a fetch of generation 3 that completes after cancelFlow raised the counter
            // to 4 never sets a state.
            if (generation == m_generation) {
                apply();
            }
        },
        Qt::QueuedConnection);
}

void InstallFlowCoordinator::startFlow(const InstallCommand &command, const QString &addressText)
{
    const quint64 generation = ++m_generation;
    if (m_fetchCancelled) {
        *m_fetchCancelled = true; // the older flow's fetch is no longer wanted
    }
    // Each flow gets its own flag, captured by its task, so a later cancel of this flow never
    // touches an older flow's flag.
    m_fetchCancelled = std::make_shared<std::atomic_bool>(false);
    m_command = command;
    m_providerId = command.providerId;
    setState(InstallFlowState::of(Case::loading));

    runInBackground([this, generation, stages = m_stages, command, addressText, cancelled = m_fetchCancelled] {
        auto fetched =
            stages->fetch(command.url, command.providerId, addressText, [cancelled] { return cancelled->load(); });
        if (!fetched) {
            post(generation, [this, error = fetched.error()] {
                setState(InstallFlowState::failed(InstallFlowError::fetchFailed(error)));
            });
            return;
        }
        const RemoteItemPayload payload = fetched->payload;
        const ClassificationResult classification =
            stages->classify(payload, command.providerId, command.explicitCategory);
        if (!classification.isInstallable()) {
            post(generation, [this, payload, reason = classificationReason(classification)] {
                m_fetchedPayload = payload;
                setState(InstallFlowState::failed(InstallFlowError::classificationFailed(reason)));
            });
            return;
        }
        const QList<InstallTargetOption> targets =
            stages->resolveTargets({command.providerId, *classification.category, classification.installName, {}});
        post(generation, [this, payload, classification, targets, command] {
            m_fetchedPayload = payload;
            m_category = classification.category;
            // The payload and category are stored before the target check, so they stay set even
            // when no target is enabled and the flow fails with noValidTargets.
            if (!anyEnabled(targets)) {
                setState(InstallFlowState::failed(InstallFlowError::of(InstallFlowError::Kind::noValidTargets)));
                return;
            }
            setState(
                InstallFlowState::readyToPick(InstallPickerSummary::from(classification, command.providerId,
                                                                         displayName(command.providerId), command.url),
                                              targets));
        });
    });
}

void InstallFlowCoordinator::reResolveTargets()
{
    // Needs an open picker plus the command and payload of a finished fetch; otherwise nothing
    // happens. The generation is not raised, so a newer flow still drops this task's result.
    if (m_state.state != Case::readyToPick || !m_command || !m_fetchedPayload) {
        return;
    }
    const quint64 generation = m_generation;
    const InstallPickerSummary summary = m_state.summary;
    runInBackground([this, generation, stages = m_stages, command = *m_command, payload = *m_fetchedPayload, summary] {
        const ClassificationResult classification =
            stages->classify(payload, command.providerId, command.explicitCategory);
        // A classification that no longer succeeds leaves the current targets as they are.
        if (!classification.isInstallable()) {
            return;
        }
        const QList<InstallTargetOption> targets =
            stages->resolveTargets({command.providerId, *classification.category, summary.installName, {}});
        post(generation, [this, summary, targets] {
            // The picker may have answered meanwhile; only an open picker takes new targets.
            if (m_state.state == Case::readyToPick) {
                setState(InstallFlowState::readyToPick(summary, targets));
            }
        });
    });
}

void InstallFlowCoordinator::continueInstall(const InstallPickerResult &result, InstallConflictPolicy policy)
{
    if (m_state.state != Case::readyToPick) {
        return;
    }
    switch (result.result) {
    case InstallPickerResult::Case::cancelled:
    case InstallPickerResult::Case::cancelledWithConflicts:
        setState(InstallFlowState::of(Case::cancelled));
        return;
    case InstallPickerResult::Case::noTargetsAvailable:
        setState(InstallFlowState::failed(InstallFlowError::of(InstallFlowError::Kind::noValidTargets)));
        return;
    case InstallPickerResult::Case::confirmed:
        break;
    }
    if (!m_fetchedPayload) {
        setState(InstallFlowState::failed(InstallFlowError::fetchFailed(
            NetworkLoadError{-1, QStringLiteral("No payload available for installation")})));
        return;
    }
    // A changed name is re-resolved only when a category was stored. Without one, the chosen
    // targets are installed as they are.
    const bool renamed = result.installName != m_state.summary.installName && m_category.has_value();
    const std::optional<TargetResolutionInput> renamedInput =
        renamed ? std::optional<TargetResolutionInput>({m_providerId, *m_category, result.installName, {}})
                : std::nullopt;
    const quint64 generation = m_generation;
    // Moving to installing before the task starts makes a second continueInstall fail the
    // readyToPick check above, and cancelFlow no longer applies.
    setState(InstallFlowState::of(Case::installing));

    runInBackground([this, generation, stages = m_stages, payload = *m_fetchedPayload, chosen = result.targets,
                     renamedInput, policy] {
        const QList<InstallTargetOption> targets =
            renamedInput ? retargeted(chosen, stages->resolveTargets(*renamedInput)) : chosen;
        const LibraryInstallSummary summary = stages->install(payload, targets, policy);
        // Discovery state is refreshed only after an install with no failures. Any single failure
        // turns the whole flow failed, carrying the summary.
        if (!summary.hasFailures()) {
            stages->refreshDiscoveryState();
        }
        post(generation, [this, summary] {
            setState(summary.hasFailures() ? InstallFlowState::failed(InstallFlowError::installFailed(summary))
                                           : InstallFlowState::completed(summary));
        });
    });
}

void InstallFlowCoordinator::cancelFlow()
{
    // Only loading and readyToPick can be cancelled; an install runs to its end. Raising the
    // generation drops whatever the running task posts later.
    if (m_state.state != Case::loading && m_state.state != Case::readyToPick) {
        return;
    }
    ++m_generation;
    if (m_fetchCancelled) {
        *m_fetchCancelled = true;
    }
    setState(InstallFlowState::of(Case::cancelled));
}

} // namespace mivolk

#pragma once

#include "install/install_command_parser.h"
#include "install/install_flow_error.h"
#include "install/install_picker_models.h"
#include "install/library_item_install_service.h"
#include "install/remote_item_payload.h"
#include "install/remote_library_item_classifier.h"
#include "projects/provider_install_target_resolver.h"

#include <QtCore/QFuture>
#include <QtCore/QList>
#include <QtCore/QObject>

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

namespace mivolk {

struct InstallFlowServices;

// The five steps of a remote install, each a plain blocking function that may run on any thread.
struct InstallFlowStages {
    // addressText: the address as typed, passed through so the token's host is compared as written.
    std::function<std::expected<RemoteItemFetchResult, FetchFailure>(const QUrl &url, const QString &providerId,
                                                                     const QString &addressText,
                                                                     const std::function<bool()> &isCancelled)>
        fetch;
    std::function<ClassificationResult(const RemoteItemPayload &payload, const QString &providerId,
                                       std::optional<ToolCategory> forcedCategory)>
        classify;
    std::function<QList<InstallTargetOption>(const TargetResolutionInput &input)> resolveTargets;
    std::function<LibraryInstallSummary(const RemoteItemPayload &payload, const QList<InstallTargetOption> &targets,
                                        InstallConflictPolicy policy)>
        install;
    std::function<void()> refreshDiscoveryState;
};

struct InstallFlowState {
    enum class Case { readyToPick, completed, failed, idle, loading, installing, cancelled };

    Case state = Case::idle;
    InstallPickerSummary summary;          // readyToPick
    QList<InstallTargetOption> targets;    // readyToPick: all of them, disabled ones included
    LibraryInstallSummary installResult;   // completed
    std::optional<InstallFlowError> error; // failed

    // idle, loading and installing are on the way somewhere; a caller waiting for a step keeps waiting.
    bool isTransitional() const { return state == Case::idle || state == Case::loading || state == Case::installing; }

    static InstallFlowState of(Case state);
    static InstallFlowState readyToPick(InstallPickerSummary summary, QList<InstallTargetOption> targets);
    static InstallFlowState completed(LibraryInstallSummary summary);
    static InstallFlowState failed(InstallFlowError error);
};

// Runs one remote install at a time: fetch, classify, resolve targets, wait for the picker, write, refresh the
// install-status index. Lives on the GUI thread; the steps run on the pool and their outcome is applied back on the
// GUI thread, and only when no newer flow or cancel came in meanwhile. Operations return at once; stateChanged()
// tells when the state moved on.
class InstallFlowCoordinator final : public QObject {
    Q_OBJECT

public:
    explicit InstallFlowCoordinator(InstallFlowStages stages, QThreadPool *pool = nullptr, QObject *parent = nullptr);
    // Waits for steps still running; a running fetch is told to stop first.
    ~InstallFlowCoordinator() override;

    // The application's coordinator: the default stages over the given providers and services.
    static std::unique_ptr<InstallFlowCoordinator> create(const QList<ProviderConfig> &providerConfigs,
                                                          const InstallFlowServices &services);

    const InstallFlowState &state() const { return m_state; }

    void startFlow(const InstallCommand &command, const QString &addressText = {});
    // Only while the picker is open.
    void reResolveTargets();
    // Only while the picker is open. A confirmed name that differs from the one offered re-resolves the chosen
    // locations under that name, so the files are written under the name the user gave.
    void continueInstall(const InstallPickerResult &result, InstallConflictPolicy policy);
    // Launcher closed or Escape: a fetch in progress is stopped and its outcome dropped, nothing is written. A write
    // already under way is not interrupted (it keeps each target whole).
    void cancelFlow();

    static QString displayName(const QString &providerId);

Q_SIGNALS:
    void stateChanged();

private:
    void setState(InstallFlowState state);
    void runInBackground(std::function<void()> work);
    // Applies on the GUI thread, unless a newer flow or a cancel came in since `generation` was taken.
    void post(quint64 generation, std::function<void()> apply);

    std::shared_ptr<const InstallFlowStages> m_stages;
    QThreadPool *m_pool;
    InstallFlowState m_state;
    std::optional<InstallCommand> m_command;
    std::optional<RemoteItemPayload> m_fetchedPayload;
    std::optional<ToolCategory> m_category;
    QString m_providerId;
    quint64 m_generation = 0;
    std::shared_ptr<std::atomic_bool> m_fetchCancelled;
    QList<QFuture<void>> m_running;
};

} // namespace mivolk

#pragma once

#include "config/mivolk_settings.h"
#include "config/provider_config_store.h"
#include "config/tool_model.h"
#include "preferences/model_provider_sheet_model.h"
#include "preferences/path_validation_cache.h"
#include "preferences/provider_display.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QThreadPool>

#include <functional>
#include <memory>
#include <optional>

namespace mivolk {

class SettingsManager;
class ToastManager;
class FileRevealer;

// The Providers tab: the providers of providers.json with their folders per category, which of those folders are
// missing on disk, the sheet or confirmation on show, and the model endpoints of the settings.
//
// Every change of a provider shows at once in providers() and goes to the shared ProviderConfigStore on one worker
// thread, in the order the changes were made. When the store's work for the latest change is done, the list becomes
// the store's list, so a reload never drops an edit still on its way and an edit the store could not write gives
// way to what is on disk. A failed write is shown as an error toast. GUI thread.
class ProvidersTabModel : public QObject {
    Q_OBJECT
public:
    enum class SheetKind { addProvider, addModelProvider, editModelProvider };
    struct ActiveSheet {
        SheetKind kind = SheetKind::addProvider;
        std::optional<MivolkSettings::ModelProviderConfig> record; // the endpoint edited
        // "addProvider", "addModelProvider", "editModelProvider-" + the record's id
        QString id() const;
    };
    // One row of the "Model APIs" section; the key is never part of it.
    struct ModelProviderRow {
        QString id;
        QString name;
        QString prefixLine; // "Prefix: " + trigger prefix
        QString urlLine;    // "URL: " + endpoint address
        bool operator==(const ModelProviderRow &) const = default;
    };

    struct Dependencies {
        ProviderConfigStore *store = nullptr; // the application's one store over providers.json
        SettingsManager *settings = nullptr;
        ToastManager *toasts = nullptr;
        FileRevealer *fileRevealer = nullptr; // "Show in File Manager"
        QString homeDirectory;                // where suggested folders are looked for
        // After a change reached providers.json, with the stored list: the install flow starts over with it.
        std::function<void(const QList<ProviderConfig> &)> onProvidersStored;
        PathValidationCache::Checker pathChecker;         // none: the disk
        ModelProviderSheetModel::FetchModels fetchModels; // none: the model client
    };

    explicit ProvidersTabModel(Dependencies dependencies, QObject *parent = nullptr);
    // Waits for the store's pending work: every change the user made is written.
    ~ProvidersTabModel() override;

    // The tab came on screen: loads providers.json again and merges new defaults.
    void tabShown();
    void loadProviders();

    const QList<ProviderConfig> &providers() const { return m_providers; }
    QList<ProviderConfig> displayableProviders() const;
    std::optional<ProviderConfig> provider(const QString &id) const;
    // Whether a first load has completed (until then no folder is marked missing).
    bool hasPathCache() const { return m_pathCache != nullptr; }
    QSet<QString> invalidPaths() const;
    bool isPathMissing(const QString &path) const;
    qsizetype invalidCount(const ProviderConfig &provider) const;
    // Store work queued or running (for tests and the end of the tab's life).
    bool hasPendingStoreWork() const { return m_pendingStoreWork > 0; }

    // Changes, as the provider sections and path editors ask for them.
    void toggleProviderEnabled(const ProviderConfig &provider);
    void addPath(const QString &path, const QString &providerId, ToolCategory category);
    void removePath(const QString &path, const QString &providerId, ToolCategory category);
    void refreshPathCache();
    // "Create Folder": makes the folder with its missing parents ("~" expanded, absolute paths only), then checks
    // the folders again. False when nothing was made.
    bool createFolder(const QString &path);
    // "Show in File Manager": opens the folder that holds the path, when it is a folder.
    bool revealPath(const QString &path);
    // The empty state's suggestions for a provider: its category folders found in "~/.<id>".
    ProviderSuggestions detectSuggestions(const QString &providerId) const;

    // Toolbar.
    bool canRemoveInvalidPaths() const;
    // Checks the folders on disk again and removes exactly those missing now, from every provider.
    void removeAllInvalidPathsTapped();
    void openAddProviderSheet();
    void openAddModelProviderSheet();
    void requestReset();

    // Confirmations.
    bool showsResetConfirmation() const { return m_showResetConfirmation; }
    void confirmReset();
    void dismissResetConfirmation();
    void requestRemoveProvider(const ProviderConfig &provider);
    std::optional<ProviderConfig> providerToRemove() const { return m_providerToRemove; }
    // "Are you sure you want to remove '<name>'? This action cannot be undone."; empty with no provider pending.
    QString removeProviderMessage() const;
    void confirmRemoveProvider();
    void dismissRemoveConfirmation();

    // Sheets.
    std::optional<ActiveSheet> activeSheet() const { return m_activeSheet; }
    void editModelProvider(const MivolkSettings::ModelProviderConfig &record);
    // The endpoint with that id as the settings hold it now; nothing when there is none.
    void editModelProvider(const QString &id);
    void closeSheet();
    // The add-provider sheet's "Add": stores the provider and closes the sheet.
    void addNewProvider(const ProviderConfig &config);
    // The model of the endpoint sheet on show; none when no endpoint sheet is active.
    std::unique_ptr<ModelProviderSheetModel> makeModelProviderSheetModel() const;
    const QString &homeDirectory() const { return m_deps.homeDirectory; }

    // "Model APIs".
    QList<ModelProviderRow> modelProviderRows() const;
    void removeModelProvider(const QString &id);

Q_SIGNALS:
    // The provider list or the missing folders changed.
    void providersChanged();
    void modelProvidersChanged();
    void activeSheetChanged();
    void resetConfirmationChanged();
    void removeConfirmationChanged();
    // The store finished a piece of work (tests wait on it).
    void storeWorkFinished();

public:
    // What a piece of the store's work came to (providers_tab_model.cpp).
    struct StoreOutcome;

private:
    using StoreWork = std::function<StoreOutcome(ProviderConfigStore &)>;
    // Runs work on the store's thread; then, on this thread, reports a failure and shows the store's list when no
    // later work is queued, then runs done.
    void runOnStore(StoreWork work, std::function<void(const StoreOutcome &)> done = {});
    void applyOutcome(quint64 sequence, const StoreOutcome &outcome,
                      const std::function<void(const StoreOutcome &)> &done);
    void setProviders(const QList<ProviderConfig> &providers);
    void updatePathCache();
    void replaceProvider(qsizetype index, const ProviderConfig &provider);
    // Changes one category's folders of the provider in the list at once; change answers false when it changed
    // nothing. Answers whether the list changed.
    bool editPaths(const QString &providerId, ToolCategory category, const std::function<bool(QStringList &)> &change);
    qsizetype indexOf(const QString &id) const;
    void setActiveSheet(std::optional<ActiveSheet> sheet);

    Dependencies m_deps;
    QList<ProviderConfig> m_providers;
    std::unique_ptr<PathValidationCache> m_pathCache;
    bool m_showResetConfirmation = false;
    std::optional<ProviderConfig> m_providerToRemove;
    std::optional<ActiveSheet> m_activeSheet;
    quint64 m_lastSequence = 0;
    int m_pendingStoreWork = 0;
    QThreadPool m_storeThread; // one thread: the store's work runs in the order it was asked for
};

} // namespace mivolk

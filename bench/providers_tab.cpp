// The Providers tab with 12 providers, each with 5 categories of 20 folders (half of them missing on disk): the tab
// built, shown, loaded from providers.json, every folder checked on disk, laid out and one frame painted; and shown
// again. Then the endpoint test: the longest the GUI thread is held while a model list is fetched from a slow
// loopback endpoint and the sheet shows the outcome.
#include "desktop_bench.h"

#include "base/toast_manager.h"
#include "config/provider_config_store.h"
#include "config/settings_manager.h"
#include "platform/file_revealer.h"
#include "platform/memory_secret_store.h"
#include "preferences/model_provider_sheet_model.h"
#include "preferences/providers_tab_model.h"
#include "support/loopback_http_server.h"
#include "ui/preferences/providers/model_provider_sheet.h"
#include "ui/preferences/providers/provider_section_view.h"
#include "ui/preferences/providers/providers_tab_view.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QSaveFile>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <memory>

using namespace mivolk;

namespace {

constexpr int kProviders = 12;
constexpr int kFoldersPerCategory = 20;

class NoRevealer final : public FileRevealer {
public:
    bool revealInFileManager(const QString &) override { return true; }
};

// A home with the providers file and half of its folders; the settings beside it.
struct Home {
    QTemporaryDir dir;
    SystemClock clock;
    QtScheduler scheduler;
    MemorySecretStore secrets;
    bench::NoToastPanels panels;
    NoRevealer revealer;
    std::unique_ptr<SettingsManager> settings;
    std::unique_ptr<ToastManager> toasts;
    std::unique_ptr<ProviderConfigStore> store;

    Home()
    {
        const QString home = dir.path();
        // The six built-in providers (so the merge adds nothing) and six more, all switched on.
        QList<ProviderConfig> providers = ProviderConfigStore::defaultConfigs(home);
        for (int i = providers.size(); i < kProviders; ++i) {
            providers.append({QStringLiteral("tool%1").arg(i), QStringLiteral("Tool %1").arg(i), true, {}});
        }
        int made = 0;
        for (ProviderConfig &provider : providers) {
            provider.isEnabled = true;
            for (ToolCategory category : kAllToolCategories) {
                QStringList &paths = provider.categoryPaths[category];
                for (int n = 0; paths.size() < kFoldersPerCategory; ++n) {
                    paths.append(home + QStringLiteral("/%1/%2/folder-%3").arg(provider.id, toString(category)).arg(n));
                }
                for (const QString &path : paths) {
                    if (made++ % 2 == 0) {
                        QDir().mkpath(path);
                    }
                }
            }
        }
        QJsonArray array;
        for (const ProviderConfig &provider : providers) {
            array.append(provider.toJson());
        }
        const QString file = home + QStringLiteral("/Pexil/providers.json");
        QDir().mkpath(home + QStringLiteral("/Pexil"));
        QSaveFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(QJsonDocument(array).toJson());
        out.commit();

        settings = std::make_unique<SettingsManager>(
            SettingsManager::Locations{home + QStringLiteral("/Mivolk/"), home}, secrets, clock);
        toasts = std::make_unique<ToastManager>(scheduler, panels);
        store = std::make_unique<ProviderConfigStore>(file, clock, home);
    }

    std::unique_ptr<ProvidersTabView> makeTab()
    {
        ProvidersTabModel::Dependencies deps;
        deps.store = store.get();
        deps.settings = settings.get();
        deps.toasts = toasts.get();
        deps.fileRevealer = &revealer;
        deps.homeDirectory = dir.path();
        auto view = std::make_unique<ProvidersTabView>(std::make_unique<ProvidersTabModel>(std::move(deps)));
        view->resize(720, 600);
        return view;
    }
};

Home &home()
{
    static Home *made = new Home; // lives until the process ends
    return *made;
}

// Shown, loaded, checked, laid out and painted: what a person sees when the tab comes up.
bool showAndPaint(ProvidersTabView &view, QImage &frame)
{
    view.tabShown();
    if (!bench::runEventsUntil(
            [&] { return !view.model().hasPendingStoreWork() && !view.rebuildPending() && view.isVisible(); })) {
        return false;
    }
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    view.render(&painter);
    return view.providerSections().size() == kProviders;
}

void BM_ProvidersTabBuiltShownAndPainted(benchmark::State &state)
{
    QImage frame(720, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        std::unique_ptr<ProvidersTabView> view = home().makeTab();
        view->show();
        if (!showAndPaint(*view, frame)) {
            state.SkipWithError("the tab did not load its providers");
            return;
        }
        state.PauseTiming();
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["providers"] = kProviders;
    state.counters["folders"] = kProviders * 5 * kFoldersPerCategory;
}
BENCHMARK(BM_ProvidersTabBuiltShownAndPainted)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProvidersTabShownAgain(benchmark::State &state)
{
    QImage frame(720, 600, QImage::Format_ARGB32_Premultiplied);
    std::unique_ptr<ProvidersTabView> view = home().makeTab();
    view->show();
    showAndPaint(*view, frame);
    for (auto _ : state) {
        if (!showAndPaint(*view, frame)) {
            state.SkipWithError("the tab did not load its providers");
            return;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_ProvidersTabShownAgain)->Unit(benchmark::kMillisecond)->UseRealTime();

// The GUI thread's longest single stretch, from "Test Connection" to the result line on screen, against an endpoint
// that answers 2,000 models after 200 ms.
void BM_EndpointTestLongestGuiStretch(benchmark::State &state)
{
    QJsonArray models;
    for (int i = 0; i < 2000; ++i) {
        models.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("model-%1").arg(i)}});
    }
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("data"), models}}).toJson();
    test::LoopbackHttpServer server([body](const test::RecordedRequest &) {
        test::CannedResponse answer = test::CannedResponse::json(body);
        answer.delayMs = 200;
        return answer;
    });
    double longestMs = 0;
    for (auto _ : state) {
        auto model = std::make_unique<ModelProviderSheetModel>(*home().settings, std::nullopt);
        ModelProviderSheetModel *sheetModel = model.get();
        ModelProviderSheet sheet(std::move(model));
        sheet.show();
        sheetModel->setEndpointURL(server.url(QStringLiteral("/v1/models")).toString());
        sheetModel->setApiKey(QStringLiteral("sk-bench"));
        QCoreApplication::processEvents();

        QElapsedTimer stretch;
        stretch.start();
        sheetModel->testConnection();
        double longest = stretch.nsecsElapsed() / 1e6;
        while (sheetModel->isTestingConnection()) {
            stretch.restart();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            longest = std::max(longest, stretch.nsecsElapsed() / 1e6);
        }
        stretch.restart();
        QCoreApplication::processEvents(QEventLoop::AllEvents); // the result line laid out and painted
        longest = std::max(longest, stretch.nsecsElapsed() / 1e6);
        if (sheetModel->testResult() != QStringLiteral("Success: Fetched 2000 models.")) {
            state.SkipWithError("the test did not fetch the models");
            return;
        }
        longestMs = std::max(longestMs, longest);
    }
    state.counters["longest_gui_stretch_ms"] = longestMs;
}
BENCHMARK(BM_EndpointTestLongestGuiStretch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    return bench::runDesktopBenchmarks(argc, argv, "mivolk_bench_providers_tab");
}

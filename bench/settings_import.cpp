// "Keep Existing (Add Missing)" of a settings file of 100,000 quick links (about 13 MB, under the 16 MB the import
// reads) into settings that hold a few: the whole time the window's thread spends in it, reading, checking, merging
// and weighing the result (target: under 1 s). The merged settings.json would pass 16 MB, so the import ends in its
// refusal and every iteration starts from the same settings.
#include "base/scheduler.h"
#include "config/settings_manager.h"
#include "platform/memory_secret_store.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>

using namespace mivolk;

namespace {

constexpr int kQuickLinks = 100'000;

MivolkSettings::QuickLinkData quickLink(const QString &id)
{
    return {id,
            QStringLiteral("Link ") + id,
            QStringLiteral("https://example.org/") + id,
            std::nullopt,
            {},
            std::nullopt,
            0,
            0,
            false};
}

void BM_KeepExistingImportOf100000QuickLinks(benchmark::State &state)
{
    QTemporaryDir dir;
    SystemClock clock;
    MemorySecretStore secrets;
    SettingsManager settings{{dir.path() + QStringLiteral("/config/"), {}}, secrets, clock};
    for (int i = 0; i < 10; ++i) {
        settings.addQuickLink(quickLink(QStringLiteral("mine-%1").arg(i)));
    }

    MivolkSettings imported = MivolkSettings::makeDefault(clock.now());
    imported.quickLinks.reserve(kQuickLinks);
    for (int i = 0; i < kQuickLinks; ++i) {
        imported.quickLinks.append(quickLink(QString::number(i)));
    }
    const QString path = dir.path() + QStringLiteral("/import.json");
    QFile file(path);
    const QByteArray json = QJsonDocument(imported.toJson()).toJson(QJsonDocument::Compact);
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size()) {
        state.SkipWithError("could not write the import file");
        return;
    }
    file.close();

    bool refused = false;
    for (auto _ : state) {
        refused = !settings.importFromFile(path, /*overwriteExisting=*/false).has_value();
    }
    state.counters["fileMB"] = double(json.size()) / (1024 * 1024);
    state.counters["refused"] = refused ? 1 : 0;
}
BENCHMARK(BM_KeepExistingImportOf100000QuickLinks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

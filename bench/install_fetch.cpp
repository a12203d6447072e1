// Folder fetches from a loopback HTTPS server: a 10 MB archive of 1,000 files downloaded, unpacked and read, and a
// compression bomb (a gigabyte of zeros packed to about a megabyte) refused. Targets: the archive under 1 s with peak
// memory growth under 40 MB; the bomb refused within 2 s and 50 MB. The counters report the peak growth of the
// resident set (the in-process server's own buffers included) in MB.
#include "install/remote_library_item_fetcher.h"
#include "support/https_fixture.h"
#include "support/temp_home.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

using namespace mivolk;

namespace {

// Resident set in kB: the current size, or the peak since the last reset.
long residentKb(const char *key)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key, 0) == 0) {
            return std::stol(line.substr(std::string(key).size()));
        }
    }
    return 0;
}

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

QByteArray tenMegabyteArchive()
{
    QList<test::TreeFile> files;
    QRandomGenerator random(7);
    for (int i = 0; i < 1000; ++i) {
        QByteArray content(10'000, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32 *>(content.data()), content.size() / 4);
        files.append({QStringLiteral("skills/set/c%1/file%2.md").arg(i % 100).arg(i), content, {}});
    }
    return test::zipTree(files);
}

QByteArray bombArchive()
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("owner-repo-abc123/skills/set"));
    QFile big(dir.filePath("owner-repo-abc123/skills/set/zeros.bin"));
    big.open(QIODevice::WriteOnly);
    big.resize(1'000'000'000);
    big.close();
    QProcess zip;
    zip.setWorkingDirectory(dir.path());
    zip.start("zip", {"-q", "-r", "bomb.zip", "owner-repo-abc123"});
    zip.waitForFinished(-1);
    return test::readFile(dir.filePath("bomb.zip"));
}

void runFetch(benchmark::State &state, const QByteArray &archive, bool expectSuccess)
{
    test::HttpsFixture https([archive](const test::RecordedRequest &) {
        return test::CannedResponse{200, {{"Content-Type", "application/zip"}}, archive};
    });
    QTemporaryDir temp;
    const RemoteLibraryItemFetcher fetcher(https.client(), test::kTestHosts, {}, temp.path());
    const QUrl folder("https://github.test/o/r/tree/main/skills/set");
    long peakGrowthKb = 0;
    for (auto _ : state) {
        const long before = residentKb("VmRSS:");
        resetPeak();
        const auto result = fetcher.fetch(folder, QStringLiteral("claude"));
        peakGrowthKb = std::max(peakGrowthKb, residentKb("VmHWM:") - before);
        if (result.has_value() != expectSuccess) {
            state.SkipWithError(result ? "the fetch succeeded" : errorDescription(result.error()).toUtf8().constData());
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    state.counters["archive_MB"] = archive.size() / 1e6;
    state.counters["peak_growth_MB"] = peakGrowthKb / 1024.0;
}

void BM_FetchTenMegabyteFolder(benchmark::State &state)
{
    static const QByteArray archive = tenMegabyteArchive();
    runFetch(state, archive, true);
}

void BM_RefuseCompressionBomb(benchmark::State &state)
{
    static const QByteArray archive = bombArchive();
    runFetch(state, archive, false);
}

} // namespace

BENCHMARK(BM_FetchTenMegabyteFolder)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RefuseCompressionBomb)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    test::TempHome home;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

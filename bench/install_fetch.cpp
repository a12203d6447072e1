// Folder fetches from a loopback HTTPS server: a 10 MB archive of 1,000 files downloaded, unpacked and read, and a
// compression bomb (a gigabyte of zeros packed to about a megabyte) refused. Targets: the archive under 1 s with peak
// memory growth under 40 MB; the bomb refused within 2 s and 50 MB. The counters report the peak growth of the
// resident set (the in-process server's own buffers included) in MB.
//
// Unpackings alone, of a 19,000-entry archive and of one file 1,900 folders deep. Most of their time is unzip's, so
// their CPU time is the process's own (unzip's left out), and the counters set its user CPU beside unzip's, in ms per
// unpacking: a change in what the checks of an archive cost shows there.
#include "install/fetch_work_folder.h"
#include "install/remote_library_item_fetcher.h"
#include "install/zip_archive_extractor.h"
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

#include <sys/resource.h>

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

// A temp folder holding one archive, made once.
struct PackedArchive {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("archive.zip"));

    explicit PackedArchive(const QByteArray &bytes) { test::writeFile(path, bytes); }
};

// 19,000 entries packed with the zip tool: the top folder, 9 folders in it and 18,990 small files in those.
QByteArray nineteenThousandEntries()
{
    QList<test::TreeFile> files;
    for (int i = 0; i < 18'990; ++i) {
        files.append({QStringLiteral("c%1/file%2.md").arg(i % 9).arg(i), QByteArrayLiteral("x\n"), {}});
    }
    return test::zipTree(files);
}

// The file is the archive's one entry: with a record for each folder on its way, unzip alone would take minutes, as
// it walks the whole path again for each.
QByteArray fileNineteenHundredFoldersDeep()
{
    return test::buildZip(
        {{QStringLiteral("owner-repo-abc123/") + QStringLiteral("d/").repeated(1'900) + QStringLiteral("file.md"),
          QByteArrayLiteral("x\n")}});
}

// User CPU time in ms spent so far by this process, or by its children that ended.
double userMs(int who)
{
    struct rusage usage {};
    ::getrusage(who, &usage);
    return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3;
}

void runUnpacking(benchmark::State &state, const PackedArchive &archive)
{
    const ZipArchiveExtractor extractor;
    const QString destination = archive.dir.filePath(QStringLiteral("extracted"));
    double ownMs = 0;
    double unzipMs = 0;
    for (auto _ : state) {
        const double ownBefore = userMs(RUSAGE_SELF);
        const double unzipBefore = userMs(RUSAGE_CHILDREN);
        const auto result = extractor.extract(archive.path, destination);
        ownMs += userMs(RUSAGE_SELF) - ownBefore;
        unzipMs += userMs(RUSAGE_CHILDREN) - unzipBefore;
        if (!result) {
            state.SkipWithError(errorDescription(result.error()).toUtf8().constData());
            break;
        }
        state.PauseTiming();
        removeUnpackedTree(destination);
        state.ResumeTiming();
    }
    const double runs = std::max<double>(1, double(state.iterations()));
    state.counters["own_user_ms"] = ownMs / runs;
    state.counters["unzip_user_ms"] = unzipMs / runs;
    state.counters["own_per_unzip"] = unzipMs > 0 ? ownMs / unzipMs : 0;
}

void BM_UnpackNineteenThousandEntries(benchmark::State &state)
{
    static const PackedArchive archive(nineteenThousandEntries());
    runUnpacking(state, archive);
}

void BM_UnpackAFileNineteenHundredFoldersDeep(benchmark::State &state)
{
    static const PackedArchive archive(fileNineteenHundredFoldersDeep());
    runUnpacking(state, archive);
}

} // namespace

BENCHMARK(BM_FetchTenMegabyteFolder)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RefuseCompressionBomb)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_UnpackNineteenThousandEntries)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_UnpackAFileNineteenHundredFoldersDeep)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

int main(int argc, char **argv)
{
    test::TempHome home;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

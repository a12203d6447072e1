// Building the combined library from 10,000 global and project components must stay under 100 ms with the files in
// the page cache, on one core.
#include "projects/library_management_index.h"

#include <benchmark/benchmark.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

using namespace mivolk;

namespace {

// Holds the two lists the index is built from; each project component is paired with the display
// name of its project, such as "Project 3".
struct Inputs {
    QList<ToolItem> globalTools;
    QList<std::pair<ProjectComponent, QString>> projectComponents;
};

// Makes the file's parent folders, then writes one byte so the path exists on disk; a failed open
// is ignored and leaves no file.
void touch(const QString &path)
{
    // section(..., 0, -2) drops the last path part, giving the folder that holds the file.
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write("x");
    }
}

// 4,000 global components (five providers) and 6,000 project components in 12 projects; most project components
// share their name with a global one, some names carry diacritics, and one in ten paths no longer exists.
const Inputs &inputs()
{
    // Static so the folder lives as long as the data that points into it, and every run reuses the
    // same files.
    static QTemporaryDir dir;
    // Built once, on the first call, by the lambda invoked right away.
    static const Inputs data = [] {
        Inputs result;
        const QStringList providers = {QStringLiteral("claude"), QStringLiteral("antigravity"), QStringLiteral("codex"),
                                       QStringLiteral("cursor"), QStringLiteral("opencode")};
        // Every seventh index gets the accented prefix: 14 gives "Révièw-14", while 15 gives
        // "component-15".
        const auto name = [](int i) {
            return (i % 7 == 0 ? QStringLiteral("R\u00E9vi\u00E8w-") : QStringLiteral("component-")) +
                   QString::number(i);
        };
        // A skill is a folder holding SKILL.md; any other category is a file named after the
        // component, in a folder named after the category plus "s".
        const auto makePath = [&](const QString &base, ToolCategory category, const QString &component, int i) {
            QString path;
            if (category == ToolCategory::skill) {
                path = base + QStringLiteral("/skills/") + component + QStringLiteral("/SKILL.md");
            } else {
                path = base + QLatin1Char('/') + toString(category) + QStringLiteral("s/") + component +
                       QStringLiteral(".md");
            }
            // Indices divisible by ten are never written, so those paths do not exist on disk.
            if (i % 10 != 0) {
                touch(path);
            }
            return path;
        };
        for (int i = 0; i < 4000; ++i) {
            const QString provider = providers.at(i % providers.size());
            // The category moves on every five components and cycles through the first five
            // entries of kAllToolCategories: i = 27 gives (27 / 5) % 5 = 0.
            const ToolCategory category = kAllToolCategories.at((i / 5) % 5);
            const QString base = dir.path() + QStringLiteral("/global/") + provider;
            result.globalTools.append(ToolItem{
                QUuid::createUuid(), name(i), category, makePath(base, category, name(i), i), provider, {}, {}});
        }
        for (int i = 0; i < 6000; ++i) {
            const QString provider = providers.at(i % providers.size());
            const ToolCategory category = kAllToolCategories.at((i / 5) % 5);
            const int project = i % 12;
            const QString base =
                dir.path() + QStringLiteral("/project-") + QString::number(project) + QStringLiteral("/.") + provider;
            // Wrapping at 5000 makes indices 0 to 3999 and 5000 to 5999 reuse global names (5999
            // gives "component-999"), while 4000 to 4999 have no global match.
            const QString component = name(i % 5000);
            result.projectComponents.append(
                {ProjectComponent{
                     QUuid::createUuid(), component, category, makePath(base, category, component, i), provider, {}},
                 QStringLiteral("Project ") + QString::number(project)});
        }
        return result;
    }();
    return data;
}

void BM_BuildLibraryIndexFrom10000Components(benchmark::State &state)
{
    const Inputs &data = inputs();
    const ProviderTargetPaths paths;
    // Built once outside the timed loop, only to report how many combined items come out.
    qsizetype items = LibraryManagementIndex(data.globalTools, data.projectComponents, paths).allItems().size();
    for (auto _ : state) {
        const LibraryManagementIndex index(data.globalTools, data.projectComponents, paths);
        // Keeps the construction from being optimized away, since the index is never read.
        benchmark::DoNotOptimize(&index);
    }
    state.counters["items"] = double(items);
    // Counts the 10,000 input components per iteration, not the combined items.
    state.SetItemsProcessed(state.iterations() * (data.globalTools.size() + data.projectComponents.size()));
}
BENCHMARK(BM_BuildLibraryIndexFrom10000Components)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// Install-target resolution as the install flow runs it: one resolution per provider over every registered project.
#include "projects/provider_install_target_resolver.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace mivolk;

namespace {

// Times how install targets are found for one component across 200 registered projects, once for
// each provider that installs into projects. The fixture builds one provider config per such
// provider, with a folder for every category under a temp home, and 200 projects that already hold
// .claude/skills and .cursor/rules folders. Each iteration asks every provider in turn for targets
// in the category given as the benchmark argument.
constexpr int kProjects = 200;

struct Fixture {
    QTemporaryDir dir;
    QList<ProviderConfig> configs;
    QList<Project> projects;

    Fixture()
    {
        for (const QString &id : ProviderTargetPaths::projectInstallProviderIds()) {
            ProviderConfig config{id, id, true, {}};
            for (ToolCategory category : kAllToolCategories) {
                // The folder takes the category name plus an s, so each category of each provider
                // gets its own existing folder.
                const QString folder = dir.path() + "/home/." + id + "/" + toString(category) + "s";
                QDir().mkpath(folder);
                config.categoryPaths[category] = {folder};
            }
            configs << config;
        }
        for (int i = 0; i < kProjects; ++i) {
            Project project;
            project.id = QUuid::createUuid();
            project.displayName = QStringLiteral("project-%1").arg(i);
            project.canonicalPath = project.rootPath = dir.path() + "/code/" + project.displayName;
            // Most projects already have their provider folders, as real ones do.
            QDir().mkpath(project.canonicalPath + "/.claude/skills");
            QDir().mkpath(project.canonicalPath + "/.cursor/rules");
            // i % 20 == 0 marks 10 of the 200 projects (0, 20, …, 180) with the missing status, so
            // resolution also meets projects in that state.
            project.status = i % 20 == 0 ? ProjectStatus::missing : ProjectStatus::valid;
            projects << project;
        }
    }
};

void BM_ResolveInstallTargetsForFiveProviders(benchmark::State &state)
{
    Fixture fixture;
    const ProviderTargetPaths paths([] { return QStringLiteral(".gemini"); });
    // The benchmark argument carries the category as its enum value, cast back here; the label
    // then names it in the report.
    const auto category = static_cast<ToolCategory>(state.range(0));
    qsizetype options = 0;
    for (auto _ : state) {
        for (const ProviderConfig &config : fixture.configs) {
            // The resolver is created inside the loop, so building it over all configs and
            // projects is timed with every resolution.
            const auto resolver = ProviderInstallTargetResolver::create(fixture.configs, fixture.projects, paths);
            const QList<InstallTargetOption> targets =
                resolver.resolveTargets({config.id, category, QStringLiteral("lint-helper"), std::nullopt});
            options += targets.size();
            benchmark::DoNotOptimize(targets);
        }
    }
    // kAvgIterations divides the summed option count by the iterations, giving the options found
    // per round over all providers.
    state.counters["options"] = benchmark::Counter(double(options), benchmark::Counter::kAvgIterations);
    state.SetLabel(toString(category).toStdString());
}

} // namespace

BENCHMARK(BM_ResolveInstallTargetsForFiveProviders)
    ->Arg(int(ToolCategory::skill))
    ->Arg(int(ToolCategory::agent))
    ->Arg(int(ToolCategory::rule))
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

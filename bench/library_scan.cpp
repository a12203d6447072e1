// Scanning one project that holds 10,000 components spread over the five providers must stay under 300 ms with the
// files in the page cache, on one core.
#include "projects/project_component_scanner.h"

#include <benchmark/benchmark.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

using namespace mivolk;

namespace {

// Makes the parent folders first; if the file cannot be opened, nothing is written and no error is
// raised.
void write(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(contents);
    }
}

// Front matter with a name, a description carrying markdown emphasis, code and a link, and a model
// field, followed by a heading and a short body.
QByteArray markdown(const QString &name)
{
    return "---\nname: " + name.toUtf8() +
           "\ndescription: Reviews **pull requests** for `style`, naming and [tests](https://example.org/tests) "
           "before they are merged, and explains each finding.\nmodel: inherit\n---\n\n# " +
           name.toUtf8() + "\n\nBody text of the component, a few paragraphs long in practice.\n";
}

// 2,000 per provider: 400 each of skills (folders), agents, commands, workflows and rules.
const QString &projectWith10000Components()
{
    // Static so the files are written once and stay on disk for every run in the process.
    static QTemporaryDir dir;
    static const QString root = [] {
        const QString project = dir.path() + QStringLiteral("/app");
        const QStringList roots = {QStringLiteral(".claude"), QStringLiteral(".gemini"), QStringLiteral(".codex"),
                                   QStringLiteral(".cursor"), QStringLiteral(".opencode")};
        for (const QString &providerRoot : roots) {
            const QString base = project + QLatin1Char('/') + providerRoot + QLatin1Char('/');
            // Five kinds of 400 each under each of the five provider roots gives 5 × 5 × 400 =
            // 10,000 files.
            for (int i = 0; i < 400; ++i) {
                const QString n = QString::number(i);
                write(base + QStringLiteral("skills/skill-") + n + QStringLiteral("/SKILL.md"),
                      markdown(QStringLiteral("skill-") + n));
                // One agent in four is a .toml file: agent-0, agent-4, agent-8 and so on.
                write(base + QStringLiteral("agents/agent-") + n +
                          (i % 4 == 0 ? QStringLiteral(".toml") : QStringLiteral(".md")),
                      markdown(QStringLiteral("agent-") + n));
                write(base + QStringLiteral("commands/command-") + n + QStringLiteral(".md"),
                      markdown(QStringLiteral("command-") + n));
                // A workflow, like a skill, is a folder that holds its markdown file.
                write(base + QStringLiteral("workflows/flow-") + n + QStringLiteral("/workflow.md"),
                      markdown(QStringLiteral("flow-") + n));
                write(base + QStringLiteral("rules/rule-") + n + QStringLiteral(".mdc"),
                      markdown(QStringLiteral("rule-") + n));
            }
        }
        return project;
    }();
    return root;
}

void BM_ScanProjectWith10000Components(benchmark::State &state)
{
    const QString project = projectWith10000Components();
    const MultiProviderProjectScanner scanner;
    // This untimed scan also sets found, so the counters have a value even if the loop runs no
    // iteration.
    qsizetype found = scanner.scanProject(project).size(); // warms the page cache
    for (auto _ : state) {
        found = scanner.scanProject(project).size();
        benchmark::DoNotOptimize(found);
    }
    // Reports the count from the last scan, which tells whether the scanner saw all the files.
    state.counters["components"] = double(found);
    state.SetItemsProcessed(state.iterations() * found);
}
BENCHMARK(BM_ScanProjectWith10000Components)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// One keystroke's search scores every component name: a pass over 10,000 names must stay under 10 ms cold and
// under 1 ms once the fuzzy answers are cached; a pass over 100,000 names with a three-letter query under 10 ms.
// Beside it, fzf (when installed) filters the same 100,000 names with the same query, as a person would run it.
#include "base/fuzzy_matcher.h"

#include <benchmark/benchmark.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryFile>

#include <cstdio>
#include <map>

using namespace mivolk;

namespace {

// Names shaped like the components assistants keep: "frontend-design", "mcp-builder-42", "team-reviewer-7".
const QStringList &componentNames(qsizetype count = 10000)
{
    static std::map<qsizetype, QStringList> made;
    QStringList &names = made[count];
    if (names.isEmpty()) {
        names = [count] {
            const char *const first[] = {"frontend", "mcp",      "team",   "code",    "test",   "api",
                                         "docs",     "security", "data",   "release", "infra",  "prompt",
                                         "git",      "review",   "deploy", "style",   "python", "rust"};
            const char *const second[] = {"design",    "builder", "reviewer", "writer",   "helper", "agent",
                                          "generator", "checker", "planner",  "migrator", "runner", "guide"};
            QStringList result;
            result.reserve(count);
            for (int i = 0; result.size() < count; ++i) {
                const QString base = QString::fromLatin1(first[i % std::size(first)]) + QLatin1Char('-') +
                                     QString::fromLatin1(second[(i / std::size(first)) % std::size(second)]);
                const int round = i / int(std::size(first) * std::size(second));
                result << (round == 0 ? base : base + QLatin1Char('-') + QString::number(round));
            }
            return result;
        }();
    }
    return names;
}

void pass(benchmark::State &state, const QString &query, bool warm, qsizetype count = 10000)
{
    const QStringList &names = componentNames(count);
    double sum = 0;
    FuzzyMatcher::clearCache();
    if (warm) {
        for (const QString &name : names) {
            sum += FuzzyMatcher::match(query, name);
        }
    }
    for (auto _ : state) {
        if (!warm) {
            state.PauseTiming();
            FuzzyMatcher::clearCache();
            state.ResumeTiming();
        }
        for (const QString &name : names) {
            sum += FuzzyMatcher::match(query, name);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * names.size());
}

// "d": every name answers from the ladder or the length rule.
void BM_OneCharacterQuery(benchmark::State &state)
{
    pass(state, QStringLiteral("d"), state.range(0) != 0);
}

// "rvw" is in no name: every name goes to the fuzzy matcher.
void BM_ThreeCharacterNonSubstringQuery(benchmark::State &state)
{
    pass(state, QStringLiteral("rvw"), state.range(0) != 0);
}

// "desgn": a typo of a common word, fuzzy for every name.
void BM_FiveCharacterQuery(benchmark::State &state)
{
    pass(state, QStringLiteral("desgn"), state.range(0) != 0);
}

// The same over 100,000 names: far more than the cache holds, so every fuzzy answer is worked out.
void BM_ThreeCharacterQuery100k(benchmark::State &state)
{
    pass(state, QStringLiteral("rvw"), false, 100000);
}

// As the tool search scores names: without the shared cache.
void BM_ThreeCharacterQuery100kUncached(benchmark::State &state)
{
    const QStringList &names = componentNames(100000);
    const QString query = QStringLiteral("rvw");
    double sum = 0;
    for (auto _ : state) {
        for (const QString &name : names) {
            sum += FuzzyMatcher::matchUncached(query, name);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * names.size());
}

// The peer: fzf's non-interactive filter over the same names and query, the whole run (start, reading the names,
// matching, printing the matches) timed from outside.
void BM_FzfFilter100k(benchmark::State &state)
{
    const QString fzf = QStandardPaths::findExecutable(QStringLiteral("fzf"));
    if (fzf.isEmpty()) {
        std::fprintf(stderr, "fzf is not installed: its figure is left out\n");
        state.SkipWithError("fzf is not installed");
        return;
    }
    QTemporaryFile input;
    if (!input.open()) {
        state.SkipWithError("no temp file for the names");
        return;
    }
    input.write(componentNames(100000).join(QLatin1Char('\n')).toUtf8() + '\n');
    input.flush();
    qsizetype matches = 0;
    for (auto _ : state) {
        QProcess process;
        process.setStandardInputFile(input.fileName());
        QElapsedTimer clock;
        clock.start();
        process.start(fzf, {QStringLiteral("--filter=rvw")});
        process.waitForFinished(60000);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        matches = process.readAllStandardOutput().count('\n');
    }
    state.counters["matches"] = double(matches);
}

} // namespace

BENCHMARK(BM_OneCharacterQuery)->ArgName("warm")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeCharacterNonSubstringQuery)->ArgName("warm")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiveCharacterQuery)->ArgName("warm")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeCharacterQuery100k)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ThreeCharacterQuery100kUncached)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FzfFilter100k)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();

// One keystroke's search scores every component name: a pass over 10,000 names must stay under 10 ms cold and
// under 1 ms once the fuzzy answers are cached.
#include "base/fuzzy_matcher.h"

#include <benchmark/benchmark.h>

#include <QtCore/QStringList>

using namespace mivolk;

namespace {

// Names shaped like the components assistants keep: "frontend-design", "mcp-builder-42", "team-reviewer-7".
const QStringList &componentNames()
{
    static const QStringList names = [] {
        const char *const first[] = {"frontend", "mcp",      "team",   "code",    "test",   "api",
                                     "docs",     "security", "data",   "release", "infra",  "prompt",
                                     "git",      "review",   "deploy", "style",   "python", "rust"};
        const char *const second[] = {"design",    "builder", "reviewer", "writer",   "helper", "agent",
                                      "generator", "checker", "planner",  "migrator", "runner", "guide"};
        QStringList result;
        result.reserve(10000);
        for (int i = 0; result.size() < 10000; ++i) {
            const QString base = QString::fromLatin1(first[i % std::size(first)]) + QLatin1Char('-') +
                                 QString::fromLatin1(second[(i / std::size(first)) % std::size(second)]);
            const int round = i / int(std::size(first) * std::size(second));
            result << (round == 0 ? base : base + QLatin1Char('-') + QString::number(round));
        }
        return result;
    }();
    return names;
}

void pass(benchmark::State &state, const QString &query, bool warm)
{
    const QStringList &names = componentNames();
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

} // namespace

BENCHMARK(BM_OneCharacterQuery)->ArgName("warm")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeCharacterNonSubstringQuery)->ArgName("warm")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiveCharacterQuery)->ArgName("warm")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

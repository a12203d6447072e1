// 10,000 results handed to the launcher's result list and one frame of it painted offscreen, for the plain result
// list and for the catalog with its section titles. The list paints only the rows in view, so the cost must not grow
// with the number of results.
#include "desktop_bench.h"
#include "search/command_action.h"
#include "search/search_result.h"
#include "ui/launcher/results/result_list_model.h"
#include "ui/launcher/results/result_list_view.h"
#include "ui/launcher/results/result_row_delegate.h"

#include <benchmark/benchmark.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

using namespace mivolk;

namespace {

constexpr int kCount = 10'000;

class NoAction final : public CommandAction {
public:
    QString id() const override { return QStringLiteral("bench"); }
    bool showsLoadingState() const override { return false; }
    ActionResult execute() override { return ActionResult::success(); }
};

QList<SearchResult> makeResults(int count)
{
    const auto action = std::make_shared<NoAction>();
    QList<SearchResult> out;
    out.reserve(count);
    const SearchResultType types[] = {SearchResultType::skill, SearchResultType::agent, SearchResultType::command,
                                      SearchResultType::workflow};
    for (int i = 0; i < count; ++i) {
        out.append(SearchResult(
            QStringLiteral("component-%1").arg(i), QStringLiteral("A component that does work %1").arg(i),
            SearchIcon::system(QStringLiteral("sparkles")), types[i % 4], std::nullopt, std::nullopt, std::nullopt,
            QStringLiteral("tool.claude.skill.%1").arg(i), std::nullopt, action, QStringLiteral("claude")));
    }
    return out;
}

struct Fixture {
    ResultListModel model;
    ResultRowDelegate delegate{model};
    ResultListView view{model, delegate};
    QImage frame{680, ResultListView::kMaxHeight, QImage::Format_ARGB32_Premultiplied};

    Fixture()
    {
        view.resize(680, ResultListView::kMaxHeight);
        view.show();
        QCoreApplication::processEvents();
    }

    // A frame that shows no row would make the timing meaningless.
    bool framePaintedRows() const
    {
        int painted = 0;
        for (int y = 0; y < frame.height(); y += 4) {
            for (int x = 0; x < frame.width(); x += 4) {
                painted += qAlpha(frame.pixel(x, y)) != 0;
            }
        }
        return painted > 100;
    }

    // What the event loop does after a model reset: lay the rows out, then paint the viewport.
    void paintFrame()
    {
        view.doItemsLayout();
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        view.viewport()->render(&painter);
    }
};

void BM_ResultsSetAndPaint(benchmark::State &state)
{
    Fixture fixture;
    // Two different lists, so every round replaces all rows.
    const QList<SearchResult> lists[2] = {makeResults(kCount), makeResults(kCount)};
    int round = 0;
    for (auto _ : state) {
        fixture.model.setResults(lists[round++ % 2]);
        fixture.model.setSelectedFlatIndex(0);
        fixture.paintFrame();
        benchmark::DoNotOptimize(fixture.frame.constBits());
    }
    if (!fixture.framePaintedRows()) {
        state.SkipWithError("the frame shows no rows");
    }
}
BENCHMARK(BM_ResultsSetAndPaint)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_CatalogSetAndPaint(benchmark::State &state)
{
    Fixture fixture;
    QList<CatalogSection> catalogs[2];
    for (QList<CatalogSection> &catalog : catalogs) {
        const QList<SearchResult> all = makeResults(kCount);
        for (int s = 0; s < 4; ++s) {
            catalog.append(CatalogSection{QStringLiteral("Section %1").arg(s), all.mid(s * kCount / 4, kCount / 4)});
        }
    }
    int round = 0;
    for (auto _ : state) {
        fixture.model.setSections(catalogs[round++ % 2]);
        fixture.model.setSelectedFlatIndex(0);
        fixture.paintFrame();
        benchmark::DoNotOptimize(fixture.frame.constBits());
    }
    if (!fixture.framePaintedRows()) {
        state.SkipWithError("the frame shows no rows");
    }
}
BENCHMARK(BM_CatalogSetAndPaint)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    return bench::runOffscreenBenchmarks(argc, argv);
}

#include "bench/chart_bench/chart_views.h"
#include "bench/chart_bench/measure.h"
#include "display/chart.h"
#include "display/line_plottable.h"

namespace {

using Clock = std::chrono::steady_clock;

// QCustomPlot's own line in the same chart: a QCPGraph (as QCustomPlot sets it up, adaptive
// sampling on) in place of each series' line, with its pen and axes.
QCPGraph *GraphInPlaceOf(TChart &chart, TFastLineSeries &series)
{
    LinePlottable *line = series.line();
    line->setVisible(false);
    QCPGraph *graph = chart.addGraph(chart.xAxis, line->valueAxis());
    graph->setPen(line->pen());
    return graph;
}

}  // namespace

Figures MeasureQcpGraph(long long points)
{
    TChart chart;
    ShowChart(chart);
    QCPGraph *current = GraphInPlaceOf(chart, chart.Series(0));
    QCPGraph *voltage = GraphInPlaceOf(chart, chart.Series(1));

    Figures figures;
    const std::size_t before = ResidentBytes();
    const auto t0 = Clock::now();
    for (long long i = 0; i < points; ++i) {
        voltage->addData(double(i), VoltsAt(i));
        current->addData(double(i), AmperesAt(i));
    }
    const auto t1 = Clock::now();
    const std::size_t after = ResidentBytes();
    figures.appendMicros = std::chrono::duration<double, std::micro>(t1 - t0).count() / double(2 * points);
    figures.bytesPerPoint = double(after - before) / double(2 * points);

    MeasureRepaints(chart, points, figures);
    return figures;
}

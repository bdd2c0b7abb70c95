#include "bench/chart_bench/chart_views.h"
#include "bench/chart_bench/measure.h"
#include "display/chart.h"
#include "display/line_plottable.h"

namespace {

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
    MeasureAppends(points, [&](long long i) {
        voltage->addData(double(i), VoltsAt(i));
        current->addData(double(i), AmperesAt(i));
    }, figures);

    MeasureRepaints(chart, points, figures);
    return figures;
}

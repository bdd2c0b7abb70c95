/*
 * Times appends to both series of this project's chart, then its repaints; showing the chart first
 * keeps its set-up out of the append and memory figures.
 */
#include "bench/chart_bench/chart_views.h"
#include "bench/chart_bench/measure.h"
#include "display/chart.h"

Figures MeasureThisChart(long long points)
{
    TChart chart;
    ShowChart(chart);
    TFastLineSeries &current = chart.Series(0);
    TFastLineSeries &voltage = chart.Series(1);

    Figures figures;
    MeasureAppends(points, [&](long long i) {
        voltage.AddY(VoltsAt(i), "", kVoltageColour);
        current.AddY(AmperesAt(i), "", kCurrentColour);
    }, figures);

    MeasureRepaints(chart, points, figures);
    return figures;
}

/*
 * Shows a chart at the bench's fixed size and times its repaints under one set of axis ranges
 * after another, storing each median in a Figures. The ranges are changed on the chart itself, so
 * each timing sees what the steps before it left behind, and the first one uses the ranges the
 * chart had on entry.
 */
#include "bench/chart_bench/chart_views.h"

#include <QApplication>
#include <QPixmap>

#include "display/chart.h"

namespace {

// What the window does once the poll tick has returned: the queued replot, then the paint.
double RepaintMillis(TChart &chart)
{
    return MedianMillis(
        [&] {
            chart.replot();
            const QPixmap frame = chart.grab();
            (void)frame;
        },
        5, 1000, std::chrono::milliseconds(1500));
}

// What a poll tick does: a reading on each line, the repaint the lines ask for, and the paint.
double TickRepaintMillis(TChart &chart)
{
    return MedianMillis(
        [&] {
            chart.Series(0).AddY(AmperesAt(0), "", kCurrentColour);
            chart.Series(1).AddY(VoltsAt(0), "", kVoltageColour);
            QApplication::processEvents();
            const QPixmap frame = chart.grab();
            (void)frame;
        },
        5, 1000, std::chrono::milliseconds(1500));
}

void SetValueRanges(TChart &chart, double voltsHalf, double amperesHalf)
{
    chart.yAxis->setRange(kVoltsMiddle - voltsHalf, kVoltsMiddle + voltsHalf);
    chart.yAxis2->setRange(kAmperesMiddle - amperesHalf, kAmperesMiddle + amperesHalf);
}

}  // namespace

void ShowChart(TChart &chart)
{
    chart.resize(kChartWidth, kChartHeight);
    chart.show();
    QApplication::processEvents();
    chart.replot();
}

void MeasureRepaints(TChart &chart, long long points, Figures &figures)
{
    figures.repaintDefaultMillis = RepaintMillis(chart);
    const auto [from, to] = ZoomedInRange(points);
    chart.xAxis->setRange(from, to);
    figures.repaintZoomedInMillis = RepaintMillis(chart);
    // Each run appends a reading to both series, so from here on they hold at least five samples
    // more than `points`.
    figures.repaintTickZoomedInMillis = TickRepaintMillis(chart);
    chart.xAxis->setRange(0, double(points - 1));
    figures.repaintAllMillis = RepaintMillis(chart);

    const auto [boxFrom, boxTo] = RubberBandRange(points);
    chart.xAxis->setRange(boxFrom, boxTo);
    // The volts half-height is 0.4 / 4 = 0.1, so the box spans 11.9 to 12.1 V out of readings
    // between 11.6 and 12.4 V, and the lines keep leaving it.
    SetValueRanges(chart, kVoltsNoise / 4, kAmperesNoise / 4);
    figures.repaintRubberBandMillis = RepaintMillis(chart);
    chart.UndoZoom();
    SetValueRanges(chart, kTinyRangeHalf, kTinyRangeHalf);
    figures.repaintTinyRangeMillis = RepaintMillis(chart);
    chart.UndoZoom();
}

#include <QApplication>
#include <QPixmap>

#include "bench/chart_bench/measure.h"
#include "display/chart.h"

namespace {

using Clock = std::chrono::steady_clock;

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

}  // namespace

Figures MeasureThisChart(long long points)
{
    TChart chart;
    chart.resize(kChartWidth, kChartHeight);
    chart.show();
    QApplication::processEvents();
    chart.replot();
    TFastLineSeries &current = chart.Series(0);
    TFastLineSeries &voltage = chart.Series(1);

    Figures figures;
    const std::size_t before = ResidentBytes();
    const auto t0 = Clock::now();
    for (long long i = 0; i < points; ++i) {
        voltage.AddY(VoltsAt(i), "", kVoltageColour);
        current.AddY(AmperesAt(i), "", kCurrentColour);
    }
    const auto t1 = Clock::now();
    const std::size_t after = ResidentBytes();
    figures.appendMicros = std::chrono::duration<double, std::micro>(t1 - t0).count() / double(2 * points);
    figures.bytesPerPoint = double(after - before) / double(2 * points);

    figures.repaintDefaultMillis = RepaintMillis(chart);
    const auto [from, to] = ZoomedInRange(points);
    chart.xAxis->setRange(from, to);
    figures.repaintZoomedInMillis = RepaintMillis(chart);
    chart.xAxis->setRange(0, double(points - 1));
    figures.repaintAllMillis = RepaintMillis(chart);
    return figures;
}

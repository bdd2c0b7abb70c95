#include "bench/chart_bench/chart_views.h"
#include "bench/chart_bench/measure.h"
#include "display/chart.h"

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

Figures MeasureThisChart(long long points)
{
    TChart chart;
    ShowChart(chart);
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

    MeasureRepaints(chart, points, figures);
    return figures;
}

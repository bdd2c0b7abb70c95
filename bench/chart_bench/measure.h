#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>

// One row of the bench: the figures for one chart implementation at one size.
struct Figures {
    std::optional<double> appendMicros;         // amortised cost of one append
    std::optional<double> repaintDefaultMillis;  // repaint at 521 x 281, samples 0-100 in view
    std::optional<double> repaintAllMillis;      // repaint at 521 x 281, every point in view
    std::optional<double> repaintZoomedInMillis; // repaint at 521 x 281, 1,000 points in the middle in view
    std::optional<double> repaintTickZoomedInMillis;  // the same view after a tick: a reading on each line, and the repaint it asks for
    std::optional<double> repaintTinyRangeMillis;  // the default view in a value range of +-0.01
    std::optional<double> repaintRubberBandMillis; // a box drawn in the middle, the lines leaving it
    std::optional<double> bytesPerPoint;         // growth of the process's resident memory
};

inline constexpr int kChartWidth = 521;
inline constexpr int kChartHeight = 281;
inline constexpr long long kZoomedInPoints = 1000;

// The zoomed-in view: kZoomedInPoints samples wide in the middle of the data.
inline std::pair<double, double> ZoomedInRange(long long points)
{
    const double middle = double(points / 2);
    return {middle - kZoomedInPoints / 2, middle + kZoomedInPoints / 2};
}

// The tiny value range, around the readings' middle: each line crosses it steeply, its
// vertices far outside the view.
inline constexpr double kTinyRangeHalf = 0.01;
// The rubber-band box: the middle fifth of the samples, from a fraction of a sample on, in a
// quarter of the readings' noise around their middle.
inline std::pair<double, double> RubberBandRange(long long points)
{
    return {0.4 * double(points) + 0.2, 0.6 * double(points)};
}

// Resident set size of this process, from /proc/self/statm.
std::size_t ResidentBytes();

// Appends reading i to both series through append(i) for every i below points, and notes the
// amortised cost of one append and the resident memory each point took.
template <class Append>
void MeasureAppends(long long points, Append append, Figures &figures)
{
    const std::size_t before = ResidentBytes();
    const auto t0 = std::chrono::steady_clock::now();
    for (long long i = 0; i < points; ++i)
        append(i);
    const auto t1 = std::chrono::steady_clock::now();
    const std::size_t after = ResidentBytes();
    figures.appendMicros = std::chrono::duration<double, std::micro>(t1 - t0).count() / double(2 * points);
    figures.bytesPerPoint = double(after - before) / double(2 * points);
}

// Median time of repeated runs of work, in milliseconds: at least minRuns, more while the
// total stays under budget, never more than maxRuns.
double MedianMillis(const std::function<void()> &work, int minRuns, int maxRuns,
                    std::chrono::milliseconds budget);

// Readings as a supply gives them: about 12 V and 0.5 A with a little noise, repeatable.
inline constexpr double kVoltsMiddle = 12.0, kVoltsNoise = 0.4;
inline constexpr double kAmperesMiddle = 0.5, kAmperesNoise = 0.05;
double VoltsAt(long long i);
double AmperesAt(long long i);

Figures MeasureThisChart(long long points);
Figures MeasureQcpGraph(long long points);
Figures MeasureQtCharts(long long points);

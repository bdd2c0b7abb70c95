#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "display/line_plottable.h"
#include "tests/display/chart_fixture.h"

namespace {

// Searches a few pixels up and down from where the value should be drawn.
bool LineNear(const QImage &image, QPoint at, bool (*isColour)(const QColor &), int reach = 2)
{
    for (int dy = -reach; dy <= reach; ++dy)
        if (isColour(image.pixelColor(at.x(), at.y() + dy)))
            return true;
    return false;
}

TEST_F(ChartTest, LinesStandWhereTheirValuesPutThem)
{
    // Voltage rises 0.25 V a sample from 2 V; current falls from 0.9 A by 0.006 A a sample.
    auto volts = [](int i) { return 2 + 0.25 * i; };
    auto amperes = [](int i) { return 0.9 - 0.006 * i; };
    for (int i = 0; i <= 100; ++i) {
        Prad().AddY(amperes(i), "", kRed);
        Nap().AddY(volts(i), "", kGreen);
    }
    const QImage image = Grab();
    ASSERT_EQ(image.size(), QSize(kWidth, kHeight));

    for (int i : {5, 20, 35, 50, 65, 80, 95}) {
        SCOPED_TRACE("sample " + std::to_string(i));
        const QPoint green = PixelOf(chart.yAxis, i, volts(i));
        const QPoint red = PixelOf(chart.yAxis2, i, amperes(i));
        if (chart.legend->outerRect().contains(green) || chart.legend->outerRect().contains(red))
            continue;
        EXPECT_TRUE(LineNear(image, green, IsGreen)) << "no green at " << green.x() << "," << green.y();
        EXPECT_TRUE(LineNear(image, red, IsRed)) << "no red at " << red.x() << "," << red.y();
        // Well away from the line, the same column holds none of its colour.
        EXPECT_FALSE(LineNear(image, green + QPoint(0, 15), IsGreen));
        EXPECT_FALSE(LineNear(image, green - QPoint(0, 15), IsGreen));
        EXPECT_FALSE(LineNear(image, red + QPoint(0, 15), IsRed));
        EXPECT_FALSE(LineNear(image, red - QPoint(0, 15), IsRed));
    }
}

}  // namespace

namespace {

// The chart as it looked before: each series drawn instead by a plain QCPGraph (a line
// through every point, no markers) over the same readings, in the legend in its place.
void DrawWithGraphs(TChart &chart)
{
    for (int i = 0; i < chart.SeriesCount(); ++i) {
        const TFastLineSeries &series = chart.Series(i);
        LinePlottable *line = series.line();
        line->removeFromLegend();
        line->setVisible(false);
        QCPGraph *graph = chart.addGraph(chart.xAxis, line->valueAxis());
        graph->setName(line->name());
        graph->setPen(line->pen());
        graph->setLineStyle(QCPGraph::lsLine);
        graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
        graph->setAdaptiveSampling(false);
        QVector<double> keys, values;
        for (int point = 0; point < series.Count(); ++point) {
            keys.append(series.XValue(point));
            values.append(series.YValue(point));
        }
        graph->setData(keys, values, true);
    }
}

TEST_F(ChartTest, WhereColumnsHoldFewReadingsTheLineIsThePlainPointToPointLine)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double huge = std::numeric_limits<float>::max();
    using Wave = std::function<double(int)>;
    const Wave ramp = [](int i) { return 2 + 0.25 * i; };
    const Wave fall = [](int i) { return 0.9 - 0.006 * i; };
    const Wave wave = [](int i) { return 12 + 6 * std::sin(i * 0.37); };
    const Wave wobble = [](int i) { return 0.5 + 0.3 * std::cos(i * 0.11); };
    // Sample 20 of each 25 stands alone between two NaN.
    const Wave gaps = [=](int i) {
        switch (i % 25) {
        case 3: case 19: case 21: return nan;
        case 9: case 10: return inf;
        case 15: return -inf;
        default: return wave(i);
        }
    };
    const Wave offScale = [=](int i) { return i % 17 == 5 ? huge : i % 17 == 11 ? -huge : wave(i); };
    struct {
        const char *name;
        int count;
        Wave volts, amperes;
        QCPRange samples, voltage, current;
        bool lineInView;
    } const cases[] = {
        {"the fixed view", 101, ramp, fall, {0, 100}, {0, 32}, {0, 1}, true},
        {"panned to before the first reading", 101, wave, wobble, {-30.5, 69.5}, {-3, 29}, {0.1, 1.1}, true},
        {"zoomed in on a long series", 100'000, wave, wobble, {50'000.3, 50'180.8}, {5, 19}, {0.2, 0.8}, true},
        {"two readings a column", 100'000, wave, wobble, {40'000, 41'000}, {0, 32}, {0, 1}, true},
        {"gaps at NaN and infinities", 101, gaps, gaps, {0, 100}, {0, 32}, {0, 32}, true},
        {"readings far off the scales", 101, offScale, offScale, {0, 100}, {0, 32}, {0, 32}, true},
        {"a tiny value range", 100, wave, wobble, {0, 100}, {11.99, 12.01}, {0.499, 0.501}, true},
        {"a single reading", 1, wave, wobble, {0, 100}, {0, 32}, {0, 1}, false},
        {"every reading left of the view", 50, wave, wobble, {60, 160}, {0, 32}, {0, 1}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TChart chart;
        Show(chart);
        for (int i = 0; i < c.count; ++i) {
            chart.Series(0).AddY(c.amperes(i), "", kRed);
            chart.Series(1).AddY(c.volts(i), "", kGreen);
        }
        chart.xAxis->setRange(c.samples);
        chart.yAxis->setRange(c.voltage);
        chart.yAxis2->setRange(c.current);
        const QImage ours = Grab(chart);
        DrawWithGraphs(chart);
        const QImage plain = Grab(chart);
        QPoint first;
        EXPECT_EQ(DifferingPixels(ours, plain, &first), 0) << "first at " << first.x() << "," << first.y();
        if (c.lineInView) {
            EXPECT_GT(CountLinePixels(ours, chart.axisRect()->rect()), CountLinePixels(ours, chart.legend->outerRect()))
                << "no line drawn";
        }
    }
}

// Same noise in every run, in [-1, 1).
double Noise(int i)
{
    return double(std::uint32_t(i) * 2654435761u % 2000) / 1000 - 1;
}

// In a tiny value range a line between two columns of readings is nearly vertical. Here
// sixteen readings fill each pixel column; each other column ends on a dip below the view,
// the columns between hold readings above it only, and the line from a dip up into such a
// column crosses the view at the columns' edge: that column shows the line from there up,
// so the band above the middle of the view is solid.
TEST_F(ChartTest, ALineCrossingAColumnEdgeInATinyValueRangeShowsInTheColumnItRisesInto)
{
    constexpr int kPerColumn = 16;
    chart.yAxis->setRange(-0.01, 0.01);
    Grab();  // lays the axes out for the range's tick labels
    const int width = chart.axisRect()->width();
    for (int i = 0; i < kPerColumn * (width + 2); ++i) {
        const int column = i / kPerColumn;
        Nap().AddY(column % 2 == 0 && i % kPerColumn == kPerColumn - 1 ? -1 : 1, "", kGreen);
    }
    // Reading kPerColumn * k stands just right of the left edge of pixel column left + k.
    const double first = (kPerColumn - 1) / 2.0;
    chart.xAxis->setRange(first, first + double(kPerColumn) * width);
    const QImage image = Grab();
    ASSERT_EQ(image.devicePixelRatio(), 1);
    ASSERT_EQ(chart.axisRect()->width(), width);

    const QRect inside = chart.axisRect()->rect().adjusted(7, 2, -7, -7);
    const QRect legend = chart.legend->outerRect().adjusted(-2, -2, 2, 2);
    const int middle = int(std::round(chart.yAxis->coordToPixel(0)));
    int slits = 0;
    for (int x = inside.left(); x <= inside.right(); ++x) {
        for (int y = inside.top(); y < middle - 1; ++y) {
            if (legend.contains(x, y) || IsGreen(image.pixelColor(x, y)))
                continue;
            if (slits++ == 0)
                ADD_FAILURE() << "slit at " << x << "," << y;
            break;
        }
    }
    EXPECT_EQ(slits, 0) << "columns with a slit";
}

// The pixel column a reading is drawn in: QCustomPlot puts antialiased lines half a pixel
// right of their coordinates.
int PixelColumn(const TChart &chart, int index)
{
    return int(std::floor(chart.xAxis->coordToPixel(index) + 0.5));
}

TEST_F(ChartTest, ZoomedOutASingleSpikeAmongTenMillionReadingsStandsInItsColumn)
{
    constexpr int kCount = 10'000'000;
    constexpr int kCurrentSpike = 2'345'678;  // up to 0.95 A from about 0.5 A
    constexpr int kVoltageDip = 7'654'321;    // down to 1 V from about 12 V
    for (int i = 0; i < kCount; ++i) {
        Prad().AddY(i == kCurrentSpike ? 0.95 : 0.5 + 0.01 * Noise(i), "", kRed);
        Nap().AddY(i == kVoltageDip ? 1 : 12 + 0.2 * Noise(i + 1), "", kGreen);
    }
    chart.xAxis->setRange(0, kCount - 1);
    const QImage image = Grab();

    struct {
        const char *name;
        int index;
        QCPAxis *axis;
        double from, to;  // the span the column must show, inside its ends
        double away;      // how far its neighbours must not reach
        bool (*isColour)(const QColor &);
    } const cases[] = {
        {"current spike", kCurrentSpike, chart.yAxis2, 0.52, 0.94, 0.7, IsRed},
        {"voltage dip", kVoltageDip, chart.yAxis, 11.7, 1.1, 8, IsGreen},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int column = PixelColumn(chart, c.index);
        const int from = int(std::round(c.axis->coordToPixel(c.from)));
        const int to = int(std::round(c.axis->coordToPixel(c.to)));
        const int away = int(std::round(c.axis->coordToPixel(c.away)));
        ASSERT_FALSE(chart.legend->outerRect().intersects(QRect(column - 1, std::min(from, to), 3, std::abs(to - from))));
        for (int y = std::min(from, to); y <= std::max(from, to); ++y)
            ASSERT_TRUE(c.isColour(image.pixelColor(column, y))) << "gap at " << column << "," << y;
        for (int neighbour : {column - 1, column + 1})
            for (int y = std::min(away, to); y <= std::max(away, to); ++y)
                EXPECT_FALSE(c.isColour(image.pixelColor(neighbour, y))) << "at " << neighbour << "," << y;
    }
}

TEST_F(ChartTest, ZoomedOutEachColumnShowsTheFullSpanOfItsReadings)
{
    constexpr int kCount = 200'000;
    std::mt19937 random(5);
    std::uniform_real_distribution<double> step(-0.3, 0.3);
    std::vector<double> volts(kCount);
    double v = 16;
    for (double &reading : volts) {
        v = std::clamp(v + step(random), 4.0, 28.0);
        reading = float(v);
        Nap().AddY(reading, "", kGreen);
    }
    chart.xAxis->setRange(0, kCount - 1);
    const QImage image = Grab();

    // The grab's pixels: a scaled desktop puts several (or a fraction more than one) in each
    // logical pixel, and QCustomPlot draws antialiased lines half a logical pixel right and
    // down of their coordinates.
    const double scale = image.devicePixelRatio();
    auto deviceX = [&](int i) { return scale * (chart.xAxis->coordToPixel(i) + 0.5); };
    auto deviceY = [&](double value) { return scale * (chart.yAxis->coordToPixel(value) + 0.5); };
    // The rows a line through the readings crosses in each pixel column, counted by hand: its
    // readings, and where the line from the one before crosses into the column.
    std::map<int, std::pair<double, double>> rows;
    auto widen = [&](int column, double y) {
        auto [it, added] = rows.try_emplace(column, y, y);
        it->second = {std::min(it->second.first, y), std::max(it->second.second, y)};
    };
    for (int i = 0; i < kCount; ++i) {
        const int column = int(std::floor(deviceX(i)));
        widen(column, deviceY(volts[i]));
        if (i > 0 && int(std::floor(deviceX(i - 1))) != column) {
            const double t = (column - deviceX(i - 1)) / (deviceX(i) - deviceX(i - 1));
            const double y = deviceY(volts[i - 1]) + t * (deviceY(volts[i]) - deviceY(volts[i - 1]));
            widen(column - 1, y);
            widen(column, y);
        }
    }
    // Clear of the axes' tick marks, which reach into the plot, and of the legend's frame.
    const QRect inside = OnImage(image, chart.axisRect()->rect().adjusted(7, 2, -7, -7));
    const QRect legend = OnImage(image, chart.legend->outerRect().adjusted(-2, -2, 2, 2));
    int checked = 0;
    for (int column = inside.left() + 1; column < inside.right(); ++column) {
        SCOPED_TRACE("column " + std::to_string(column));
        const auto [top, bottom] = rows.at(column);
        for (int y = int(std::ceil(top)); y < int(bottom); ++y) {
            if (legend.contains(column, y))
                continue;
            ASSERT_TRUE(IsGreen(image.pixelColor(column, y))) << "gap at row " << y;
        }
        // A line a pixel wide reaches half a pixel beyond the rows it crosses.
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            if (legend.contains(column, y) || (y + 1 >= top - 1 && y <= bottom + 1))
                continue;
            ASSERT_FALSE(IsGreen(image.pixelColor(column, y))) << "stray line at row " << y;
        }
        ++checked;
    }
    EXPECT_GT(checked, 350 * scale);
}

// Zoomed out, columns whose spans do not meet are still joined, and readings that cannot be
// drawn leave a gap.
TEST_F(ChartTest, ZoomedOutAStepIsJoinedAndUndrawableReadingsLeaveAGap)
{
    constexpr int kCount = 100'000;
    constexpr int kStep = 30'000, kGapFrom = 60'000, kGapTo = 70'000;
    for (int i = 0; i < kCount; ++i)
        Nap().AddY(i >= kGapFrom && i < kGapTo ? std::numeric_limits<double>::quiet_NaN() : i < kStep ? 5 : 20, "",
                   kGreen);
    chart.xAxis->setRange(0, kCount - 1);
    const QImage image = Grab();

    const int step = PixelColumn(chart, kStep);
    const int low = int(std::round(chart.yAxis->coordToPixel(5))), high = int(std::round(chart.yAxis->coordToPixel(20)));
    for (int y = high; y <= low; ++y)
        EXPECT_TRUE(IsGreen(image.pixelColor(step - 1, y)) || IsGreen(image.pixelColor(step, y))) << "step open at row " << y;

    auto greenIn = [&](int column) {
        for (int y = chart.axisRect()->top() + 2; y < chart.axisRect()->bottom() - 7; ++y)
            if (IsGreen(image.pixelColor(column, y)))
                return true;
        return false;
    };
    const int gapFrom = PixelColumn(chart, kGapFrom), gapTo = PixelColumn(chart, kGapTo);
    EXPECT_TRUE(greenIn(gapFrom - 1));
    for (int column = gapFrom + 1; column < gapTo; ++column)
        EXPECT_FALSE(greenIn(column)) << "line across the gap at column " << column;
    EXPECT_TRUE(greenIn(gapTo + 1));
}

}  // namespace

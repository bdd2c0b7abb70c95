#include <malloc.h>

#include <QSignalSpy>
#include <QTest>

#include "tests/display/chart_fixture.h"

namespace {

// Bytes the allocator has handed out and not had back. Under AddressSanitizer freed blocks
// wait in its quarantine, so its allocator's own count is the one that tells.
#if defined(__SANITIZE_ADDRESS__)
}  // namespace
// From the sanitizer's runtime; GCC ships no header for it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
namespace {
std::size_t HeapInUse() { return __sanitizer_get_current_allocated_bytes(); }
#else
std::size_t HeapInUse()
{
    const struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;  // large blocks are mapped apart from the heap
}
#endif

struct Point {
    double key, value;
};

QList<Point> Points(const TFastLineSeries &series)
{
    QList<Point> points;
    for (int i = 0; i < series.Count(); ++i)
        points.append({series.XValue(i), series.YValue(i)});
    return points;
}

TEST_F(ChartTest, AppendNumbersEachSeriesOnItsOwn)
{
    Nap().AddY(12.5, "", kGreen);
    Nap().AddY(12.25, "", kGreen);
    Prad().AddY(0.5, "", kRed);
    Nap().AddY(12.0, "", kGreen);

    const QList<Point> voltage = Points(Nap());
    ASSERT_EQ(voltage.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(voltage[i].key, i);
    EXPECT_EQ(voltage[0].value, 12.5);
    EXPECT_EQ(voltage[2].value, 12.0);

    const QList<Point> current = Points(Prad());
    ASSERT_EQ(current.size(), 1);
    EXPECT_EQ(current[0].key, 0);
    EXPECT_EQ(current[0].value, 0.5);
    EXPECT_EQ(Nap().Count(), 3);
    EXPECT_EQ(Prad().Count(), 1);
}

TEST_F(ChartTest, ClearEmptiesTheSeriesAndNumberingStartsAgain)
{
    for (int i = 0; i < 5; ++i) {
        Prad().AddY(0.1 * i, "", kRed);
        Nap().AddY(i, "", kGreen);
    }
    Prad().Clear();
    EXPECT_EQ(Prad().Count(), 0);
    EXPECT_EQ(Nap().Count(), 5);
    Nap().Clear();
    EXPECT_EQ(Nap().Count(), 0);
    Nap().Clear();  // clearing an empty series is harmless
    EXPECT_EQ(Nap().Count(), 0);

    Nap().AddY(7, "", kGreen);
    Prad().AddY(0.7, "", kRed);
    EXPECT_EQ(Points(Nap()).at(0).key, 0);
    EXPECT_EQ(Points(Prad()).at(0).key, 0);
}

TEST_F(ChartTest, ClearGivesTheReadingsMemoryBack)
{
    constexpr int kCount = 1'000'000;
    const std::size_t before = HeapInUse();
    for (int i = 0; i < kCount; ++i) {
        Prad().AddY(0.5, "", kRed);
        Nap().AddY(12, "", kGreen);
    }
    const std::size_t filled = HeapInUse() - before;
    // Each reading is kept as one single-precision value, plus a small summary.
    EXPECT_GE(filled, 2 * kCount * sizeof(float));
    EXPECT_LT(filled, 2 * kCount * 2 * sizeof(float));

    Prad().Clear();
    Nap().Clear();
    EXPECT_LT(HeapInUse(), before + 64 * 1024);
    Nap().AddY(7, "", kGreen);
    EXPECT_EQ(Nap().Count(), 1);
    EXPECT_EQ(Nap().YValue(0), 7);
}

TEST_F(ChartTest, AppendsWithinOneHandlerRepaintOnceAfterItReturns)
{
    QSignalSpy replots(&chart, &QCustomPlot::afterReplot);
    for (int i = 0; i < 50; ++i) {
        Nap().AddY(i, "", kGreen);
        Prad().AddY(0.01 * i, "", kRed);
    }
    EXPECT_EQ(replots.count(), 0) << "appending painted at once instead of after the handler";
    QTest::qWait(50);
    EXPECT_EQ(replots.count(), 1);

    Prad().Clear();
    Nap().Clear();
    QTest::qWait(50);
    EXPECT_EQ(replots.count(), 2);
}

// Readings beyond sample 100 or off the scales stay in the series but nothing of them is
// drawn inside the plot area until the operator pans or zooms there.
TEST_F(ChartTest, PointsOutsideTheFixedRangesAreKeptButNotShown)
{
    struct Case {
        const char *name;
        int first;  // sample number of the first reading that is plotted
        double volts, amperes;
    } const cases[] = {
        {"beyond sample 100", 101, 16, 0.5},
        {"above the scales", 0, 32.5, 1.05},
        {"below the scales", 0, -0.5, -0.05},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Nap().Clear();
        Prad().Clear();
        const int total = c.first + 60;
        for (int i = 0; i < total; ++i) {
            const bool plotted = i >= c.first;
            Nap().AddY(plotted ? c.volts : 50, "", kGreen);  // 50 V: off the scale, never seen
            Prad().AddY(plotted ? c.amperes : 5, "", kRed);
        }
        EXPECT_EQ(Nap().Count(), total);
        EXPECT_EQ(Prad().Count(), total);
        EXPECT_EQ(Points(Nap()).back().value, c.volts);

        const QImage image = Grab();
        const QRect inside = chart.axisRect()->rect().adjusted(2, 2, -2, -2);
        // The legend's two colour swatches are the only red or green inside.
        const int inLegend = CountLinePixels(image, chart.legend->outerRect());
        const int coloured = CountLinePixels(image, inside);
        EXPECT_GT(inLegend, 0);
        EXPECT_EQ(coloured, inLegend);
    }
}

}  // namespace

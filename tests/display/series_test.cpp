#include <QSignalSpy>
#include <QTest>

#include "tests/display/chart_fixture.h"

namespace {

QList<QCPGraphData> Points(TFastLineSeries &series)
{
    return QList<QCPGraphData>(series.Graph()->data()->constBegin(), series.Graph()->data()->constEnd());
}

TEST_F(ChartTest, AppendNumbersEachSeriesOnItsOwn)
{
    Nap().AddY(12.5, "", kGreen);
    Nap().AddY(12.25, "", kGreen);
    Prad().AddY(0.5, "", kRed);
    Nap().AddY(12.0, "", kGreen);

    const QList<QCPGraphData> voltage = Points(Nap());
    ASSERT_EQ(voltage.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(voltage[i].key, i);
    EXPECT_EQ(voltage[0].value, 12.5);
    EXPECT_EQ(voltage[2].value, 12.0);

    const QList<QCPGraphData> current = Points(Prad());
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

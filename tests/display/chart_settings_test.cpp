/*
 * Checks the chart's fixed setup: axis ranges and titles, the order, axes and colours of the two
 * series, the legend and the white background. One table of axes serves both the untouched chart
 * and the chart fed with readings off its scales, so both tests hold it to the same ranges.
 */
#include "display/line_plottable.h"
#include "tests/display/chart_fixture.h"

namespace {

struct AxisCase {
    const char *name;
    // A pointer to member, because the table is shared while each test has a chart of its own; .*
    // applies it to that chart.
    QCPAxis *TChart::*axis;
    double lower, upper;
    const char *title;
};

const AxisCase kAxes[] = {
    {"bottom", &TChart::xAxis, 0, 100, "nr próbki"},
    {"left", &TChart::yAxis, 0, 32, "Napięcie [V]"},
    {"right", &TChart::yAxis2, 0, 1, "Prąd [A]"},
};

TEST_F(ChartTest, AxesHaveTheirFixedRangesAndPolishTitles)
{
    for (const AxisCase &c : kAxes) {
        SCOPED_TRACE(c.name);
        QCPAxis *axis = chart.*c.axis;
        EXPECT_TRUE(axis->visible());
        EXPECT_EQ(axis->range().lower, c.lower);
        EXPECT_EQ(axis->range().upper, c.upper);
        EXPECT_EQ(axis->label(), QString::fromUtf8(c.title));
    }
}

TEST_F(ChartTest, RangesStayFixedWhilePointsArrive)
{
    // Voltages of 50 to 349 and a current of -3 all lie off their scales, and samples run on to
    // 299, so autoscaling on any axis would show.
    for (int i = 0; i < 300; ++i) {
        Nap().AddY(50.0 + i, "", kGreen);
        Prad().AddY(-3.0, "", kRed);
    }
    // Draws the chart before the check, so a range changed only during drawing is caught too.
    Grab();
    for (const AxisCase &c : kAxes) {
        SCOPED_TRACE(c.name);
        // The parentheses are needed because -> binds tighter than .* does.
        EXPECT_EQ((chart.*c.axis)->range(), QCPRange(c.lower, c.upper));
    }
}

TEST_F(ChartTest, SeriesAreCurrentOnTheRightThenVoltageOnTheLeft)
{
    ASSERT_EQ(chart.SeriesCount(), 2);
    ASSERT_EQ(chart.plottableCount(), 2);
    struct {
        const char *title;
        QCPAxis *valueAxis;
        QColor colour;
    } const expected[] = {
        {"prad", chart.yAxis2, QColor(255, 0, 0)},
        {"napiecie", chart.yAxis, QColor(0, 128, 0)},
    };
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].title);
        // A plain line without markers, min/max per pixel column: what LinePlottable draws
        // (see chart_grab_test for its look against a QCPGraph of that kind).
        LinePlottable *line = chart.Series(i).line();
        EXPECT_EQ(line, chart.plottable(i));
        EXPECT_EQ(line->name(), QString::fromUtf8(expected[i].title));
        EXPECT_EQ(line->keyAxis(), chart.xAxis);
        EXPECT_EQ(line->valueAxis(), expected[i].valueAxis);
        EXPECT_EQ(line->pen().color(), expected[i].colour);
    }
    EXPECT_THROW(chart.Series(2), std::out_of_range);
}

TEST_F(ChartTest, LegendListsPradThenNapiecie)
{
    ASSERT_TRUE(chart.legend->visible());
    ASSERT_EQ(chart.legend->itemCount(), 2);
    for (int i = 0; i < 2; ++i) {
        // The cast gives null for another kind of item, and the assert then ends the test before
        // the pointer is used.
        auto *item = qobject_cast<QCPPlottableLegendItem *>(chart.legend->item(i));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->plottable(), chart.plottable(i));
    }
}

TEST_F(ChartTest, WhiteBackgroundAndNoTitle)
{
    EXPECT_EQ(chart.axisRect()->backgroundBrush().color(), QColor(Qt::white));
    // The axis rect is the only element of the layout: no title row above it.
    EXPECT_EQ(chart.plotLayout()->elementCount(), 1);
    EXPECT_EQ(chart.plotLayout()->elementAt(0), chart.axisRect());
    const QImage image = Grab();
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(kWidth - 2, kHeight - 2), QColor(Qt::white));
}

}  // namespace

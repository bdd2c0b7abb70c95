// What the chart shows before and while readings arrive that neither a grab of the lines nor a
// behaviour test pins down: the axes' fixed ranges and their Polish titles, the legend's names
// in the lines' colours, and a white plot with no title row above it.
#include "tests/display/chart_fixture.h"

namespace {

struct AxisCase {
    const char *name;
    QCPAxis *TChart::*axis;
    double lower, upper;
    const char *title;
};

const AxisCase kAxes[] = {
    {"bottom", &TChart::xAxis, 0, 100, "nr próbki"},
    {"left", &TChart::yAxis, 0, 32, "Napięcie [V]"},
    {"right", &TChart::yAxis2, 0, 1, "Prąd [A]"},
};

TEST_F(ChartTest, AxesKeepTheirFixedRangesAndPolishTitlesWhilePointsArrive)
{
    for (const AxisCase &c : kAxes) {
        SCOPED_TRACE(c.name);
        QCPAxis *axis = chart.*c.axis;
        EXPECT_TRUE(axis->visible());
        EXPECT_EQ(axis->range().lower, c.lower);
        EXPECT_EQ(axis->range().upper, c.upper);
        EXPECT_EQ(axis->label(), QString::fromUtf8(c.title));
    }
    for (int i = 0; i < 300; ++i) {
        Nap().AddY(50.0 + i, "", kGreen);
        Prad().AddY(-3.0, "", kRed);
    }
    Grab();
    for (const AxisCase &c : kAxes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ((chart.*c.axis)->range(), QCPRange(c.lower, c.upper));
    }
}

// The legend as the operator reads it: "prad" beside a red stroke, then "napiecie" beside a
// green one; there are just the two series.
TEST_F(ChartTest, LegendNamesCurrentInRedThenVoltageInGreen)
{
    ASSERT_TRUE(chart.legend->visible());
    ASSERT_EQ(chart.legend->itemCount(), 2);
    ASSERT_EQ(chart.plottableCount(), 2);
    EXPECT_EQ(chart.SeriesCount(), 2);
    EXPECT_THROW(chart.Series(2), std::out_of_range);
    const QImage image = Grab();
    const struct {
        const char *name;
        bool (*isColour)(const QColor &);
    } expected[] = {{"prad", IsRed}, {"napiecie", IsGreen}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].name);
        auto *item = qobject_cast<QCPPlottableLegendItem *>(chart.legend->item(i));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->plottable()->name(), QString::fromUtf8(expected[i].name));
        const QRect area = item->outerRect().intersected(image.rect());
        int coloured = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                coloured += expected[i].isColour(image.pixelColor(x, y));
        EXPECT_GT(coloured, 3);
    }
}

TEST_F(ChartTest, WhiteBackgroundAndNoTitle)
{
    const QImage image = Grab();
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(kWidth - 2, kHeight - 2), QColor(Qt::white));
    // No title row: the plot's frame takes the widget from its top edge.
    EXPECT_EQ(chart.axisRect()->outerRect().top(), 0);
}

}  // namespace

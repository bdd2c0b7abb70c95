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

#include <gtest/gtest.h>

#include "display/print_layout.h"

namespace {

struct LayoutCase {
    const char *name;
    QRectF page;
    QSizeF chart;
    QRectF expected;
};

// A4 at 1200 dpi is 9921 x 14031 pixels (portrait).
const LayoutCase kCases[] = {
    // 15 % of the width at both ends, the chart's 521:281 kept, centred down the page.
    {"wide chart, portrait page", QRectF(0, 0, 9921, 14031), QSizeF(521, 281),
     QRectF(1488.15, 7015.5 - 6944.7 * 281 / 521 / 2, 6944.7, 6944.7 * 281 / 521)},
    {"wide chart, landscape page", QRectF(0, 0, 14031, 9921), QSizeF(521, 281),
     QRectF(2104.65, 4960.5 - 9821.7 * 281 / 521 / 2, 9821.7, 9821.7 * 281 / 521)},
    // The longer side is the height: the margins go top and bottom.
    {"tall chart", QRectF(0, 0, 1000, 1000), QSizeF(100, 200), QRectF(325, 150, 350, 700)},
    // Too wide a chart for the page is shrunk until it fits, still centred.
    {"very flat page", QRectF(0, 0, 1000, 100), QSizeF(200, 100), QRectF(400, 0, 200, 100)},
};

TEST(PrintLayout, FifteenPercentAtTheEndsOfTheLongerSideAndProportionsKept)
{
    for (const LayoutCase &c : kCases) {
        SCOPED_TRACE(c.name);
        const QRectF area = printArea(c.page, c.chart);
        EXPECT_NEAR(area.left(), c.expected.left(), 0.01);
        EXPECT_NEAR(area.top(), c.expected.top(), 0.01);
        EXPECT_NEAR(area.width(), c.expected.width(), 0.01);
        EXPECT_NEAR(area.height(), c.expected.height(), 0.01);
        EXPECT_NEAR(area.width() / area.height(), c.chart.width() / c.chart.height(), 1e-9);
        EXPECT_TRUE(c.page.contains(area));
    }
}

}  // namespace

#include <cmath>

#include "tests/display/chart_fixture.h"

namespace {

// The chart painted as QCustomPlot paints a white chart: the widget's white, then its own
// pixmap buffer over it, which holds the plot area's white under the lines.
class ChartWithPixmapBuffer : public TChart {
public:
    ChartWithPixmapBuffer()
    {
        setBackground(QBrush(Qt::white));
        axisRect()->setBackground(QBrush(Qt::white));
        mPaintBuffers = {QSharedPointer<QCPAbstractPaintBuffer>(
            new QCPPaintBufferPixmap(viewport().size(), bufferDevicePixelRatio()))};
    }
};

// Whatever the desktop's scale, the chart's opaque buffer reaches the window as the same
// pixels QCustomPlot's own transparent buffer over a white background would: lines, grid,
// tick labels, the legend, and the margins around the plot.
TEST_F(ChartTest, ItsPaintBufferShowsWhatQCustomPlotsOwnWould)
{
    ChartWithPixmapBuffer reference;
    Show(reference);
    for (TChart *each : {static_cast<TChart *>(&chart), static_cast<TChart *>(&reference)}) {
        for (int i = 0; i <= 100; ++i) {
            each->Series(0).AddY(0.5 + 0.3 * std::cos(i * 0.11), "", kRed);
            each->Series(1).AddY(12 + 6 * std::sin(i * 0.37), "", kGreen);
        }
    }
    const QImage ours = Grab(chart);
    const QImage theirs = Grab(reference);
    ASSERT_EQ(ours.size(), theirs.size());
    ASSERT_GT(CountLinePixels(ours, chart.axisRect()->rect()), 0);
    QPoint first;
    EXPECT_EQ(DifferingPixels(ours, theirs, &first), 0) << "first at " << first.x() << "," << first.y();
}

}  // namespace

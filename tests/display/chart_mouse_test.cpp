/*
 * Plays mouse drags and a wheel turn on the chart, then reads back its three axis ranges to check
 * zoom, pan and undo. Positions are given as sample and volts and turned into widget pixels
 * through the ranges in force at that moment, so whatever depends on the old ranges has to be
 * worked out before the drag that changes them.
 */
#include <QTest>
#include <QWheelEvent>

#include "tests/display/chart_fixture.h"

namespace {

class ChartMouseTest : public ChartTest {
protected:
    QPoint At(double sample, double volts) const { return PixelOf(chart.yAxis, sample, volts); }

    // Moves in five equal steps, the last landing exactly on the end point, so the chart sees a
    // drag in progress and not just a press and a distant release.
    void Drag(Qt::MouseButton button, QPoint from, QPoint to)
    {
        QTest::mousePress(&chart, button, {}, from);
        const int steps = 5;
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(&chart, from + (to - from) * i / steps);
        QTest::mouseRelease(&chart, button, {}, to);
        QTest::qWait(20);  // the queued repaint
    }

    // One pixel of the plot area, in sample units and in volts.
    double SamplePerPixel() const { return chart.xAxis->range().size() / chart.axisRect()->width(); }
    double VoltPerPixel() const { return chart.yAxis->range().size() / chart.axisRect()->height(); }

    void ExpectFixedRanges()
    {
        EXPECT_EQ(chart.xAxis->range(), QCPRange(0, 100));
        EXPECT_EQ(chart.yAxis->range(), QCPRange(0, 32));
        EXPECT_EQ(chart.yAxis2->range(), QCPRange(0, 1));
    }
};

TEST_F(ChartMouseTest, DragDownRightZoomsIntoTheRectangleAndUpLeftUndoesIt)
{
    // Taken before the drag, while a pixel still spans the full view's share: once 100 samples
    // become about 20, it would be a fifth of that and the check too strict.
    const double tolerance = 1.5 * SamplePerPixel();
    const double voltTolerance = 1.5 * VoltPerPixel();
    Drag(Qt::LeftButton, At(20, 24), At(40, 8));
    EXPECT_NEAR(chart.xAxis->range().lower, 20, tolerance);
    EXPECT_NEAR(chart.xAxis->range().upper, 40, tolerance);
    EXPECT_NEAR(chart.yAxis->range().lower, 8, voltTolerance);
    EXPECT_NEAR(chart.yAxis->range().upper, 24, voltTolerance);
    // The current scale zooms with the voltage scale: 8-24 V of 32 is 0.25-0.75 A.
    EXPECT_NEAR(chart.yAxis2->range().lower, 0.25, voltTolerance / 32);
    EXPECT_NEAR(chart.yAxis2->range().upper, 0.75, voltTolerance / 32);

    // Zooming again narrows further; one undo goes all the way back.
    Drag(Qt::LeftButton, At(25, 20), At(30, 12));
    EXPECT_LT(chart.xAxis->range().size(), 10);
    Drag(Qt::LeftButton, At(30, 12), At(25, 20));
    ExpectFixedRanges();
}

TEST_F(ChartMouseTest, OtherDragsLeaveTheRangesAlone)
{
    struct {
        const char *name;
        QPoint from, to;
    } const cases[] = {
        {"up-right", At(20, 8), At(40, 24)},
        {"down-left", At(40, 24), At(20, 8)},
        {"a wobbling click", At(50, 16), At(50, 16) + QPoint(2, 2)},
    };
    // The wobbling click heads down-right as a zoom does, but by only two pixels. The table's
    // pixels hold for later cases as long as no earlier drag moved the ranges.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Drag(Qt::LeftButton, c.from, c.to);
        ExpectFixedRanges();
    }
}

TEST_F(ChartMouseTest, RightDragPansAllScalesTogether)
{
    const double samplesPerPixel = SamplePerPixel();
    const double voltsPerPixel = VoltPerPixel();
    const QPoint from = At(50, 16);
    Drag(Qt::RightButton, from, from + QPoint(40, -30));

    // Grabbing the plot and moving it right and up shows earlier samples and lower values.
    EXPECT_NEAR(chart.xAxis->range().lower, -40 * samplesPerPixel, samplesPerPixel);
    EXPECT_NEAR(chart.xAxis->range().size(), 100, 1e-9);
    EXPECT_NEAR(chart.yAxis->range().lower, -30 * voltsPerPixel, voltsPerPixel);
    EXPECT_NEAR(chart.yAxis->range().size(), 32, 1e-9);
    EXPECT_NEAR(chart.yAxis2->range().lower, -30 * voltsPerPixel / 32, voltsPerPixel / 32);
    EXPECT_NEAR(chart.yAxis2->range().size(), 1, 1e-12);

    // Sample 60 to 40 is leftward and 10 to 20 V upward in the panned view too, so this is the
    // undo drag.
    Drag(Qt::LeftButton, At(60, 10), At(40, 20));
    ExpectFixedRanges();
}

TEST_F(ChartMouseTest, WheelZoomsAroundTheCursorAndUndoRestores)
{
    const QPointF at = At(50, 16);
    // An angle delta of 120 is one notch of an ordinary wheel.
    QWheelEvent wheel(at, chart.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&chart, &wheel);
    QTest::qWait(20);
    EXPECT_LT(chart.xAxis->range().size(), 100);
    EXPECT_LT(chart.yAxis->range().size(), 32);
    EXPECT_LT(chart.yAxis2->range().size(), 1);
    EXPECT_TRUE(chart.xAxis->range().contains(50));

    Drag(Qt::LeftButton, At(60, 10), At(40, 20));
    ExpectFixedRanges();
}

}  // namespace

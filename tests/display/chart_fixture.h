#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include <QImage>
#include <QTest>

#include "display/chart.h"

// A chart at its size in the main window, laid out and painted once.
class ChartTest : public testing::Test {
protected:
    static constexpr int kWidth = 521;
    static constexpr int kHeight = 281;
    static constexpr std::uint32_t kRed = kCurrentColour;
    static constexpr std::uint32_t kGreen = kVoltageColour;

    ChartTest() { Show(chart); }

    static void Show(TChart &chart)
    {
        chart.resize(kWidth, kHeight);
        chart.show();
        QTest::qWait(10);  // showing queues a repaint of its own
        chart.replot();
    }

    TFastLineSeries &Prad() { return chart.Series(0); }
    TFastLineSeries &Nap() { return chart.Series(1); }

    // The widget as the window would show it, after every queued repaint has run.
    QImage Grab() { return Grab(chart); }
    static QImage Grab(TChart &chart)
    {
        chart.replot();
        return chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    QPoint PixelOf(QCPAxis *valueAxis, double x, double y) const
    {
        return QPoint(int(chart.xAxis->coordToPixel(x)), int(valueAxis->coordToPixel(y)));
    }

    // Line colours as the antialiased lines leave them: clearly green or clearly red.
    static bool IsGreen(const QColor &p) { return p.green() - p.red() > 60 && p.green() - p.blue() > 60; }
    static bool IsRed(const QColor &p) { return p.red() - p.green() > 60 && p.red() - p.blue() > 60; }

    // A widget area in the pixels of a grab, which on a scaled desktop holds more pixels
    // than the widget has logical ones.
    static QRect OnImage(const QImage &image, const QRect &area)
    {
        const double scale = image.devicePixelRatio();
        const QPoint topLeft(int(std::ceil(area.left() * scale)), int(std::ceil(area.top() * scale)));
        const QPoint bottomRight(int(std::floor((area.right() + 1) * scale)) - 1,
                                 int(std::floor((area.bottom() + 1) * scale)) - 1);
        return QRect(topLeft, bottomRight);
    }

    // The pixels that differ between two grabs of one size, and where the first one is.
    static int DifferingPixels(const QImage &a, const QImage &b, QPoint *first)
    {
        int count = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y) && count++ == 0)
                    *first = QPoint(x, y);
        return count;
    }

    static int CountLinePixels(const QImage &image, const QRect &area)
    {
        const QRect pixels = OnImage(image, area);
        int count = 0;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                count += IsGreen(image.pixelColor(x, y)) || IsRed(image.pixelColor(x, y));
        return count;
    }

    TChart chart;
};

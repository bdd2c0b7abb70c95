// Drives the chart's printing for the print test script:
//   chart_print_probe default     prints the default queue's name as the chart sees it
//   chart_print_probe print       prints a chart with two known lines; on an error prints
//                                 its message on stderr and exits with 3
//   chart_print_probe check PAGE  checks a raster of the printed page (PNG or PPM) for the
//                                 lines, the axis titles and the white margins
#include <cstdio>
#include <exception>
#include <iostream>

#include <QApplication>
#include <QImage>

#include "display/chart.h"
#include "display/print_layout.h"
#include "display/print_queue.h"

namespace {

constexpr int kWidth = 521;
constexpr int kHeight = 281;

double Volts(int i) { return 2 + 0.25 * i; }
double Amperes(int i) { return 0.9 - 0.006 * i; }

void FillChart(TChart &chart)
{
    chart.resize(kWidth, kHeight);
    chart.show();
    QApplication::processEvents();  // the chart lays itself out when shown
    for (int i = 0; i <= 100; ++i) {
        chart.Series(0).AddY(Amperes(i), "", kCurrentColour);
        chart.Series(1).AddY(Volts(i), "", kVoltageColour);
    }
    chart.replot();
}

bool IsGreen(QColor p) { return p.green() - p.red() > 50 && p.green() - p.blue() > 50; }
bool IsRed(QColor p) { return p.red() - p.green() > 50 && p.red() - p.blue() > 50; }
bool IsDark(QColor p) { return p.lightness() < 110; }
bool IsWhite(QColor p) { return p.lightness() > 245; }

int Count(const QImage &image, QRect area, bool (*is)(QColor))
{
    area &= image.rect();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += is(image.pixelColor(x, y));
    return n;
}

// Maps chart pixels onto the page the way printing placed the chart.
struct PageMap {
    QRectF area;
    double scale;
    QPoint operator()(QPointF p) const { return (area.topLeft() + p * scale).toPoint(); }
    QRect operator()(QRect r) const { return QRect((*this)(r.topLeft()), (*this)(r.bottomRight() + QPoint(1, 1))); }
};

// The pixels the three axis titles cover in the chart's own drawing: the difference between
// the chart and the same chart with its titles painted white (the layout stays the same).
QRect TitleBounds(TChart &chart, QCPAxis *axis)
{
    const QImage with = chart.grab().toImage();
    const QColor colour = axis->labelColor();
    axis->setLabelColor(Qt::white);
    chart.replot();
    const QImage without = chart.grab().toImage();
    axis->setLabelColor(colour);
    chart.replot();
    QRect bounds;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

int Check(const char *pageFile)
{
    const QImage page = QImage(QString::fromLocal8Bit(pageFile)).convertToFormat(QImage::Format_RGB32);
    if (page.isNull()) {
        std::cerr << "cannot read " << pageFile << "\n";
        return 1;
    }
    TChart chart;
    FillChart(chart);
    const QRectF area = printArea(QRectF(page.rect()), QSizeF(kWidth, kHeight));
    const PageMap map{area, area.width() / kWidth};
    const int reach = std::max(2, int(map.scale * 1.5));
    int failures = 0;
    auto expect = [&](bool ok, const std::string &what) {
        if (!ok) {
            std::cerr << "page check failed: " << what << "\n";
            ++failures;
        }
    };

    const QRect legend = chart.legend->outerRect();
    for (int i = 5; i <= 95; i += 15) {
        const QPointF green(chart.xAxis->coordToPixel(i), chart.yAxis->coordToPixel(Volts(i)));
        const QPointF red(chart.xAxis->coordToPixel(i), chart.yAxis2->coordToPixel(Amperes(i)));
        if (legend.contains(green.toPoint()) || legend.contains(red.toPoint()))
            continue;
        const QPoint g = map(green), r = map(red);
        const std::string at = " at sample " + std::to_string(i);
        expect(Count(page, QRect(g - QPoint(reach, reach), g + QPoint(reach, reach)), IsGreen) > 0, "green line" + at);
        expect(Count(page, QRect(r - QPoint(reach, reach), r + QPoint(reach, reach)), IsRed) > 0, "red line" + at);
        const QPoint away(0, int(15 * map.scale));
        expect(Count(page, QRect(g + away - QPoint(reach, reach), g + away + QPoint(reach, reach)), IsGreen) == 0,
               "green far from its value" + at);
    }

    struct {
        const char *name;
        QCPAxis *axis;
    } const titles[] = {{"nr próbki", chart.xAxis}, {"Napięcie [V]", chart.yAxis}, {"Prąd [A]", chart.yAxis2}};
    for (const auto &title : titles) {
        const QRect inChart = TitleBounds(chart, title.axis);
        expect(!inChart.isEmpty(), std::string("title ") + title.name + " drawn on screen");
        const QRect onPage = map(inChart).adjusted(-reach, -reach, reach, reach);
        const int dark = Count(page, onPage, IsDark);
        // Glyph strokes cover part of a title's box, as they do on screen; a title printed at
        // the wrong size shows as an empty box or a solid blot.
        const int box = onPage.width() * onPage.height();
        expect(dark * 10 > box && dark * 10 < box * 6, std::string("title ") + title.name + " on the page");
    }

    // Outside the chart the page is blank: the 15 % margins are kept.
    const QRect chartOnPage = area.toAlignedRect().adjusted(-reach, -reach, reach, reach);
    const int outside = page.width() * page.height() - chartOnPage.width() * chartOnPage.height();
    const int whiteOutside = Count(page, page.rect(), IsWhite) - Count(page, chartOnPage, IsWhite);
    expect(whiteOutside == outside, "margins blank (" + std::to_string(outside - whiteOutside) + " marked pixels)");
    expect(Count(page, chartOnPage, IsDark) > 0, "axes drawn");
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "default") {
        std::cout << defaultPrinterName() << "\n";
        return 0;
    }
    if (command == "print") {
        TChart chart;
        FillChart(chart);
        try {
            chart.Print();
        } catch (const std::exception &error) {
            std::cerr << error.what() << "\n";
            return 3;
        }
        return 0;
    }
    if (command == "check" && argc > 2)
        return Check(argv[2]);
    std::cerr << "usage: chart_print_probe default | print | check PAGE\n";
    return 2;
}

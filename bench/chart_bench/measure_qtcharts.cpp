#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QPixmap>
#include <QValueAxis>

#include "bench/chart_bench/measure.h"
#include "display/colour.h"

namespace {

using Clock = std::chrono::steady_clock;

// The same chart on Qt Charts: two line series on a bottom axis and two value axes.
struct QtChartsPeer {
    QChart *chart = new QChart;
    QChartView view{chart};
    QLineSeries *current = new QLineSeries;
    QLineSeries *voltage = new QLineSeries;
    QValueAxis *samples = new QValueAxis;
    QValueAxis *volts = new QValueAxis;
    QValueAxis *amperes = new QValueAxis;

    QtChartsPeer()
    {
        current->setName("prad");
        current->setColor(colourFromBgr(kCurrentColour));
        voltage->setName("napiecie");
        voltage->setColor(colourFromBgr(kVoltageColour));
        chart->addSeries(current);
        chart->addSeries(voltage);
        samples->setRange(0, 100);
        volts->setRange(0, 32);
        amperes->setRange(0, 1);
        chart->addAxis(samples, Qt::AlignBottom);
        chart->addAxis(volts, Qt::AlignLeft);
        chart->addAxis(amperes, Qt::AlignRight);
        current->attachAxis(samples);
        current->attachAxis(amperes);
        voltage->attachAxis(samples);
        voltage->attachAxis(volts);
        view.resize(kChartWidth, kChartHeight);
        view.show();
        QApplication::processEvents();
    }

    double RepaintMillis()
    {
        QApplication::processEvents();  // let the chart take in the new range first
        return MedianMillis(
            [&] {
                const QPixmap frame = view.grab();
                (void)frame;
            },
            1, 20, std::chrono::milliseconds(3000));
    }
};

}  // namespace

Figures MeasureQtCharts(long long points)
{
    QtChartsPeer peer;
    Figures figures;
    const std::size_t before = ResidentBytes();

    // Appending one by one costs more the more points a series holds, so all but the last
    // appends go in at once and the last ones are timed: the cost of an append at this size.
    const long long timed = std::min<long long>(points, 1000);
    {
        QList<QPointF> volts, amperes;
        volts.reserve(points - timed);
        amperes.reserve(points - timed);
        for (long long i = 0; i < points - timed; ++i) {
            volts.append(QPointF(double(i), VoltsAt(i)));
            amperes.append(QPointF(double(i), AmperesAt(i)));
        }
        peer.voltage->replace(volts);
        peer.current->replace(amperes);
    }
    QApplication::processEvents();

    const auto budget = std::chrono::seconds(10);
    const auto t0 = Clock::now();
    long long appended = 0;
    for (long long i = points - timed; i < points && (appended < 4 || Clock::now() - t0 < budget); ++i) {
        peer.voltage->append(double(i), VoltsAt(i));
        peer.current->append(double(i), AmperesAt(i));
        appended += 2;
    }
    const auto t1 = Clock::now();
    figures.appendMicros = std::chrono::duration<double, std::micro>(t1 - t0).count() / double(appended);

    figures.repaintDefaultMillis = peer.RepaintMillis();
    figures.bytesPerPoint = double(ResidentBytes() - before) / double(2 * points);
    const auto [from, to] = ZoomedInRange(points);
    peer.samples->setRange(from, to);
    figures.repaintZoomedInMillis = peer.RepaintMillis();
    peer.samples->setRange(0, double(points - 1));
    figures.repaintAllMillis = peer.RepaintMillis();
    return figures;
}

// chart_bench: what the measurement chart costs for long runs, next to a Qt Charts QLineSeries
// holding the same readings.
//
//   chart_bench [--csv] [--large]
//     a table of figures, or with --csv lines of figure,points,this,qtcharts,unit; from 10^3
//     to 10^7 points per series, and 10^8 with --large (about 1 GB and a minute)
//
// Each implementation and size is measured in a fresh copy of this program, so the memory
// figure is the growth of a process that holds nothing else.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QProcess>

#include "bench/chart_bench/measure.h"

namespace {

const long long kSizes[] = {1'000, 100'000, 1'000'000, 10'000'000};
constexpr long long kLargeSize = 100'000'000;
// Qt Charts needs seconds per repaint from a million points on; ten million would take
// minutes per figure.
constexpr long long kLargestPeerSize = 1'000'000;
constexpr int kRowTimeoutMillis = 60'000;

std::string Field(const std::optional<double> &value)
{
    if (!value)
        return "";
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", *value);
    return text;
}

std::optional<double> ParseField(const std::string &text)
{
    if (text.empty() || text == "-")
        return std::nullopt;
    return std::stod(text);
}

// Runs "--measure IMPL POINTS" in a child process; no figures when it fails or overruns.
Figures MeasureInChild(const char *self, const std::string &impl, long long points)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QString::fromLocal8Bit(self), {"--measure", QString::fromStdString(impl), QString::number(points)});
    if (!child.waitForFinished(kRowTimeoutMillis) || child.exitCode() != 0) {
        child.kill();
        child.waitForFinished();
        std::cerr << "chart_bench: " << impl << " at " << points << " points skipped (failed or over a minute)\n";
        return {};
    }
    std::istringstream line(child.readAllStandardOutput().toStdString());
    std::string a, r1, r2, r3, m;
    line >> a >> r1 >> r2 >> r3 >> m;
    return {ParseField(a), ParseField(r1), ParseField(r2), ParseField(r3), ParseField(m)};
}

int MeasureHere(int argc, char **argv)
{
    QApplication app(argc, argv);
    const std::string impl = argv[2];
    const long long points = std::atoll(argv[3]);
    const Figures f = impl == "this" ? MeasureThisChart(points) : MeasureQtCharts(points);
    auto out = [](const std::optional<double> &v) { return v ? Field(v) : std::string("-"); };
    std::cout << out(f.appendMicros) << ' ' << out(f.repaintDefaultMillis) << ' ' << out(f.repaintAllMillis) << ' '
              << out(f.repaintZoomedInMillis) << ' ' << out(f.bytesPerPoint) << '\n';
    return 0;
}

struct Row {
    long long points;
    Figures ours, peer;
};

void PrintCsv(const std::vector<Row> &rows)
{
    std::cout << "figure,points,this,qtcharts,unit\n";
    struct {
        const char *name;
        std::optional<double> Figures::*field;
        const char *unit;
    } const figures[] = {
        {"append", &Figures::appendMicros, "us"},
        {"repaint_default_view", &Figures::repaintDefaultMillis, "ms"},
        {"repaint_all_points", &Figures::repaintAllMillis, "ms"},
        {"repaint_zoomed_in", &Figures::repaintZoomedInMillis, "ms"},
        {"memory_per_point", &Figures::bytesPerPoint, "bytes"},
    };
    for (const auto &figure : figures)
        for (const Row &row : rows)
            std::cout << figure.name << ',' << row.points << ',' << Field(row.ours.*figure.field) << ','
                      << Field(row.peer.*figure.field) << ',' << figure.unit << '\n';
}

void PrintTable(const std::vector<Row> &rows)
{
    std::printf("%-10s | %-38s | %-38s\n", "", "this chart (QCustomPlot)", "Qt Charts QLineSeries");
    std::printf("%-10s | %7s %7s %7s %7s %7s | %7s %7s %7s %7s %7s\n", "points", "app us", "dflt ms", "zoom ms",
                "all ms", "B/pt", "app us", "dflt ms", "zoom ms", "all ms", "B/pt");
    auto cell = [](const std::optional<double> &v) { return v ? Field(v) : std::string("-"); };
    for (const Row &r : rows) {
        std::printf("%-10lld |", r.points);
        for (const Figures *f : {&r.ours, &r.peer})
            std::printf(" %7s %7s %7s %7s %7s |", cell(f->appendMicros).c_str(), cell(f->repaintDefaultMillis).c_str(),
                        cell(f->repaintZoomedInMillis).c_str(), cell(f->repaintAllMillis).c_str(),
                        cell(f->bytesPerPoint).c_str());
        std::printf("\n");
    }
    for (const Row &r : rows)
        if (r.ours.repaintAllMillis && r.peer.repaintAllMillis)
            std::printf("repaint of all points at %lld: %.0fx Qt Charts\n", r.points,
                        *r.peer.repaintAllMillis / *r.ours.repaintAllMillis);
    std::printf("\nappend: per point and series; repaint: replot and paint at %d x %d of the default view\n"
                "(0-100), %lld points in the middle, all points; memory: resident growth per point.\n"
                "Goals: append <= 0.1 us; repaint <= 1 ms in the default and zoomed-in view, all points\n"
                "<= 2 ms at 10^7 and <= 4 ms at 10^8; <= 4.6 bytes per point at 10^7 and 10^8; repaint of\n"
                "all points >= 200x Qt Charts at 10^6.\n",
                kChartWidth, kChartHeight, kZoomedInPoints);
}

}  // namespace

int main(int argc, char **argv)
{
    // A bench run from a plain shell still gets a platform to draw on.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 4 && std::string(argv[1]) == "--measure")
        return MeasureHere(argc, argv);
    bool csv = false, large = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--csv") {
            csv = true;
        } else if (option == "--large") {
            large = true;
        } else {
            std::cerr << "usage: chart_bench [--csv] [--large]\n";
            return 2;
        }
    }

    std::vector<long long> sizes(std::begin(kSizes), std::end(kSizes));
    if (large)
        sizes.push_back(kLargeSize);
    std::vector<Row> rows;
    for (long long points : sizes) {
        Row row{points, MeasureInChild(argv[0], "this", points), {}};
        if (points <= kLargestPeerSize)
            row.peer = MeasureInChild(argv[0], "qtcharts", points);
        rows.push_back(row);
    }
    if (csv)
        PrintCsv(rows);
    else
        PrintTable(rows);
    return 0;
}

// chart_bench: what the measurement chart costs for long runs, next to a Qt Charts QLineSeries
// holding the same readings.
//
//   chart_bench          a table of figures
//   chart_bench --csv    figure,points,this,qtcharts,unit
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
    std::string a, r1, r2, m;
    line >> a >> r1 >> r2 >> m;
    return {ParseField(a), ParseField(r1), ParseField(r2), ParseField(m)};
}

int MeasureHere(int argc, char **argv)
{
    QApplication app(argc, argv);
    const std::string impl = argv[2];
    const long long points = std::atoll(argv[3]);
    const Figures f = impl == "this" ? MeasureThisChart(points) : MeasureQtCharts(points);
    auto out = [](const std::optional<double> &v) { return v ? Field(v) : std::string("-"); };
    std::cout << out(f.appendMicros) << ' ' << out(f.repaintDefaultMillis) << ' ' << out(f.repaintAllMillis) << ' '
              << out(f.bytesPerPoint) << '\n';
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
        {"memory_per_point", &Figures::bytesPerPoint, "bytes"},
    };
    for (const auto &figure : figures)
        for (const Row &row : rows)
            std::cout << figure.name << ',' << row.points << ',' << Field(row.ours.*figure.field) << ','
                      << Field(row.peer.*figure.field) << ',' << figure.unit << '\n';
}

void PrintTable(const std::vector<Row> &rows)
{
    std::printf("%-10s | %-30s | %-30s\n", "", "this chart (QCustomPlot)", "Qt Charts QLineSeries");
    std::printf("%-10s | %7s %7s %7s %7s | %7s %7s %7s %7s\n", "points", "app us", "dflt ms", "all ms", "B/pt",
                "app us", "dflt ms", "all ms", "B/pt");
    auto cell = [](const std::optional<double> &v) { return v ? Field(v) : std::string("-"); };
    for (const Row &r : rows)
        std::printf("%-10lld | %7s %7s %7s %7s | %7s %7s %7s %7s\n", r.points, cell(r.ours.appendMicros).c_str(),
                    cell(r.ours.repaintDefaultMillis).c_str(), cell(r.ours.repaintAllMillis).c_str(),
                    cell(r.ours.bytesPerPoint).c_str(), cell(r.peer.appendMicros).c_str(),
                    cell(r.peer.repaintDefaultMillis).c_str(), cell(r.peer.repaintAllMillis).c_str(),
                    cell(r.peer.bytesPerPoint).c_str());
    std::printf("\nappend: per point and series; repaint: replot and paint at %d x %d; memory: resident growth\n"
                "per point. Goals: append < 2 us, repaint < 5 ms (0-100 in view), < 16 ms at 10^6 all in view,\n"
                "<= 24 bytes per point, >= 20x Qt Charts at 10^6.\n",
                kChartWidth, kChartHeight);
}

}  // namespace

int main(int argc, char **argv)
{
    // A bench run from a plain shell still gets a platform to draw on.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--measure" && argc == 4)
        return MeasureHere(argc, argv);
    if (!mode.empty() && mode != "--csv") {
        std::cerr << "usage: chart_bench [--csv]\n";
        return 2;
    }

    std::vector<Row> rows;
    for (long long points : kSizes) {
        Row row{points, MeasureInChild(argv[0], "this", points), {}};
        if (points <= kLargestPeerSize)
            row.peer = MeasureInChild(argv[0], "qtcharts", points);
        rows.push_back(row);
    }
    if (mode == "--csv")
        PrintCsv(rows);
    else
        PrintTable(rows);
    return 0;
}

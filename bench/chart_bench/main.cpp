// chart_bench: what the measurement chart costs for long runs, next to QCustomPlot's own
// QCPGraph and a Qt Charts QLineSeries holding the same readings.
//
//   chart_bench [--csv] [--large] [--scale S[,S]...]
//     a table of figures per desktop scale (1 unless given; 1.25, 1.5, 2 as a scaled desktop
//     sets them), or with --csv lines of scale,figure,points,this,qcpgraph,qtcharts,unit; from
//     10^3 to 10^7 points per series, and 10^8 with --large (about 1 GB and a minute)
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
#include <QProcessEnvironment>

#include "bench/chart_bench/measure.h"

namespace {

const long long kSizes[] = {1'000, 100'000, 1'000'000, 10'000'000};
constexpr long long kLargeSize = 100'000'000;
// Qt Charts needs seconds per repaint from a million points on; ten million would take
// minutes per figure.
constexpr long long kLargestPeerSize = 1'000'000;
// The limit covers a child's whole life: start-up, filling the series and all its repaint figures.
// An overrun loses every figure of that implementation at that size, not just the slow one.
constexpr int kRowTimeoutMillis = 60'000;

// Four significant digits: 1234.56 becomes "1235" and 12345678 becomes "1.235e+07". Children send
// their figures through this as well, so the parent only ever holds the rounded values.
std::string Field(const std::optional<double> &value)
{
    if (!value)
        return "";
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", *value);
    return text;
}

// The figures in the order a child prints them.
constexpr std::optional<double> Figures::*kFields[] = {
    &Figures::appendMicros,          &Figures::repaintDefaultMillis,   &Figures::repaintAllMillis,
    &Figures::repaintZoomedInMillis, &Figures::repaintTinyRangeMillis, &Figures::repaintRubberBandMillis,
    &Figures::bytesPerPoint,         &Figures::repaintTickZoomedInMillis,
};

// Reads back one word of a child's output. Both "-" and an empty word mean that the figure was not
// measured, which is different from a measured 0.
std::optional<double> ParseField(const std::string &text)
{
    if (text.empty() || text == "-")
        return std::nullopt;
    return std::stod(text);
}

// Runs "--measure IMPL POINTS" in a child process on a desktop of the given scale; no figures
// when it fails or overruns.
Figures MeasureInChild(const char *self, const std::string &impl, long long points, const std::string &scale)
{
    // The child's error output goes straight to this program's, so the captured standard output
    // holds the figures without its messages.
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Qt reads the scale factor when the application object is created, so it has to be in the
    // environment before the child starts. Setting it on a copy leaves this process's own
    // environment as it was.
    environment.insert("QT_SCALE_FACTOR", QString::fromStdString(scale));
    child.setProcessEnvironment(environment);
    child.start(QString::fromLocal8Bit(self), {"--measure", QString::fromStdString(impl), QString::number(points)});
    // waitForFinished also returns false when the child could not be started, so that case is
    // reported here too.
    if (!child.waitForFinished(kRowTimeoutMillis) || child.exitCode() != 0) {
        child.kill();
        // Waits for the killed child to be gone before the QProcess is destroyed and before the
        // next measurement starts beside it.
        child.waitForFinished();
        std::cerr << "chart_bench: " << impl << " at " << points << " points, scale " << scale
                  << ", skipped (failed or over a minute)\n";
        return {};
    }
    std::istringstream line(child.readAllStandardOutput().toStdString());
    Figures figures;
    // The words carry no names, so their order in kFields is the whole protocol between parent and
    // child. `text` is new for each field: if the line ends early it stays empty, and the
    // remaining figures count as missing.
    for (const auto field : kFields) {
        std::string text;
        line >> text;
        figures.*field = ParseField(text);
    }
    return figures;
}

// The child's side of MeasureInChild. main has already checked that there are exactly four
// arguments, so argv[2] and argv[3] exist. An implementation name other than "this" or "qcpgraph"
// runs the Qt Charts measurement.
int MeasureHere(int argc, char **argv)
{
    QApplication app(argc, argv);
    const std::string impl = argv[2];
    const long long points = std::atoll(argv[3]);
    const Figures f = impl == "this"       ? MeasureThisChart(points)
                      : impl == "qcpgraph" ? MeasureQcpGraph(points)
                                           : MeasureQtCharts(points);
    // A missing figure needs a visible "-", because the parent splits on whitespace: an empty word
    // would vanish and shift each later figure into the wrong field.
    for (const auto field : kFields)
        std::cout << (f.*field ? Field(f.*field) : std::string("-")) << ' ';
    std::cout << '\n';
    return 0;
}

// The three implementations at one size and one scale. `peer` stays without figures above
// kLargestPeerSize, and any of the three does when its child failed.
struct Row {
    std::string scale;
    long long points;
    Figures ours, graph, peer;
};

// Writes one line per figure and row, with all sizes and scales of one figure together. A missing
// value leaves nothing between its commas, so the column count stays the same.
void PrintCsv(const std::vector<Row> &rows)
{
    std::cout << "scale,figure,points,this,qcpgraph,qtcharts,unit\n";
    struct {
        const char *name;
        std::optional<double> Figures::*field;
        const char *unit;
    } const figures[] = {
        {"append", &Figures::appendMicros, "us"},
        {"repaint_default_view", &Figures::repaintDefaultMillis, "ms"},
        {"repaint_all_points", &Figures::repaintAllMillis, "ms"},
        {"repaint_zoomed_in", &Figures::repaintZoomedInMillis, "ms"},
        {"repaint_tick_zoomed_in", &Figures::repaintTickZoomedInMillis, "ms"},
        {"repaint_tiny_range", &Figures::repaintTinyRangeMillis, "ms"},
        {"repaint_rubber_band", &Figures::repaintRubberBandMillis, "ms"},
        {"memory_per_point", &Figures::bytesPerPoint, "bytes"},
    };
    for (const auto &figure : figures)
        for (const Row &row : rows)
            std::cout << row.scale << ',' << figure.name << ',' << row.points << ',' << Field(row.ours.*figure.field)
                      << ',' << Field(row.graph.*figure.field) << ',' << Field(row.peer.*figure.field) << ','
                      << figure.unit << '\n';
}

// Like Field, but a missing figure shows as "-", so that a gap in the table is visible.
std::string Cell(const std::optional<double> &v)
{
    return v ? Field(v) : std::string("-");
}

// Expects the rows of one scale next to each other, as main builds them, since a new heading is
// printed whenever the scale differs from the row before.
void PrintTable(const std::vector<Row> &rows)
{
    std::string scale;
    for (const Row &r : rows) {
        if (r.scale != scale) {
            scale = r.scale;
            std::printf("\nscale %s\n", scale.c_str());
            // The group widths follow from the cells below: eight cells of 7 characters with 7
            // spaces between them make 63, five make 39 and three make 23. Adding a column means
            // changing both headings and the row format.
            std::printf("%-9s | %-63s | %-39s | %-23s\n", "", "this chart (QCustomPlot)", "QCPGraph", "Qt Charts QLineSeries");
            std::printf("%-9s | %7s %7s %7s %7s %7s %7s %7s %7s | %7s %7s %7s %7s %7s | %7s %7s %7s\n", "points",
                        "app us", "dflt ms", "zoom ms", "tick ms", "all ms", "tiny ms", "band ms", "B/pt", "dflt ms",
                        "zoom ms", "all ms", "tiny ms", "band ms", "dflt ms", "zoom ms", "all ms");
        }
        const Figures &o = r.ours, &g = r.graph, &p = r.peer;
        // The cells follow the headings, not the order of kFields. The temporary strings live
        // until the printf call has ended, so their c_str() pointers stay valid for it. QCPGraph's
        // append, tick and memory figures appear only in the CSV.
        std::printf("%-9lld | %7s %7s %7s %7s %7s %7s %7s %7s | %7s %7s %7s %7s %7s | %7s %7s %7s\n", r.points,
                    Cell(o.appendMicros).c_str(), Cell(o.repaintDefaultMillis).c_str(),
                    Cell(o.repaintZoomedInMillis).c_str(), Cell(o.repaintTickZoomedInMillis).c_str(),
                    Cell(o.repaintAllMillis).c_str(),
                    Cell(o.repaintTinyRangeMillis).c_str(), Cell(o.repaintRubberBandMillis).c_str(),
                    Cell(o.bytesPerPoint).c_str(), Cell(g.repaintDefaultMillis).c_str(),
                    Cell(g.repaintZoomedInMillis).c_str(), Cell(g.repaintAllMillis).c_str(),
                    Cell(g.repaintTinyRangeMillis).c_str(), Cell(g.repaintRubberBandMillis).c_str(),
                    Cell(p.repaintDefaultMillis).c_str(), Cell(p.repaintZoomedInMillis).c_str(),
                    Cell(p.repaintAllMillis).c_str());
    }
    std::printf("\n");
    // Only sizes where both charts have the figure get a ratio, which leaves out those above
    // kLargestPeerSize. For example, 400 ms against 2 ms prints 200x.
    for (const Row &r : rows)
        if (r.ours.repaintAllMillis && r.peer.repaintAllMillis)
            std::printf("scale %s: repaint of all points at %lld: %.0fx Qt Charts\n", r.scale.c_str(), r.points,
                        *r.peer.repaintAllMillis / *r.ours.repaintAllMillis);
    // The goals are plain text that nothing here compares with the figures, so a missed goal does
    // not change the exit code.
    std::printf("\nappend: per point and series; repaint: replot and paint at %d x %d logical pixels of the\n"
                "default view (0-100), %lld points in the middle (zoom; tick: there after a reading on each\n"
                "line, the repaint it asks for and the paint), all points, the default view in\n"
                "+-%g around the readings' middle (tiny), and a box over the middle fifth of the samples in a\n"
                "quarter of their noise (band); memory: resident growth per point. QCPGraph as QCustomPlot\n"
                "sets it up (adaptive sampling on). Goals at every scale: append <= 0.1 us; repaint <= 1 ms in\n"
                "the default and zoomed-in view, all points <= 2 ms at 10^7 and <= 4 ms at 10^8, any view\n"
                "<= QCPGraph's + 2 ms; <= 4.6 bytes per point at 10^7 and 10^8; repaint of all points\n"
                ">= 200x Qt Charts at 10^6.\n",
                kChartWidth, kChartHeight, kZoomedInPoints, kTinyRangeHalf);
}

// The scales of a --scale list, each as a positive number.
std::optional<std::vector<std::string>> ParseScales(const std::string &list)
{
    // The items are kept as typed, because the same text goes into the child's environment and the
    // output. "1,1.5" gives two scales, while "1,,2" is refused for its empty item.
    std::vector<std::string> scales;
    std::istringstream items(list);
    for (std::string item; std::getline(items, item, ',');) {
        char *end = nullptr;
        const double value = std::strtod(item.c_str(), &end);
        // A leftover after the number, as in "1.5x", refuses the whole list. Written as !(value >
        // 0), the test turns down NaN along with zero and negative numbers.
        if (item.empty() || *end != '\0' || !(value > 0))
            return std::nullopt;
        scales.push_back(item);
    }
    if (scales.empty())
        return std::nullopt;
    return scales;
}

}  // namespace

// Plays two roles: started with --measure it takes one set of figures and prints them, otherwise
// it starts such children and prints their results. The platform choice comes first because both
// roles pass through it, and children inherit it from the environment.
int main(int argc, char **argv)
{
    // A bench run from a plain shell still gets a platform to draw on.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 4 && std::string(argv[1]) == "--measure")
        return MeasureHere(argc, argv);
    bool csv = false, large = false;
    std::vector<std::string> scales{"1"};
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        std::optional<std::vector<std::string>> given;
        if (option == "--csv") {
            csv = true;
        } else if (option == "--large") {
            large = true;
        } else if (option == "--scale" && i + 1 < argc && (given = ParseScales(argv[i + 1]))) {
            // The given list replaces the default scale of 1, and the extra step of `i` passes
            // over it. A list that ParseScales refuses ends in the usage message instead.
            scales = *given;
            ++i;
        } else {
            std::cerr << "usage: chart_bench [--csv] [--large] [--scale S[,S]...]\n";
            return 2;
        }
    }

    std::vector<long long> sizes(std::begin(kSizes), std::end(kSizes));
    if (large)
        sizes.push_back(kLargeSize);
    std::vector<Row> rows;
    for (const std::string &scale : scales)
        for (long long points : sizes) {
            // Each call waits for its child to end, and a braced list is evaluated from left to
            // right, so the children run one at a time and do not disturb each other's timings.
            Row row{scale, points, MeasureInChild(argv[0], "this", points, scale),
                    MeasureInChild(argv[0], "qcpgraph", points, scale), {}};
            if (points <= kLargestPeerSize)
                row.peer = MeasureInChild(argv[0], "qtcharts", points, scale);
            rows.push_back(row);
        }
    if (csv)
        PrintCsv(rows);
    else
        PrintTable(rows);
    return 0;
}

// The window polling psu-sim at 1 s with a million points already in each series: what each
// tick costs above the protocol's floor, the replot and repaint that follow it, and how soon
// the window answers input between ticks and within them. Prints figures; asserts nothing.
// usage: window_long_run_bench [PSU_SIM] [TICKS]   (default: psu-sim beside it, 20 ticks)
// The ticks run twice: with the chart's fixed 0-100 sample scale, where the new points lie
// out of view, and zoomed out over every point, as after the operator's wheel.

#include <QComboBox>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/OknoGl.h"
#include "app/combo_box.h"
#include "app/dispatch.h"
#include "app/timer.h"
#include "bench/long_run/hidden_system_ports.h"
#include "bench/long_run/timed_application.h"
#include "display/chart.h"
#include "tests/support/child_process.h"

namespace {

using Clock = TimedApplication::Clock;
using Span = TimedApplication::Span;

constexpr int kPreloaded = 1'000'000;
constexpr auto kProtocolFloor = std::chrono::milliseconds(200);
constexpr auto kAnswerWindow = std::chrono::milliseconds(50);

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

long ResidentKiB()
{
    long pages = 0, resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void PrintFigure(const char *what, std::vector<double> values, const char *goal)
{
    if (values.empty()) {
        std::printf("%-44s no samples\n", what);
        return;
    }
    std::sort(values.begin(), values.end());
    const double median = values[values.size() / 2];
    const double p95 = values[std::min(values.size() - 1, values.size() * 95 / 100)];
    std::printf("%-44s median %7.2f ms, 95%% %7.2f ms, max %7.2f ms  (%zu samples; goal %s)\n", what,
                median, p95, values.back(), values.size(), goal);
}

// A queued call posted from another thread at random moments; when it runs it delivers a
// mouse move to the chart, and the time from posting until the move has been handled is
// the latency.
class InputProbe {
public:
    struct Sample {
        Clock::time_point posted, answered;
    };

    explicit InputProbe(QWidget *target) : target_(target), thread_([this] { Post(); }) {}
    ~InputProbe()
    {
        stop_ = true;
        thread_.join();
        // Calls still queued would run after this probe is gone.
        QCoreApplication::removePostedEvents(target_, QEvent::MetaCall);
    }
    const std::vector<Sample> &Samples() const { return samples_; }

private:
    void Post()
    {
        std::mt19937 random(5);
        std::uniform_int_distribution<int> pause(20, 150);
        std::uniform_int_distribution<int> place(10, 300);
        while (!stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
            const auto posted = Clock::now();
            const QPointF at(place(random), place(random));
            QMetaObject::invokeMethod(
                target_,
                [this, posted, at] {
                    QMouseEvent move(QEvent::MouseMove, at, target_->mapToGlobal(at), Qt::NoButton,
                                     Qt::NoButton, Qt::NoModifier);
                    QCoreApplication::sendEvent(target_, &move);
                    samples_.push_back({posted, Clock::now()});
                },
                Qt::QueuedConnection);
        }
    }

    QWidget *target_;
    std::vector<Sample> samples_;  // touched on the GUI thread only
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct Tick {
    Span handler;  // from the timer event to the start of the replot that shows its readings
    Span replot{};
    Span repaint{};
};

// The first span that starts at or after `after`.
const Span *FirstFrom(const std::vector<Span> &spans, Clock::time_point after)
{
    for (const Span &span : spans)
        if (span.start >= after)
            return &span;
    return nullptr;
}

// Each tick with the replot that follows it and the window's repaint, which the chart may
// do from inside its replot or leave to later.
std::vector<Tick> MatchTicks(const std::vector<Span> &handlers, const std::vector<Span> &replots,
                             const std::vector<Span> &repaints)
{
    std::vector<Tick> ticks;
    for (const Span &handler : handlers) {
        Tick tick{handler};
        if (const Span *replot = FirstFrom(replots, handler.end)) {
            // The exchanges run off the window's thread: the tick is over once its readings
            // are on the chart.
            tick.handler.end = replot->start;
            tick.replot = *replot;
            if (const Span *repaint = FirstFrom(repaints, replot->start))
                tick.repaint = *repaint;
        }
        ticks.push_back(tick);
    }
    return ticks;
}

void ReportPhase(const char *name, const std::vector<Tick> &ticks, const std::vector<InputProbe::Sample> &inputs)
{
    std::printf("-- %s: %zu ticks\n", name, ticks.size());
    std::vector<double> aboveFloor, replotTimes, repaintTimes, appendAndRepaint, frameDone;
    for (const Tick &tick : ticks) {
        const double above = Millis(tick.handler.end - tick.handler.start - kProtocolFloor);
        aboveFloor.push_back(above);
        replotTimes.push_back(Millis(tick.replot.end - tick.replot.start));
        repaintTimes.push_back(Millis(tick.repaint.end - tick.repaint.start));
        const bool repaintInsideReplot = tick.repaint.end <= tick.replot.end;
        appendAndRepaint.push_back(above + replotTimes.back() + (repaintInsideReplot ? 0 : repaintTimes.back()));
        frameDone.push_back(Millis(std::max(tick.replot.end, tick.repaint.end) - tick.handler.end));
    }

    // Between ticks: posted while no tick ran and early enough that the answer window lies
    // wholly before the next tick; the rest met a tick, whose exchanges run off the window's
    // thread.
    std::vector<double> between, metATick;
    const Clock::time_point from = ticks.front().handler.start, to = ticks.back().repaint.end;
    for (const InputProbe::Sample &sample : inputs) {
        if (sample.posted < from || sample.posted > to)
            continue;
        bool clear = true;
        for (const Tick &tick : ticks)
            if (sample.posted + kAnswerWindow >= tick.handler.start && sample.posted <= tick.repaint.end)
                clear = false;
        (clear ? between : metATick).push_back(Millis(sample.answered - sample.posted));
    }

    PrintFigure("tick to its replot, above the 200 ms floor", aboveFloor, "part of the 16 ms");
    PrintFigure("replot after the tick", replotTimes, "part of the 16 ms");
    PrintFigure("  of it: repaint of the window", repaintTimes, "part of the 16 ms");
    PrintFigure("append + replot + repaint per tick", appendAndRepaint, "< 16 ms");
    PrintFigure("from the tick's end to the repainted window", frameDone, "< 16 ms");
    PrintFigure("input answered, posted between ticks", between, "< 50 ms");
    PrintFigure("input answered, posted into a tick", metATick, "< 50 ms");
}

}  // namespace

int main(int argc, char **argv)
{
    std::string why;
    if (!HideSystemSerialPorts(why)) {
        std::fprintf(stderr, "window_long_run_bench: the system's serial ports cannot be kept out of reach (%s)\n",
                     why.c_str());
        return 2;
    }
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("MELTRION_PORTS", "", 1);

    TimedApplication app(argc, argv);
    const QString psuSim = argc > 1 ? QString(argv[1]) : QCoreApplication::applicationDirPath() + "/psu-sim";
    const int ticksPerPhase = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;

    ChildProcess::Setup readOutput;
    readOutput.readOutput = true;
    ChildProcess supply({psuSim.toStdString(), "--seed", "1"}, readOutput);
    QString port;
    try {
        port = QString::fromStdString(supply.ReadLine(std::chrono::seconds(5)));
    } catch (const std::runtime_error &) {
        std::fprintf(stderr, "window_long_run_bench: %s did not start\n", qPrintable(psuSim));
        return 2;
    }

    int errorBoxes = 0;
    setErrorBoxPresenter([&errorBoxes](const ErrorBox &box) {
        ++errorBoxes;
        std::fprintf(stderr, "error box: %s\n", qPrintable(box.text));
    });

    TForm1 form;
    Form1 = &form;
    form.show();
    app.WatchRepaintsOf(&form);
    QCoreApplication::processEvents();

    const long residentBefore = ResidentKiB();
    const auto preloadStart = Clock::now();
    for (int i = 0; i < kPreloaded; ++i) {
        form.Chart->Series(1).AddY(12.0 + 0.02 * std::sin(i * 0.01), "", kVoltageColour);
        form.Chart->Series(0).AddY(0.5 + 0.01 * std::cos(i * 0.01), "", kCurrentColour);
    }
    const auto preloadEnd = Clock::now();
    QCoreApplication::processEvents();
    const long residentAfter = ResidentKiB();
    std::printf("preloaded %d points into each series in %.0f ms; resident set %+ld KiB (%.1f B per point)\n",
                kPreloaded, Millis(preloadEnd - preloadStart), residentAfter - residentBefore,
                (residentAfter - residentBefore) * 1024.0 / (2.0 * kPreloaded));

    std::vector<Span> replots;
    Clock::time_point replotStart;
    QObject::connect(form.Chart, &QCustomPlot::beforeReplot, [&] { replotStart = Clock::now(); });
    QObject::connect(form.Chart, &QCustomPlot::afterReplot, [&] { replots.push_back({replotStart, Clock::now()}); });

    // Runs after the window's own tick handler, inside the same timer event; a phase ends
    // half a second after its last tick, once that tick's repaint is over. A loop of our own:
    // the application's quit would close the window, and with it the port.
    QEventLoop phase;
    std::vector<Span> handlers;
    QObject::connect(form.Timer, &TTimer::OnTimer, [&] {
        handlers.push_back({app.TimerEventStart(), Clock::now()});
        if (handlers.size() % ticksPerPhase == 0)
            QTimer::singleShot(500, &phase, &QEventLoop::quit);
    });

    // As the operator: the port, "Open", then "1 sek." from the interval picker.
    form.ComPort.setPort(port.toStdString());
    form.ButtonOpen->click();
    form.ComboBoxTime->setCurrentIndex(0);
    emit form.ComboBoxTime->activated(0);
    if (!form.ComPort.Connected() || !form.Timer->isEnabled() || form.Timer->interval() != 1000) {
        std::fprintf(stderr, "window_long_run_bench: the window is not polling %s\n", qPrintable(port));
        return 1;
    }

    std::vector<InputProbe::Sample> inputs;
    {
        InputProbe probe(form.Chart);
        phase.exec();
        form.Chart->xAxis->setRange(0, kPreloaded + 2.0 * ticksPerPhase);
        form.Chart->replot();
        phase.exec();
        inputs = probe.Samples();
    }
    form.ButtonOpen->click();
    supply.Signal(SIGTERM);
    supply.Wait(std::chrono::seconds(10));

    std::printf("window polling %s at 1 s, %d error boxes; points now %d voltage, %d current\n",
                qPrintable(port), errorBoxes, form.SeriesNap->Count(), form.SeriesPrad->Count());
    const auto ticks = MatchTicks(handlers, replots, app.Repaints());
    const std::vector<Tick> fixedScale(ticks.begin(), ticks.begin() + ticksPerPhase);
    const std::vector<Tick> zoomedOut(ticks.begin() + ticksPerPhase, ticks.end());
    ReportPhase("fixed 0-100 sample scale (new points out of view)", fixedScale, inputs);
    ReportPhase("zoomed out over all points", zoomedOut, inputs);
    return 0;
}

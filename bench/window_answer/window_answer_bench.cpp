// The window polling at "1 sek." under an X server, pinged as a window manager pings it
// (_NET_WM_PING every 10 ms from a connection of the bench's own), against three supplies: one
// that answers at once, one that answers 150 ms late and one that never answers. Prints, for
// each, the longest and the median answer (all pings, and those sent while a tick's answer waits
// ran), and the timing on the wire as the far end saw it: from "u?\r" to "i?\r", from each
// query's arrival to the port's read of its answer, and the ticks' period.
// usage: window_answer_bench [SECONDS]   (30 per supply unless given; needs DISPLAY)

#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "app/OknoGl.h"
#include "app/combo_box.h"
#include "app/dispatch.h"
#include "app/timer.h"
#include "bench/long_run/hidden_system_ports.h"
#include "bench/window_answer/noting_far_end.h"
#include "display/chart.h"
#include "line_moments.h"
#include "x_ping.h"

namespace {

using Clock = std::chrono::steady_clock;

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void PrintFigure(const char *what, std::vector<double> values)
{
    if (values.empty()) {
        std::printf("  %-46s none\n", what);
        return;
    }
    std::sort(values.begin(), values.end());
    std::printf("  %-46s median %7.2f ms, longest %7.2f ms, shortest %7.2f ms (%zu)\n", what,
                values[values.size() / 2], values.back(), values.front(), values.size());
}

// When the port read from the supply's line, noted inside read(2) itself.
class ReadMoments {
public:
    explicit ReadMoments(std::string device) : device_(std::move(device)) { Arm(); }
    ~ReadMoments() { BeforeNextReadOf("/nonexistent", {}); }
    std::vector<Clock::time_point> Moments() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return moments_;
    }

private:
    void Arm()
    {
        BeforeNextReadOf(device_, [this] {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                moments_.push_back(Clock::now());
            }
            Arm();
        });
    }

    std::string device_;
    mutable std::mutex mutex_;
    std::vector<Clock::time_point> moments_;
};

struct Query {
    bool voltage;
    Clock::time_point at;  // its '\r' arrived
};

std::vector<Query> QueriesOf(const std::vector<NotingFarEnd::Arrival> &arrivals)
{
    std::vector<Query> queries;
    for (std::size_t i = 2; i < arrivals.size(); ++i)
        if (arrivals[i].byte == '\r' && arrivals[i - 1].byte == '?')
            queries.push_back({arrivals[i - 2].byte == 'u', arrivals[i].at});
    return queries;
}

void Measure(const char *name, bool answers, std::chrono::milliseconds delay, int seconds)
{
    NotingFarEnd supply(answers, delay);
    TForm1 form;
    Form1 = &form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        std::fprintf(stderr, "window_answer_bench: the window was not shown\n");
        std::exit(1);
    }
    form.ComPort.setPort(supply.SlavePath());
    form.ButtonOpen->click();
    form.ComboBoxTime->setCurrentIndex(0);
    emit form.ComboBoxTime->activated(0);
    if (!form.ComPort.Connected() || !form.Timer->isEnabled()) {
        std::fprintf(stderr, "window_answer_bench: the window is not polling %s\n", supply.SlavePath().c_str());
        std::exit(1);
    }

    ReadMoments reads(supply.SlavePath());
    std::vector<PingRecorder::Answer> pings;
    {
        PingRecorder pinger(form.winId(), std::chrono::milliseconds(10));
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        pinger.Stop();
        pings = pinger.Answers();
    }
    form.ButtonOpen->click();
    const std::vector<Clock::time_point> readAt = reads.Moments();
    const std::vector<Query> queries = QueriesOf(supply.Arrivals());

    std::printf("%s: %zu queries, %d voltage and %d current points\n", name, queries.size(),
                form.SeriesNap->Count(), form.SeriesPrad->Count());
    // The pings waiting for their answer at some moment of a tick's answer waits: from the
    // voltage query's arrival to 100 ms after the current query's, when the last read is due.
    std::vector<double> all, inWaits;
    int unanswered = 0;
    for (const PingRecorder::Answer &ping : pings) {
        if (ping.ms < 0) {
            ++unanswered;
            continue;
        }
        all.push_back(ping.ms);
        const auto answered = ping.sent + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double, std::milli>(ping.ms));
        for (std::size_t i = 0; i + 1 < queries.size(); ++i)
            if (queries[i].voltage && !queries[i + 1].voltage && answered >= queries[i].at &&
                ping.sent <= queries[i + 1].at + std::chrono::milliseconds(100)) {
                inWaits.push_back(ping.ms);
                break;
            }
    }
    PrintFigure("ping answered, all", all);
    PrintFigure("ping answered, waiting during a tick's waits", inWaits);
    if (unanswered > 0)
        std::printf("  %d pings unanswered within 2 s\n", unanswered);

    std::vector<double> voltageToCurrent, period, voltageRead, currentRead;
    for (std::size_t i = 0; i < queries.size(); ++i) {
        if (queries[i].voltage && i + 1 < queries.size() && !queries[i + 1].voltage)
            voltageToCurrent.push_back(Millis(queries[i + 1].at - queries[i].at));
        for (std::size_t j = i + 1; queries[i].voltage && j < queries.size(); ++j)
            if (queries[j].voltage) {
                period.push_back(Millis(queries[j].at - queries[i].at));
                break;
            }
        // The port's first read after this query and before the next is its answer's.
        const Clock::time_point until = i + 1 < queries.size() ? queries[i + 1].at : Clock::time_point::max();
        for (const Clock::time_point at : readAt)
            if (at > queries[i].at && at < until) {
                (queries[i].voltage ? voltageRead : currentRead).push_back(Millis(at - queries[i].at));
                break;
            }
    }
    PrintFigure("wire: \"u?\\r\" to \"i?\\r\"", voltageToCurrent);
    PrintFigure("wire: \"u?\\r\" arrived to the port's read", voltageRead);
    PrintFigure("wire: \"i?\\r\" arrived to the port's read", currentRead);
    PrintFigure("wire: tick period (\"u?\\r\" to \"u?\\r\")", period);
    Form1 = nullptr;
}

}  // namespace

int main(int argc, char **argv)
{
    std::string why;
    if (!HideSystemSerialPorts(why)) {
        std::fprintf(stderr, "window_answer_bench: the system's serial ports cannot be kept out of reach (%s)\n",
                     why.c_str());
        return 2;
    }
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "window_answer_bench: needs an X server (DISPLAY), e.g. under xvfb-run -a\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("MELTRION_PORTS", "", 1);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;

    QApplication app(argc, argv);
    setErrorBoxPresenter([](const ErrorBox &box) { std::fprintf(stderr, "error box: %s\n", qPrintable(box.text)); });
    std::printf("window polling at 1 s, pinged every 10 ms for %d s per supply\n", seconds);
    Measure("supply answering at once", true, std::chrono::milliseconds(0), seconds);
    Measure("supply answering 150 ms late", true, std::chrono::milliseconds(150), seconds);
    Measure("supply never answering", false, std::chrono::milliseconds(0), seconds);
    return 0;
}

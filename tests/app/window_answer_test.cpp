// The window answers a window manager's ping while it polls, as a desktop expects of a window
// that is not hung: _NET_WM_PING every 5 ms from a connection of the test's own, under an X
// server with no window manager, for supplies that answer at once, late or never. Every ping
// waiting for its answer while a tick's exchanges run must be answered within 50 ms; a tick held
// on the window's thread holds the answer for its 200 ms of waits.
#include "form_fixture.h"

#include <algorithm>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <functional>
#include <cstdio>
#include <thread>

#include "display/chart.h"
#include "x_ping.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr double kAnswerWithinMs = 50;
// From a tick's "u?\r" to its last read, 100 ms after its "i?\r".
constexpr milliseconds kTickSpan{200};

enum class Supply { AnsweringAtOnce, AnsweringLate, NeverAnswering };

// Runs the event loop as the program's own runs, waiting in it rather than in the 10 ms sleeps
// between QTest's looks, which would hold up every answer as much; until `done` or the time is up.
bool RunUntil(const std::function<bool()> &done, int timeoutMs)
{
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    look.start(5);
    loop.exec();
    return done();
}

const char *const kSupplyNames[] = {"AnsweringAtOnce", "AnsweringLate", "NeverAnswering"};

void PrintTo(Supply supply, std::ostream *out)
{
    *out << kSupplyNames[static_cast<int>(supply)];
}

} // namespace

class WindowAnswer : public FormTest, public testing::WithParamInterface<Supply> {
protected:
    void Arrange(Supply kind)
    {
        switch (kind) {
        case Supply::AnsweringAtOnce:
            break;
        case Supply::AnsweringLate:
            // Each answer 150 ms after its query, when the exchange has stopped waiting for it.
            supply->SetAnswers([answer = ByQuery()](const std::string &query, std::size_t number) {
                std::this_thread::sleep_for(milliseconds(150));
                return answer(query, number);
            });
            break;
        case Supply::NeverAnswering:
            supply->SetAnswers([](const std::string &, std::size_t) { return FarEnd::Reply(); });
            break;
        }
    }

    // The moments of the ticks that ran since `since`: each from its voltage query on.
    std::vector<Clock::time_point> TickStarts(Clock::time_point since) const
    {
        std::vector<Clock::time_point> starts;
        for (const FarEnd::Query &query : supply->Queries())
            if (query.at >= since && query.text.size() >= 3 && query.text.compare(query.text.size() - 3, 3, "u?\r") == 0)
                starts.push_back(query.at);
        return starts;
    }
};

TEST_P(WindowAnswer, EveryPingDuringATickIsAnsweredWithin50Ms)
{
    ASSERT_NO_FATAL_FAILURE(StartPolling());
    Arrange(GetParam());
    PingRecorder pinger(form->winId(), milliseconds(5));

    // A busy machine may hold up one answer now and then; a tick that holds the window holds
    // every one of its ticks' answers. So the test takes the best of three rounds of three ticks.
    std::string rounds;
    for (int round = 0; round < 3; ++round) {
        const Clock::time_point from = Clock::now();
        ASSERT_TRUE(RunUntil([&] { return TickStarts(from).size() >= 3; }, 8000));
        // Room for the last tick's waits and for the answers of the pings waiting through them.
        const Clock::time_point settled = Clock::now() + kTickSpan + milliseconds(500);
        RunUntil([&] { return Clock::now() >= settled; }, int((kTickSpan + milliseconds(600)).count()));
        const Clock::time_point to = Clock::now();

        const std::vector<Clock::time_point> ticks = TickStarts(from);
        double longest = 0;
        int pings = 0;
        for (const PingRecorder::Answer &answer : pinger.Answers()) {
            if (answer.sent < from || answer.sent > to)
                continue;
            // Waiting for its answer at some moment of a tick's waits.
            const double ms = answer.ms < 0 ? 1e9 : answer.ms;
            const Clock::time_point answered = answer.sent + std::chrono::duration_cast<Clock::duration>(
                                                                 std::chrono::duration<double, std::milli>(std::min(ms, 1e6)));
            bool inATick = false;
            for (const Clock::time_point start : ticks)
                inATick = inATick || (answer.sent <= start + kTickSpan && answered >= start);
            if (!inATick)
                continue;
            ++pings;
            longest = std::max(longest, ms);
        }
        rounds += " " + std::to_string(pings) + " pings, longest " + std::to_string(longest) + " ms;";
        ASSERT_GT(pings, 0);
        if (longest <= kAnswerWithinMs) {
            std::printf("answers while polling:%s\n", rounds.c_str());
            return;
        }
    }
    FAIL() << "a ping's answer took longer than " << kAnswerWithinMs << " ms in every round:" << rounds;
}

INSTANTIATE_TEST_SUITE_P(Polling, WindowAnswer,
                         testing::Values(Supply::AnsweringAtOnce, Supply::AnsweringLate, Supply::NeverAnswering),
                         [](const testing::TestParamInfo<Supply> &info) {
                             return std::string(kSupplyNames[static_cast<int>(info.param)]);
                         });

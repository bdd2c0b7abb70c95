// tick_bench: what one poll tick costs above the 2 x 100 ms the protocol waits, against a
// pseudo-terminal whose far end answers at once, and how much of it is the write waiting for
// its bytes to be sent; and what decoding one answer costs.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "acquisition/decoding.h"
#include "acquisition/poll_cycle.h"
#include "bench/tick_bench/immediate_supply.h"
#include "serial/com_port.h"

namespace {

constexpr double FloorMs = 200.0;
constexpr double WallGoalMs = 1.0;
constexpr double CpuGoalMs = 0.2;

double Seconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

class CountingSeries final : public ReadingSeries {
public:
    void AddY(double, const std::string &, TColor) override { ++count_; }
    int Count() const override { return count_; }

private:
    int count_ = 0;
};

// The port's line, with the wall time of every write (until its bytes are sent) kept.
class TimedWrites final : public MeterLine {
public:
    explicit TimedWrites(TComPort &port) : line_(port) {}
    void WriteStr(const std::string &text) override
    {
        const auto start = std::chrono::steady_clock::now();
        line_.WriteStr(text);
        const auto end = std::chrono::steady_clock::now();
        writes.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    int InputCount() override { return line_.InputCount(); }
    int ReadStr(std::string &text, int count) override { return line_.ReadStr(text, count); }

    std::vector<double> writes;

private:
    PortLine<TComPort> line_;
};

struct Summary {
    double mean, min, max;
};

Summary Summarise(const std::vector<double> &v)
{
    double sum = 0;
    for (double x : v)
        sum += x;
    return {sum / v.size(), *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end())};
}

void PrintRow(const char *what, const Summary &s, double goal)
{
    std::printf("  %-34s mean %8.3f  min %8.3f  max %8.3f ms", what, s.mean, s.min, s.max);
    if (goal > 0)
        std::printf("   goal < %.1f ms: %s", goal, s.mean < goal ? "met" : "MISSED");
    std::printf("\n");
}

// What the floor itself costs: the two 100 ms sleeps with nothing else, so the tick's CPU
// can be told apart from the wake-ups every tick has to pay.
std::vector<double> BareWaitCpu(int ticks)
{
    std::vector<double> cpu;
    for (int i = 0; i < ticks; ++i) {
        const double before = Seconds(CLOCK_THREAD_CPUTIME_ID);
        waitForAnswer();
        waitForAnswer();
        cpu.push_back((Seconds(CLOCK_THREAD_CPUTIME_ID) - before) * 1e3);
    }
    return cpu;
}

void BenchTicks(int ticks)
{
    ImmediateSupply supply;
    TComPort port;
    port.setPort(supply.SlavePath());
    port.Open();
    TimedWrites line(port);
    CountingSeries voltage, current;

    std::vector<double> wall, tickCpu, processCpuLessSupply;
    for (int i = 0; i < ticks; ++i) {
        const double supplyBefore = supply.CpuSeconds();
        const double processBefore = Seconds(CLOCK_PROCESS_CPUTIME_ID);
        const double threadBefore = Seconds(CLOCK_THREAD_CPUTIME_ID);
        const auto start = std::chrono::steady_clock::now();
        pollTick(line, voltage, current);
        const auto end = std::chrono::steady_clock::now();
        const double threadCpu = Seconds(CLOCK_THREAD_CPUTIME_ID) - threadBefore;
        const double processCpu = Seconds(CLOCK_PROCESS_CPUTIME_ID) - processBefore;
        const double supplyCpu = supply.CpuSeconds() - supplyBefore;
        wall.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        tickCpu.push_back(threadCpu * 1e3);
        processCpuLessSupply.push_back((processCpu - supplyCpu) * 1e3);
    }
    if (voltage.Count() != ticks || current.Count() != ticks) {
        std::fprintf(stderr, "tick_bench: the supply's answers were not all read\n");
        std::exit(1);
    }

    std::vector<double> overhead;
    for (double w : wall)
        overhead.push_back(w - FloorMs);
    std::printf("One poll tick over a pseudo-terminal, %d ticks, floor %.0f ms (2 x 100 ms wait):\n",
                ticks, FloorMs);
    PrintRow("wall time", Summarise(wall), 0);
    PrintRow("wall time above the floor", Summarise(overhead), WallGoalMs);
    PrintRow("of which one query until sent", Summarise(line.writes), 0);
    PrintRow("CPU time of the ticking thread", Summarise(tickCpu), CpuGoalMs);
    PrintRow("process CPU less the supply's", Summarise(processCpuLessSupply), CpuGoalMs);
    const Summary bare = Summarise(BareWaitCpu(ticks));
    PrintRow("CPU time of the two bare sleeps", bare, 0);
    std::vector<double> aboveSleeps;
    for (double c : tickCpu)
        aboveSleeps.push_back(c - bare.mean);
    PrintRow("tick CPU above the bare sleeps", Summarise(aboveSleeps), CpuGoalMs);
}

void BenchDecoding(int answers)
{
    const char *const replies[] = {"U12.34_V\r", "I0.52_A\r", "xxU+1.25E+01 SET\r\n", "ERR\r"};
    double sink = 0;
    const double before = Seconds(CLOCK_THREAD_CPUTIME_ID);
    for (int i = 0; i < answers; ++i) {
        const char *reply = replies[i % 4];
        if (ExtractValueText(reply, i % 4 == 1 ? 'I' : 'U')) {
            FilterValueText(ValueText);
            sink += static_cast<double>(TextToFloatDef(ValueText, 0));
        }
    }
    const double perAnswer = (Seconds(CLOCK_THREAD_CPUTIME_ID) - before) / answers;
    std::printf("Decoding (extract, filter, convert), %d answers: %.0f ns CPU per answer (sum %g)\n",
                answers, perAnswer * 1e9, sink);
}

}  // namespace

int main(int argc, char **argv)
{
    const int ticks = argc > 1 ? std::atoi(argv[1]) : 20;
    if (ticks < 1) {
        std::fprintf(stderr, "usage: tick_bench [TICKS]\n");
        return 2;
    }
    BenchTicks(ticks);
    BenchDecoding(1'000'000);
    return 0;
}

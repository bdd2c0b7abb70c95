// tick_bench: what one poll tick costs above the 2 x 100 ms the protocol waits, against a
// pseudo-terminal whose far end answers at once, and how much of it is the write waiting for
// its bytes to be sent; and what decoding one answer costs. Google Benchmark runs and reports
// both: each tick is one repetition of one iteration, so that the mean, min and max of every
// counter come from the library's statistics; the decoding is an ordinary timed loop.
// Goals: above_floor_ms below 1.0 ms, tick_cpu_ms and cpu_above_bare_sleeps_ms below 0.2 ms.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "acquisition/decoding.h"
#include "acquisition/poll_cycle.h"
#include "serial/com_port.h"
#include "tests/support/far_end.h"

namespace {

constexpr double FloorMs = 200.0;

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

// One supply and one open port for all the ticks, as the window keeps its line. The supply
// answers each query the moment it arrives, so that a tick's time is the cycle's own; its CPU
// time is kept apart so it can be left out.
struct TickRig {
    TickRig()
    {
        port.setPort(supply.SlavePath());
        port.Open();
    }
    FarEnd supply{ByQuery()};
    TComPort port;
    TimedWrites line{port};
    CountingSeries voltage, current;
};

double Mean(const std::vector<double> &v)
{
    double sum = 0;
    for (double x : v)
        sum += x;
    return v.empty() ? 0 : sum / v.size();
}

void PollTickBench(benchmark::State &state)
{
    static TickRig rig;
    for (auto _ : state) {
        rig.line.writes.clear();
        const int pointsBefore = rig.voltage.Count() + rig.current.Count();
        const double supplyBefore = rig.supply.CpuSeconds();
        const double processBefore = Seconds(CLOCK_PROCESS_CPUTIME_ID);
        const double threadBefore = Seconds(CLOCK_THREAD_CPUTIME_ID);
        const auto start = std::chrono::steady_clock::now();
        pollTick(rig.line, rig.voltage, rig.current);
        const auto end = std::chrono::steady_clock::now();
        const double tickCpu = (Seconds(CLOCK_THREAD_CPUTIME_ID) - threadBefore) * 1e3;
        const double processCpu = Seconds(CLOCK_PROCESS_CPUTIME_ID) - processBefore;
        const double supplyCpu = rig.supply.CpuSeconds() - supplyBefore;
        if (rig.voltage.Count() + rig.current.Count() != pointsBefore + 2)
            state.SkipWithError("the supply's answers were not all read");

        // What the floor itself costs: the two 100 ms sleeps with nothing else, so the tick's
        // CPU can be told apart from the wake-ups every tick has to pay.
        state.PauseTiming();
        const double bareBefore = Seconds(CLOCK_THREAD_CPUTIME_ID);
        waitForAnswer();
        waitForAnswer();
        const double bareCpu = (Seconds(CLOCK_THREAD_CPUTIME_ID) - bareBefore) * 1e3;
        state.ResumeTiming();

        const double wall = std::chrono::duration<double, std::milli>(end - start).count();
        state.counters["wall_ms"] = wall;
        state.counters["above_floor_ms"] = wall - FloorMs;
        state.counters["query_until_sent_ms"] = Mean(rig.line.writes);
        state.counters["writes_share_of_above_floor_pct"] = 100 * Mean(rig.line.writes) * 2 / (wall - FloorMs);
        state.counters["tick_cpu_ms"] = tickCpu;
        state.counters["process_cpu_less_supply_ms"] = (processCpu - supplyCpu) * 1e3;
        state.counters["bare_sleeps_cpu_ms"] = bareCpu;
        state.counters["cpu_above_bare_sleeps_ms"] = tickCpu - bareCpu;
    }
}

void DecodingBench(benchmark::State &state)
{
    const char *const replies[] = {"U12.34_V\r", "I0.52_A\r", "xxU+1.25E+01 SET\r\n", "ERR\r"};
    std::size_t i = 0;
    for (auto _ : state) {
        const char *reply = replies[i % 4];
        if (ExtractValueText(reply, i % 4 == 1 ? 'I' : 'U')) {
            FilterValueText(ValueText);
            benchmark::DoNotOptimize(TextToFloatDef(ValueText, 0));
        }
        ++i;
    }
}

double Smallest(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }
double Largest(const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); }

}  // namespace

// tick_bench [TICKS] [--benchmark_...]: TICKS poll ticks (20 unless given), each a repetition.
int main(int argc, char **argv)
{
    int ticks = 20;
    if (argc > 1 && argv[1][0] != '-') {
        ticks = std::atoi(argv[1]);
        if (ticks < 1) {
            std::fprintf(stderr, "usage: tick_bench [TICKS] [--benchmark_...]\n");
            return 2;
        }
        argv[1] = argv[0];
        --argc;
        ++argv;
    }
    benchmark::RegisterBenchmark("PollTick", PollTickBench)
        ->Iterations(1)
        ->Repetitions(ticks)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min", Smallest)
        ->ComputeStatistics("max", Largest)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Decoding", DecodingBench)->Unit(benchmark::kNanosecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

/*
 * Provides the bench's memory reading and median timer, and the readings the charts are filled
 * with. A reading depends on its index alone, so each implementation draws the same data.
 */
#include "bench/chart_bench/measure.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <vector>

#include <unistd.h>

std::size_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t total = 0, resident = 0;
    statm >> total >> resident;
    // statm counts in pages: with 4096-byte pages, 1000 resident pages are 4,096,000 bytes.
    return resident * std::size_t(sysconf(_SC_PAGESIZE));
}

double MedianMillis(const std::function<void()> &work, int minRuns, int maxRuns,
                    std::chrono::milliseconds budget)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> runs;
    const auto start = Clock::now();
    while (int(runs.size()) < maxRuns && (int(runs.size()) < minRuns || Clock::now() - start < budget)) {
        const auto t0 = Clock::now();
        work();
        runs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(runs.begin(), runs.end());
    // With an even number of runs this is the upper of the two middle ones. maxRuns must be at
    // least 1, or there is no run to return.
    return runs[runs.size() / 2];
}

namespace {

// A small integer hash turned into [-1, 1): noise that is the same in every run.
double Noise(long long i, std::uint64_t salt)
{
    std::uint64_t x = std::uint64_t(i) * 0x9E3779B97F4A7C15ull ^ salt;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    // The shift leaves 53 bits, which a double holds exactly; dividing by 2^52 gives [0, 2).
    return double(x >> 11) / double(1ull << 52) - 1.0;
}

}  // namespace

double VoltsAt(long long i) { return kVoltsMiddle + kVoltsNoise * Noise(i, 1); }
double AmperesAt(long long i) { return kAmperesMiddle + kAmperesNoise * Noise(i, 2); }

#pragma once

#include <chrono>
#include <random>

// The waits between attempts to reach a broker that went away: 0.5 s, then twice as long
// each time up to 8 s, each stretched by up to a quarter at random, so that the longest gap is
// 10 s and loggers that lost the same broker at the same moment do not come back all at once.
// While no address takes a connection at all, a look at the port every kProbeGap (stretched
// the same way) brings the next attempt forward once one does.
class RetrySchedule {
public:
    using Duration = std::chrono::milliseconds;

    static constexpr Duration kFirst{500};
    static constexpr Duration kLongest{8000};
    static constexpr int kJitterDivisor = 4;  // up to a quarter more
    static constexpr Duration kProbeGap{500};

    explicit RetrySchedule(unsigned seed = std::random_device{}()) : random_(seed) {}

    // The wait before the next attempt.
    Duration next();
    // The broker took a connection: the next loss starts the schedule again.
    void reset() { gap_ = kFirst; }
    // Up to a quarter of `gap`, at random.
    Duration jitter(Duration gap);

private:
    Duration gap_ = kFirst;
    std::minstd_rand random_;
};

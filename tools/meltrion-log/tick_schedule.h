#pragma once

#include <algorithm>
#include <chrono>

// Ticks fall on a fixed grid from the start, so the time a tick itself takes does not make
// the interval drift. A tick that overran its slot skips the slots it missed, as a timer does.
class TickSchedule {
public:
    using Clock = std::chrono::steady_clock;

    TickSchedule(Clock::time_point start, std::chrono::milliseconds interval)
        : start_(start), interval_(interval) {}

    // The next slot after `now`, never one already handed out.
    Clock::time_point next(Clock::time_point now)
    {
        const auto passed = (now - start_) / interval_;
        slot_ = std::max(slot_ + 1, static_cast<long long>(passed) + 1);
        return start_ + slot_ * interval_;
    }

private:
    Clock::time_point start_;
    std::chrono::milliseconds interval_;
    long long slot_ = 0;
};

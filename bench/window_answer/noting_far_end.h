#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pty_pair.h"

// A supply at the far end of a pseudo-terminal that notes when each byte arrives and answers
// each query after a delay of its own, or never. Its replies wait in a queue, so that a late
// answer does not hold up the noting of what arrives meanwhile.
class NotingFarEnd {
public:
    using Clock = std::chrono::steady_clock;
    struct Arrival {
        char byte;
        Clock::time_point at;
    };

    // `delay` after each query's '\r' its answer goes out; never when `answers` is false.
    NotingFarEnd(bool answers, std::chrono::milliseconds delay);
    ~NotingFarEnd();
    NotingFarEnd(const NotingFarEnd &) = delete;
    NotingFarEnd &operator=(const NotingFarEnd &) = delete;

    const std::string &SlavePath() const { return pty_.SlavePath(); }
    std::vector<Arrival> Arrivals() const;

private:
    struct Due {
        std::string bytes;
        Clock::time_point at;
    };
    void Serve();

    PtyPair pty_{PtyPair::MasterMode::NonBlocking};
    const bool answers_;
    const std::chrono::milliseconds delay_;
    mutable std::mutex arrivalsMutex_;
    std::vector<Arrival> arrivals_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

#pragma once

#include <atomic>
#include <ctime>
#include <string>
#include <thread>

#include "tests/support/pty_pair.h"

// A supply on a pseudo-terminal that answers each query the moment it arrives, so that a
// tick's time is the cycle's own. Its CPU time is kept apart so it can be left out.
class ImmediateSupply {
public:
    ImmediateSupply();
    ~ImmediateSupply();
    ImmediateSupply(const ImmediateSupply &) = delete;
    ImmediateSupply &operator=(const ImmediateSupply &) = delete;

    const std::string &SlavePath() const { return pty_.SlavePath(); }
    // CPU time the answering thread has used so far, in seconds.
    double CpuSeconds() const;

private:
    void Serve();

    PtyPair pty_;
    std::atomic<bool> stop_{false};
    clockid_t clock_{};
    std::atomic<bool> started_{false};
    std::thread thread_;
};

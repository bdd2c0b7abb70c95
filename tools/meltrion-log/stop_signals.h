#pragma once

#include <chrono>

// SIGINT, SIGTERM and SIGHUP (its terminal closed), held back from the moment of blocking so
// that they end the logger between ticks and never in the middle of an exchange.
class StopSignals {
public:
    // Blocks the three signals for this thread and every thread started after it.
    StopSignals();
    // Waits until `until` or a stop signal; true when a stop signal came.
    bool waitUntil(std::chrono::steady_clock::time_point until);
};

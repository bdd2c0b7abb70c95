#pragma once

#include <chrono>
#include <string>

// What the logger tells systemd when it runs as a Type=notify service: READY=1 once the port
// is open and the first tick has run, a watchdog ping at least every half of WatchdogSec=,
// and STATUS= with the last reading or the last error. Outside systemd (no NOTIFY_SOCKET)
// every call does nothing.
class ServiceNotifier {
public:
    using Clock = std::chrono::steady_clock;

    ServiceNotifier();

    // The moment of the next watchdog ping, never later than `until`.
    Clock::time_point pingDue(Clock::time_point until) const;
    void ping();
    // After every tick: its outcome as the status, READY=1 with the first, and a ping.
    void tickDone(const std::string &status);
    void stopping();

private:
    void notify(const std::string &state);

    bool underSystemd_ = false;
    bool ready_ = false;
    Clock::duration pingPeriod_ = Clock::duration::max();
    Clock::time_point lastPing_;
};

#include "tools/meltrion-log/service_notifier.h"

#include <cstdint>
#include <cstdlib>

#include <systemd/sd-daemon.h>

ServiceNotifier::ServiceNotifier() : underSystemd_(std::getenv("NOTIFY_SOCKET") != nullptr), lastPing_(Clock::now())
{
    std::uint64_t watchdog = 0;
    if (sd_watchdog_enabled(0, &watchdog) > 0 && watchdog > 0)
        pingPeriod_ = std::chrono::microseconds(watchdog / 2);
}

ServiceNotifier::Clock::time_point ServiceNotifier::pingDue(Clock::time_point until) const
{
    if (pingPeriod_ == Clock::duration::max() || until - lastPing_ <= pingPeriod_)
        return until;
    return lastPing_ + pingPeriod_;
}

void ServiceNotifier::ping()
{
    lastPing_ = Clock::now();
    if (pingPeriod_ != Clock::duration::max())
        notify("WATCHDOG=1");
}

void ServiceNotifier::tickDone(const std::string &status)
{
    // A newline would end the STATUS= assignment early.
    std::string state = "STATUS=" + status.substr(0, status.find('\n'));
    if (!ready_) {
        ready_ = true;
        state += "\nREADY=1";
    }
    notify(state);
    ping();
}

void ServiceNotifier::stopping()
{
    notify("STOPPING=1");
}

void ServiceNotifier::notify(const std::string &state)
{
    // A service manager that went away is no reason to stop logging: the result is not read.
    if (underSystemd_)
        sd_notify(0, state.c_str());
}

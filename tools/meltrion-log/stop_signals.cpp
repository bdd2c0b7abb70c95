/*
 * Blocks the stop signals, then collects them with sigtimedwait, so one that arrives between waits
 * stays pending and ends the next wait at once.
 */
#include "tools/meltrion-log/stop_signals.h"

#include <cerrno>
#include <csignal>
#include <ctime>

namespace {

sigset_t stopSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

StopSignals::StopSignals()
{
    const sigset_t set = stopSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool StopSignals::waitUntil(std::chrono::steady_clock::time_point until)
{
    using namespace std::chrono;
    const sigset_t set = stopSet();
    for (;;) {
        const auto left = until - steady_clock::now();
        // A deadline already past still polls once with a zero timeout, so a pending signal is
        // noticed.
        const auto wait = left > nanoseconds::zero() ? duration_cast<nanoseconds>(left) : nanoseconds::zero();
        const timespec timeout{static_cast<std::time_t>(wait.count() / 1'000'000'000),
                               static_cast<long>(wait.count() % 1'000'000'000)};
        if (sigtimedwait(&set, nullptr, &timeout) >= 0)
            return true;
        // An interrupted wait goes round again with the remaining time recomputed.
        if (errno == EAGAIN && steady_clock::now() >= until)
            return false;
    }
}

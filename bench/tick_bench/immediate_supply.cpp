/*
 * A thread started by the constructor gathers bytes from the pty master up to each '\r' and writes
 * back a fixed voltage or current reply, until the destructor sets a flag and joins it.
 */
#include "immediate_supply.h"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

ImmediateSupply::ImmediateSupply()
{
    thread_ = std::thread([this] { Serve(); });
    // Serve() fills clock_ before it sets started_, so CpuSeconds() has the thread's clock once
    // construction returns.
    while (!started_)
        std::this_thread::yield();
}

ImmediateSupply::~ImmediateSupply()
{
    stop_ = true;
    thread_.join();
}

double ImmediateSupply::CpuSeconds() const
{
    timespec t{};
    clock_gettime(clock_, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

void ImmediateSupply::Serve()
{
    pthread_getcpuclockid(pthread_self(), &clock_);
    started_ = true;
    std::string pending;
    while (!stop_) {
        pollfd p{pty_.Master(), POLLIN, 0};
        if (poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN))
            continue;
        char buffer[64];
        const ssize_t n = read(pty_.Master(), buffer, sizeof buffer);
        if (n <= 0)
            continue;
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\r')) != std::string::npos; pending.erase(0, end + 1)) {
            // For "u?\r" end is 2 and pending[0] is 'u'; any other line gets the current reply.
            const bool voltage = end >= 2 && pending[end - 2] == 'u';
            const std::string answer = voltage ? "U12.34_V\r" : "I0.52_A\r";
            if (write(pty_.Master(), answer.data(), answer.size()) < 0)
                return;
        }
    }
}

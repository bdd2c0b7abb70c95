/*
 * One thread loops over three steps: wait briefly on the pty, stamp and record the bytes that
 * came, then send the queued replies whose time has come. The recorded arrivals are shared with
 * callers under a mutex; the reply queue stays local to the thread.
 */
#include "noting_far_end.h"

#include <algorithm>
#include <deque>
#include <poll.h>
#include <unistd.h>

// thread_ is the last member declared, so everything Serve() uses is initialised before it starts.
NotingFarEnd::NotingFarEnd(bool answers, std::chrono::milliseconds delay)
    : answers_(answers), delay_(delay), thread_([this] { Serve(); })
{
}

NotingFarEnd::~NotingFarEnd()
{
    stop_ = true;
    thread_.join();
}

std::vector<NotingFarEnd::Arrival> NotingFarEnd::Arrivals() const
{
    std::lock_guard<std::mutex> lock(arrivalsMutex_);
    return arrivals_;
}

void NotingFarEnd::Serve()
{
    std::deque<Due> due;
    std::string query;
    while (!stop_) {
        int waitMs = 5;
        // Rounded up so poll does not time out just short of the due moment: 2.3 ms left waits 3,
        // 150 ms left waits 5, an overdue reply 0.
        if (!due.empty())
            waitMs = std::clamp(int(std::chrono::ceil<std::chrono::milliseconds>(due.front().at - Clock::now()).count()), 0, 5);
        pollfd p{pty_.Master(), POLLIN, 0};
        poll(&p, 1, waitMs);
        char buffer[64];
        const ssize_t n = (p.revents & POLLIN) ? read(pty_.Master(), buffer, sizeof buffer) : 0;
        const auto at = Clock::now();
        for (ssize_t i = 0; i < n; ++i) {
            {
                std::lock_guard<std::mutex> lock(arrivalsMutex_);
                arrivals_.push_back({buffer[i], at});
            }
            query += buffer[i];
            if (buffer[i] != '\r')
                continue;
            if (answers_ && query.size() >= 3 && query.compare(query.size() - 3, 3, "u?\r") == 0)
                due.push_back({"U12.34_V\r", at + delay_});
            else if (answers_ && query.size() >= 3 && query.compare(query.size() - 3, 3, "i?\r") == 0)
                due.push_back({"I0.52_A\r", at + delay_});
            query.clear();
        }
        // A port that is not open just now: nothing to answer, and poll would not wait.
        if (n == 0 && (p.revents & POLLHUP))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Every reply gets the same delay, so the queue is in due order and checking the front is
        // enough.
        while (!due.empty() && due.front().at <= Clock::now()) {
            [[maybe_unused]] const ssize_t sent = write(pty_.Master(), due.front().bytes.data(), due.front().bytes.size());
            due.pop_front();
        }
    }
}

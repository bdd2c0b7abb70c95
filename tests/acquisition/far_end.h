#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "tests/support/pty_pair.h"

// The supply's end of a pseudo-terminal. The port under test opens SlavePath(); every query
// ("...\r") received here is answered with the next scripted reply, on a thread of its own.
class FarEnd {
public:
    struct Reply {
        std::string bytes;
        bool hangUp = false;  // close the line instead of answering
    };
    struct Query {
        std::string text;
        std::chrono::steady_clock::time_point at;
    };

    explicit FarEnd(std::vector<Reply> script) : script_(std::move(script))
    {
        thread_ = std::thread([this] { Serve(); });
    }

    ~FarEnd()
    {
        stop_ = true;
        thread_.join();
    }

    const std::string &SlavePath() const { return pty_.SlavePath(); }

    // Closes the line from this side, as a supply switched off or unplugged; returns once the
    // port's side has seen the hang-up. Only the serving thread touches the descriptor, so
    // the close is not held back by a poll in progress.
    void HangUp()
    {
        hangUp_ = true;
        while (!closed_)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    std::vector<Query> Queries() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return queries_;
    }

private:
    void Serve()
    {
        std::string pending;
        while (!stop_ && !pty_.HungUp()) {
            if (hangUp_) {
                Close();
                return;
            }
            pollfd p{pty_.Master(), POLLIN, 0};
            if (poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN))
                continue;
            const auto at = std::chrono::steady_clock::now();
            char buffer[256];
            const ssize_t n = read(pty_.Master(), buffer, sizeof buffer);
            if (n <= 0)
                continue;
            pending.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t end; !pty_.HungUp() && (end = pending.find('\r')) != std::string::npos;) {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    queries_.push_back({pending.substr(0, end + 1), at});
                }
                pending.erase(0, end + 1);
                Answer();
            }
        }
    }

    void Close()
    {
        pty_.HangUp();
        closed_ = true;
    }

    void Answer()
    {
        if (next_ >= script_.size())
            return;
        const Reply &reply = script_[next_++];
        if (reply.hangUp) {
            Close();
            return;
        }
        if (!reply.bytes.empty() && write(pty_.Master(), reply.bytes.data(), reply.bytes.size()) < 0)
            throw std::runtime_error("far end write failed");
    }

    std::vector<Reply> script_;
    std::size_t next_ = 0;
    PtyPair pty_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> hangUp_{false};
    std::atomic<bool> closed_{false};
    mutable std::mutex mutex_;
    std::vector<Query> queries_;
    std::thread thread_;
};

#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "tests/support/pty_pair.h"

// A misbehaving supply on the far end of a pseudo-terminal, on a thread of its own. It either
// streams bytes at a fixed rate whatever is asked, or answers each query ("...\r") with one
// burst; the bytes come from a generator given by the test. Writes never block: what the line
// cannot take at the moment is dropped, as a supply without flow control would lose it.
class FloodingPeer {
public:
    using Bytes = std::function<std::string(std::size_t queryNumber)>;

    enum class Pace { Stream, PerQuery };

    FloodingPeer(Pace pace, Bytes bytes) : pace_(pace), bytes_(std::move(bytes))
    {
        thread_ = std::thread([this] { Serve(); });
    }

    ~FloodingPeer()
    {
        stop_ = true;
        thread_.join();
    }

    const std::string &SlavePath() const { return pty_.SlavePath(); }
    std::uint64_t BytesOffered() const { return offered_; }  // generated, taken or not
    std::uint64_t BytesSent() const { return sent_; }        // taken by the line
    std::size_t Queries() const { return queries_; }

    // The stream's pace: 1 KiB every 10 ms.
    static constexpr std::size_t kStreamChunk = 1024;
    static constexpr std::chrono::milliseconds kStreamPeriod{10};

private:
    void Serve()
    {
        auto nextChunk = std::chrono::steady_clock::now();
        while (!stop_) {
            pollfd p{pty_.Master(), POLLIN, 0};
            poll(&p, 1, 2);
            TakeQueries();
            if (pace_ == Pace::Stream && std::chrono::steady_clock::now() >= nextChunk) {
                Send(bytes_(queries_));
                nextChunk += kStreamPeriod;
            }
        }
    }

    void TakeQueries()
    {
        char buffer[256];
        for (ssize_t n; (n = read(pty_.Master(), buffer, sizeof buffer)) > 0;) {
            for (ssize_t i = 0; i < n; ++i) {
                if (buffer[i] != '\r')
                    continue;
                ++queries_;
                if (pace_ == Pace::PerQuery)
                    Send(bytes_(queries_));
            }
        }
    }

    void Send(const std::string &bytes)
    {
        offered_ += bytes.size();
        std::size_t done = 0;
        // A burst gets a moment to drain into the line; a stream chunk does not wait.
        const auto giveUp = std::chrono::steady_clock::now() +
                            (pace_ == Pace::PerQuery ? std::chrono::milliseconds(20) : std::chrono::milliseconds(0));
        while (done < bytes.size()) {
            const ssize_t n = write(pty_.Master(), bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                sent_ += static_cast<std::uint64_t>(n);
                continue;
            }
            if (std::chrono::steady_clock::now() >= giveUp)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    Pace pace_;
    Bytes bytes_;
    PtyPair pty_{PtyPair::MasterMode::NonBlocking};
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> offered_{0};
    std::atomic<std::uint64_t> sent_{0};
    std::atomic<std::size_t> queries_{0};
    std::thread thread_;
};

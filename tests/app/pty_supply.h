#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/pty_pair.h"

// A power supply at the far end of a pseudo-terminal: it answers "u?\r" with "U12.34_V\r" and
// "i?\r" with "I0.52_A\r" unless told otherwise, on a thread of its own, and keeps every byte
// it received.
class PtySupply {
public:
    PtySupply();
    ~PtySupply();
    PtySupply(const PtySupply &) = delete;
    PtySupply &operator=(const PtySupply &) = delete;

    // What the supply sends: `greeting` in reply to "Hello...", ahead of its answer to the
    // query that follows it, and its answers to "u?\r" and "i?\r".
    struct Replies {
        std::string greeting;
        std::string voltage = "U12.34_V\r";
        std::string current = "I0.52_A\r";
    };
    void SetReplies(Replies replies);

    const std::string &SlavePath() const { return pty_.SlavePath(); }
    std::string Received() const;

    // Closes the line from the supply's side, as when it is switched off or unplugged.
    void HangUp();

private:
    void Serve();

    PtyPair pty_;
    int slave_ = -1;  // held open so that the line stays up between the program's opens
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::string received_;
    Replies replies_;
    std::thread thread_;
};

#pragma once

#include <chrono>
#include <string>
#include <thread>

// A real pseudo-terminal standing in for the serial line: the port under test opens the
// slave, the test (or a simulated supply of its) plays the far end on the master.
class PtyPair {
public:
    // A non-blocking master suits a peer that must never stall on a full line.
    enum class MasterMode { Blocking, NonBlocking };

    explicit PtyPair(MasterMode mode = MasterMode::Blocking);  // raises std::runtime_error when none can be had
    ~PtyPair() { HangUp(); }
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    const std::string &SlavePath() const { return slave_; }
    int Master() const { return master_; }  // -1 once hung up
    bool HungUp() const { return master_ < 0; }

    // What pulling the cable looks like to the port: the slave is hung up.
    void HangUp();

    void Send(const std::string &bytes) const;

    // What arrives until `expected` bytes are in or the time is up.
    std::string Receive(std::size_t expected, std::chrono::milliseconds limit = std::chrono::milliseconds(2000)) const;

private:
    int master_ = -1;
    std::string slave_;
};

// Bytes written on the master reach the slave's queue a little later (the tty layer hands
// them over from a work queue); waits until the port sees them all.
template <class Port>
int WaitForInput(Port &port, int expected, std::chrono::milliseconds limit = std::chrono::milliseconds(2000))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int waiting = port.InputCount();
    while (waiting < expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        waiting = port.InputCount();
    }
    return waiting;
}

#pragma once

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

// A real pseudo-terminal standing in for the serial line: the port under test opens the
// slave, the test plays the supply on the master.
class PtyPair {
public:
    PtyPair()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            throw std::runtime_error("no pseudo-terminal");
        slave_ = ptsname(master_);
    }
    ~PtyPair() { HangUp(); }
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    const std::string &SlavePath() const { return slave_; }
    int Master() const { return master_; }

    // What pulling the cable looks like to the port: the slave is hung up.
    void HangUp()
    {
        if (master_ >= 0)
            close(master_);
        master_ = -1;
    }

    void Send(const std::string &bytes) const
    {
        if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("master write failed");
    }

    // Everything that arrives within the given time after the first byte.
    std::string Receive(std::size_t expected, std::chrono::milliseconds limit = std::chrono::milliseconds(2000)) const
    {
        std::string got;
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (got.size() < expected && std::chrono::steady_clock::now() < deadline) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0)
                continue;
            char buffer[256];
            ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

private:
    int master_ = -1;
    std::string slave_;
};

// The descriptors this process holds, to show that nothing leaks.
inline int OpenDescriptorCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Bytes written on the master reach the slave's queue a little later (the tty layer hands
// them over from a work queue); waits until the port sees them all.
template <class Port>
int WaitForInput(Port &port, int expected, std::chrono::milliseconds limit = std::chrono::milliseconds(2000))
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    int waiting = port.InputCount();
    while (waiting < expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        waiting = port.InputCount();
    }
    return waiting;
}

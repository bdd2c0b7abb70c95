/*
 * Opens the master of a pseudo-terminal, keeps the slave's path for whoever opens the other end,
 * and moves bytes through the master. A master_ of -1 marks the line closed, so HangUp can be
 * called repeatedly.
 */
#include "tests/support/pty_pair.h"

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

PtyPair::PtyPair(MasterMode mode)
{
    // Close-on-exec: a child the test starts must not keep the line up after a hang-up.
    const int flags = O_RDWR | O_NOCTTY | O_CLOEXEC | (mode == MasterMode::NonBlocking ? O_NONBLOCK : 0);
    master_ = posix_openpt(flags);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        // No destructor runs for a constructor that throws, so the master is closed here.
        HangUp();
        throw std::runtime_error("no pseudo-terminal");
    }
    slave_ = ptsname(master_);
}

void PtyPair::HangUp()
{
    if (master_ >= 0)
        close(master_);
    master_ = -1;
}

void PtyPair::Send(const std::string &bytes) const
{
    if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("master write failed");
}

std::string PtyPair::Receive(std::size_t expected, std::chrono::milliseconds limit) const
{
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (got.size() < expected && std::chrono::steady_clock::now() < deadline) {
        pollfd p{master_, POLLIN, 0};
        // Short polls bring the loop back to the deadline. The result may be shorter than expected
        // at the limit, or longer, as one read takes up to 256 bytes.
        if (poll(&p, 1, 20) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

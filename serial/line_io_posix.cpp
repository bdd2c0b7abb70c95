#include "serial/line_io.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "serial/driver_support.h"
#include "serial/transmit_wait.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The line's timeouts, kept here because a tty has none of its own that could express them.
Clock::duration readTimeout(int count)
{
    return milliseconds(10) * count + milliseconds(10);
}

Clock::duration writeTimeout(std::size_t count)
{
    return milliseconds(100) * count + milliseconds(1000);
}

// Waits for the descriptor until the deadline; false when the deadline passed first.
// Returns early (true) on any readiness, hang-up included: the next call reports that.
bool waitUntil(int fd, short events, Clock::time_point deadline, int &code)
{
    for (;;) {
        auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return false;
        // Rounded up, so that the wait never ends a fraction of a millisecond early.
        auto ms = std::chrono::ceil<milliseconds>(left).count();
        pollfd p{fd, events, 0};
        int ready = poll(&p, 1, static_cast<int>(ms));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR) {
            code = errno;
            return true;
        }
    }
}

} // namespace

int writeLine(int fd, const std::string &text)
{
    auto deadline = Clock::now() + writeTimeout(text.size());
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return errno;
        int code = 0;
        if (!waitUntil(fd, POLLOUT, deadline, code))
            return ETIMEDOUT;
        if (code != 0)
            return code;
    }
    // Handed over is not sent: the answer wait that follows a query starts once it is out.
    return waitUntilSent(fd, deadline);
}

int countWaiting(int fd, int &waiting)
{
    waiting = 0;
    return ioctl(fd, FIONREAD, &waiting) == 0 ? 0 : errno;
}

int readLine(int fd, char *data, int count, int &got)
{
    auto deadline = Clock::now() + readTimeout(count);
    got = 0;
    while (got < count) {
        ssize_t n = read(fd, data + got, static_cast<std::size_t>(count - got));
        if (n > 0) {
            got += static_cast<int>(n);
            continue;
        }
        // With the line's settings an empty queue reads as EAGAIN; end of file is a hang-up.
        if (n == 0)
            return EIO;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return errno;
        int code = 0;
        if (!waitUntil(fd, POLLIN, deadline, code))
            break;
        if (code != 0)
            return code;
    }
    return 0;
}

int purgeLine(int fd)
{
    return tcflush(fd, TCIOFLUSH) == 0 ? 0 : errno;
}

int readModemStatus(int fd)
{
    int lines = 0;
    if (ioctl(fd, TIOCMGET, &lines) == 0 || driverLacksRequest(errno))
        return 0;
    return errno;
}


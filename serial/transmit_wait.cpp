#include "serial/transmit_wait.h"

#include <algorithm>
#include <cerrno>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kAskAgain = std::chrono::milliseconds(1);

} // namespace

int waitUntilSent(int fd, Clock::time_point deadline)
{
    for (;;) {
        int queued = 0;
        if (ioctl(fd, TIOCOUTQ, &queued) != 0)
            return errno;
        if (queued == 0)
            break;
        auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return ETIMEDOUT;
        std::this_thread::sleep_for(std::min<Clock::duration>(kAskAgain, left));
    }
    // What is left is in the device itself. Each driver knows how to ask its hardware: the
    // 8250 reads the UART's line status, ftdi_sio asks the chip over USB. A driver's cached
    // status is no substitute: ftdi_sio's TIOCSERGETLSR repeats the last status the chip sent
    // with data, which can say "not empty" for good.
    while (tcdrain(fd) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

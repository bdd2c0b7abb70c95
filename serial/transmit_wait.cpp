#include "serial/transmit_wait.h"

#include <algorithm>
#include <cerrno>
#include <sys/ioctl.h>
#include <thread>

#include "serial/driver_support.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kAskAgain = std::chrono::milliseconds(1);

// 1 while bytes are still on their way, 0 once they are all out, or -errno.
int StillSending(int fd)
{
    int queued = 0;
    if (ioctl(fd, TIOCOUTQ, &queued) != 0)
        return -errno;
    if (queued > 0)
        return 1;
    int status = 0;
    if (ioctl(fd, TIOCSERGETLSR, &status) != 0)
        return DriverLacksRequest(errno) ? 0 : -errno;
    return (status & TIOCSER_TEMT) ? 0 : 1;
}

} // namespace

int WaitUntilSent(int fd, Clock::time_point deadline)
{
    for (;;) {
        int sending = StillSending(fd);
        if (sending <= 0)
            return -sending;
        auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return ETIMEDOUT;
        std::this_thread::sleep_for(std::min<Clock::duration>(kAskAgain, left));
    }
}

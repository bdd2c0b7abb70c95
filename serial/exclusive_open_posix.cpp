/*
 * Opens a tty by port name for one holder: openExclusive returns a descriptor the caller must pass
 * to releaseLine, or throws with nothing left open.
 */
#include "serial/exclusive_open.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "serial/com_port_error.h"

namespace {

[[noreturn]] void failOpen(int code)
{
    throw EComPort(com_error_text::kOpen, code);
}

} // namespace

std::string devicePath(const std::string &portName)
{
    if (portName.find('/') != std::string::npos)
        return portName;
    return "/dev/" + portName;
}

int openExclusive(const std::string &devicePath)
{
    char resolved[PATH_MAX];
    if (!realpath(devicePath.c_str(), resolved))
        failOpen(errno);

    int fd = open(resolved, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        failOpen(errno);

    // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK instead of waiting for its
    // holder.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int code = errno;
        close(fd);
        failOpen(code);
    }
    if (ioctl(fd, TIOCEXCL) != 0) {
        // Kept before close, which may change errno.
        int code = errno;
        close(fd);
        failOpen(code);
    }
    return fd;
}

void releaseLine(int fd) noexcept
{
    ioctl(fd, TIOCNXCL);
    close(fd);
}

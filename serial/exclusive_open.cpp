/*
 * Turns a port name into a descriptor held for one program: the path is resolved, opened, locked
 * and made exclusive in that order, and ReleaseDescriptor ends the hold.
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

[[noreturn]] void FailOpen(int code)
{
    throw EComPort(com_error_text::kOpen, code);
}

} // namespace

std::string DevicePath(const std::string &portName)
{
    if (portName.find('/') != std::string::npos)
        return portName;
    return "/dev/" + portName;
}

int OpenExclusive(const std::string &devicePath)
{
    char resolved[PATH_MAX];
    if (!realpath(devicePath.c_str(), resolved))
        FailOpen(errno);

    // Without O_NONBLOCK the open could wait for carrier on a line with modem control.
    int fd = open(resolved, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        FailOpen(errno);

    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, since close may overwrite errno.
        int code = errno;
        close(fd);
        FailOpen(code);
    }
    if (ioctl(fd, TIOCEXCL) != 0) {
        int code = errno;
        close(fd);
        FailOpen(code);
    }
    return fd;
}

void ReleaseDescriptor(int fd) noexcept
{
    ioctl(fd, TIOCNXCL);
    close(fd);
}

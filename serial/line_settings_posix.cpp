#include "serial/line_settings.h"

#include <cerrno>
#include <termios.h>

#include "serial/com_port_error.h"
#include "serial/modem_lines.h"

namespace {

// The code is taken as an argument, before any string is built that could change errno.
[[noreturn]] void failLineSettings(int code)
{
    throw EComPort(com_error_text::kLineSettings, code);
}

constexpr tcflag_t kClearedInput = BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF
                                   | IXANY | INPCK | IGNPAR | IMAXBEL | IUCLC;
constexpr tcflag_t kClearedLocal = ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN;
constexpr tcflag_t kClearedControl = CSIZE | PARENB | CSTOPB | CRTSCTS | CMSPAR;
constexpr tcflag_t kSetControl = CS8 | CLOCAL | CREAD;

void makeSupplySettings(termios &t)
{
    t.c_iflag &= ~kClearedInput;
    // A break is a line event, not data: without IGNBRK it would arrive as a NUL byte.
    t.c_iflag |= IGNBRK;
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~kClearedLocal;
    t.c_cflag &= ~kClearedControl;
    t.c_cflag |= kSetControl;
    // Reads never wait in the kernel (the descriptor is non-blocking); VMIN 1 keeps an empty
    // queue reading as EAGAIN, so that a read of 0 bytes only ever means a hung-up device.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, B2400);
    cfsetospeed(&t, B2400);
}

bool holdsSupplySettings(const termios &t)
{
    return cfgetispeed(&t) == B2400 && cfgetospeed(&t) == B2400
           && (t.c_cflag & (kClearedControl | kSetControl)) == kSetControl
           && (t.c_iflag & kClearedInput) == 0 && (t.c_lflag & kClearedLocal) == 0
           && (t.c_oflag & OPOST) == 0 && t.c_cc[VMIN] == 1 && t.c_cc[VTIME] == 0;
}

// Errors of the changed line: it gets its old settings back before the error is raised.
int applyAndCheck(int fd, const termios &before)
{
    termios t = before;
    makeSupplySettings(t);
    if (tcsetattr(fd, TCSANOW, &t) != 0)
        return errno;
    termios applied{};
    if (tcgetattr(fd, &applied) != 0)
        return errno;
    if (!holdsSupplySettings(applied))
        return EINVAL;
    return holdDtrRtsOff(fd);
}

} // namespace

termios applyLineSettings(int fd)
{
    termios before{};
    if (tcgetattr(fd, &before) != 0)
        failLineSettings(errno);
    int code = applyAndCheck(fd, before);
    if (code != 0) {
        restoreLineSettings(fd, before);
        failLineSettings(code);
    }
    return before;
}

void restoreLineSettings(int fd, const termios &before) noexcept
{
    tcsetattr(fd, TCSANOW, &before);
}

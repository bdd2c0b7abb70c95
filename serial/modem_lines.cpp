#include "serial/modem_lines.h"

#include <cerrno>
#include <sys/ioctl.h>

#include "serial/com_port_error.h"

namespace {

bool HasNoModemLines(int code)
{
    return code == ENOTTY || code == EINVAL;
}

} // namespace

int ClearDtrRts(int fd)
{
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (ioctl(fd, TIOCMBIC, &lines) == 0 || HasNoModemLines(errno))
        return 0;
    return errno;
}

void ReadModemStatus(int fd)
{
    int lines = 0;
    if (ioctl(fd, TIOCMGET, &lines) == 0 || HasNoModemLines(errno))
        return;
    int code = errno;
    throw EComPort("GetCommModemStatus function failed", code);
}

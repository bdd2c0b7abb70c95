/*
 * Switches the two output lines off with one request and confirms the result with a second.
 */
#include "serial/modem_lines.h"

#include <cerrno>
#include <sys/ioctl.h>

#include "serial/driver_support.h"

int holdDtrRtsOff(int fd)
{
    int lines = TIOCM_DTR | TIOCM_RTS;
    // TIOCMBIC clears only the bits it is given.
    if (ioctl(fd, TIOCMBIC, &lines) != 0)
        return driverLacksRequest(errno) ? 0 : errno;
    int state = 0;
    if (ioctl(fd, TIOCMGET, &state) != 0)
        return driverLacksRequest(errno) ? 0 : errno;
    return (state & (TIOCM_DTR | TIOCM_RTS)) == 0 ? 0 : EINVAL;
}

#pragma once

#include <cerrno>

// Pseudo-terminals and other virtual ttys (socat, USB gadgets, Bluetooth bridges) have no
// modem lines: their drivers answer ENOTTY or EINVAL to those requests. For such a line there
// is nothing to set or read back, which is not a failure.
inline bool driverLacksRequest(int code)
{
    return code == ENOTTY || code == EINVAL;
}

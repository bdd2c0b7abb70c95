#pragma once

#include <cerrno>

// Pseudo-terminals and other virtual ttys (socat, USB gadgets, Bluetooth bridges) have no
// modem lines: their drivers answer ENOTTY or EINVAL to those requests. cdc_acm answers
// EOPNOTSUPP for devices it knows cannot set them (its QUIRK_CONTROL_LINE_STATE), and EPIPE
// when the device stalls SET_CONTROL_LINE_STATE, which the class lets a device leave out.
// For such a line there is nothing to set or read back, which is not a failure.
inline bool driverLacksRequest(int code)
{
    return code == ENOTTY || code == EINVAL || code == EOPNOTSUPP || code == EPIPE;
}

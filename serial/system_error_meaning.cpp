#include "serial/system_error_meaning.h"

#include <cerrno>

#include "serial/com_port_error.h"

namespace {

using enum ErrorSystem;
using enum Moment;
using enum PortTrouble;

// Windows' codes by number, so that the table reads the same on every system; the names are
// the SDK's.
constexpr SystemErrorMeaning kMeanings[] = {
    {Posix, ENOENT, Any, NoSuchPort},
    {Posix, EIO, Any, LineLost},
    {Posix, ENXIO, Any, LineLost},
    {Posix, ENODEV, Any, LineLost},
    {Posix, EAGAIN, Any, Held},  // flock's EWOULDBLOCK
    {Posix, EBUSY, Any, Held},   // TIOCEXCL
    {Posix, EPERM, Any, Denied},
    {Posix, EACCES, Any, Denied},
    {Posix, EISDIR, Any, NotASerialPort},
    {Posix, ENOTTY, Any, NotASerialPort},
    {Posix, ETIMEDOUT, Any, TimedOut},  // the wait until sent

    {Windows, 2, Any, NoSuchPort},       // ERROR_FILE_NOT_FOUND
    {Windows, 3, Any, NoSuchPort},       // ERROR_PATH_NOT_FOUND
    {Windows, 5, Opening, Held},         // ERROR_ACCESS_DENIED
    {Windows, 32, Any, Held},            // ERROR_SHARING_VIOLATION
    {Windows, 5, InUse, LineLost},       // ERROR_ACCESS_DENIED: the handle's device object is gone
    {Windows, 21, Any, LineLost},        // ERROR_NOT_READY: Wine, the far end closed
    {Windows, 22, Any, LineLost},        // ERROR_BAD_COMMAND
    {Windows, 31, Any, LineLost},        // ERROR_GEN_FAILURE
    {Windows, 995, Any, LineLost},       // ERROR_OPERATION_ABORTED: a transfer cut short
    {Windows, 1167, Any, LineLost},      // ERROR_DEVICE_NOT_CONNECTED
    {Windows, 1617, Any, LineLost},      // ERROR_DEVICE_REMOVED
    {Windows, 121, Any, TimedOut},       // ERROR_SEM_TIMEOUT: a USB driver's own write timeout
    {Windows, 1460, Any, TimedOut},      // ERROR_TIMEOUT: the write timeout, see writeLine
};

bool at(Moment entry, bool opening)
{
    return entry == Any || (entry == Opening) == opening;
}

}  // namespace

std::span<const SystemErrorMeaning> systemErrorMeanings()
{
    return kMeanings;
}

const char *troubleHint(PortTrouble trouble)
{
    switch (trouble) {
    case NoSuchPort:
        return "no such port: unplugged, or another name?";
    case LineLost:
        return "the line was lost: adapter unplugged?";
    case Held:
        return "Another program is holding the port. Close it, or pick another port.";
    case Denied:
        return "Your user account may not use this port. Serial ports usually belong to the group "
               "\"dialout\": add yourself with \"sudo adduser $USER dialout\", then log out and in again.";
    case NotASerialPort:
        return "not a serial port";
    case TimedOut:
        return "the bytes did not leave the port in time";
    }
    return "";
}

bool meansLineLost(ErrorSystem system, int code)
{
    for (const SystemErrorMeaning &meaning : kMeanings)
        if (meaning.system == system && meaning.code == code && at(meaning.moment, false))
            return meaning.trouble == LineLost;
    return false;
}

std::string portErrorHint(ErrorSystem system, const std::string &message, int code)
{
    const bool opening = message.starts_with(com_error_text::kOpen);
    for (const SystemErrorMeaning &meaning : kMeanings)
        if (meaning.system == system && meaning.code == code && at(meaning.moment, opening))
            return troubleHint(meaning.trouble);
    return "";
}

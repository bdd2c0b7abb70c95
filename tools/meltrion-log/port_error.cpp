#include "tools/meltrion-log/port_error.h"

#include <cerrno>
#include <cstring>

#include "acquisition/error_text.h"
#include "serial/com_port_error.h"

namespace {

// What a system error code met on a serial port most likely means, "" when the system's
// description says all.
std::string portErrorHint(int osCode)
{
    switch (osCode) {
    case ENOENT:
        return "no such port: unplugged, or another name?";
    case EACCES:
    case EPERM:
        return "is the user in the group dialout?";
    case EAGAIN:
    case EBUSY:
        return "another program holds the port";
    case EIO:
    case ENXIO:
    case ENODEV:
        return "the line was lost: adapter unplugged?";
    case ENOTTY:
    case EISDIR:
        return "not a serial port";
    case ETIMEDOUT:
        return "the bytes did not leave the port in time";
    default:
        return "";
    }
}

}  // namespace

std::string portErrorText(const std::string &port, const std::exception &error)
{
    std::string text = port + ": " + errorText(error.what());
    if (const auto *serial = dynamic_cast<const EComPort *>(&error); serial && serial->osCode() != 0) {
        text += std::string(": ") + std::strerror(serial->osCode());
        const std::string hint = portErrorHint(serial->osCode());
        if (!hint.empty())
            text += " (" + hint + ")";
    }
    return text;
}

#pragma once

#include <exception>
#include <string>

// A failure met on the serial port, as the logger tells it: the port as the user named it,
// the error's own text as the window's box shows it, and for a serial error the system's
// description of its code with a plain hint where one helps:
//   ttyUSB0: Unable to open com port (win error code: 25): Inappropriate ioctl for device (not a serial port)
std::string portErrorText(const std::string &port, const std::exception &error);

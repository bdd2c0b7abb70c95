#pragma once

#include <string>
#include <vector>

// The serial ports of this machine, sorted as text without regard to case (port_order.h). No
// ports gives an empty list, not an error. No device is opened.
// POSIX: named as under /dev, from sysfs, followed by the device paths listed in MELTRION_PORTS
// (colon-separated), which lets pseudo-terminals be picked.
// Windows: the names the serial drivers enter in the registry ("COM3"); a key that cannot be
// read raises EComPort (com_error_text::kRegistry) with the system's code.
std::vector<std::string> EnumComPorts();

#pragma once

#include <string>
#include <vector>

// The serial ports of this machine, named as under /dev and sorted as text without regard
// to case, followed by the device paths listed in MELTRION_PORTS (colon-separated), which
// lets pseudo-terminals be picked. No ports gives an empty list, not an error.
std::vector<std::string> EnumComPorts();

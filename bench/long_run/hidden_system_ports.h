#pragma once

#include <string>

// Building the window lists the system's serial ports, and listing probes each 8250 port
// (ttyS0 is the console here). This lays an empty folder over /sys/class/tty for this
// process alone, in a mount namespace of its own, so the window finds no system port and
// touches none. Call it first thing in main, while the process has one thread.
// False, with the reason in `why`, when the namespace cannot be had.
bool HideSystemSerialPorts(std::string &why);

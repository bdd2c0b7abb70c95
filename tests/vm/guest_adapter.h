#pragma once

#include <string>

// The guest's side of the bench: the FTDI adapter that the host unplugs and plugs back on
// request, and what the guest can see of its own serial lines.

inline constexpr const char *kAdapterPath = "/dev/ttyUSB0";

// Asks the host to pull the adapter and waits until its device node is gone (the kernel has
// hung up every descriptor on it by then); false after 20 s.
bool PullAdapter();
// Asks the host to plug the adapter back and waits until its device node is there again.
bool PlugAdapter();

// This process's descriptor on the device at this path, also one kept after the device went
// away, or -1. It is the way to look at the line that the serial layer holds without opening
// it again, which would raise DTR and RTS.
int DescriptorOn(const std::string &devicePath);

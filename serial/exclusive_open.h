#pragma once

#include <string>

// The device a port name stands for: "ttyUSB0" is /dev/ttyUSB0, a name with '/' is a path.
std::string devicePath(const std::string &portName);

// Opens the device for this program alone: symlinks resolved (so /dev/serial/by-id/... and the
// device itself share one lock), an exclusive flock, and TIOCEXCL against openers that ignore
// flock. Returns the descriptor (non-blocking, close-on-exec, not the controlling terminal);
// raises EComPort (com_error_text::kOpen) with errno on any failure, leaving nothing open.
int openExclusive(const std::string &devicePath);

// Gives the device back: clears TIOCEXCL first, because another holder of the same tty (a
// simulator keeping its slave open) would otherwise keep the tty exclusive after our close.
void releaseDescriptor(int fd) noexcept;

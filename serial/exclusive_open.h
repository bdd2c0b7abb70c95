#pragma once

#include <string>

#include "serial/native_line.h"

// The device a port name stands for. POSIX: "ttyUSB0" is /dev/ttyUSB0, a name with '/' is a
// path. Windows: "COM3" is \\.\COM3 (the form that also reaches COM10 and above), a name with
// '\' is a path.
std::string devicePath(const std::string &portName);

// Opens the device for this program alone, raising EComPort (com_error_text::kOpen) with the
// system's code on any failure, leaving nothing open.
// POSIX: symlinks resolved (so /dev/serial/by-id/... and the device itself share one lock), an
// exclusive flock, and TIOCEXCL against openers that ignore flock; the descriptor is
// non-blocking, close-on-exec, not the controlling terminal.
// Windows: a communications device opens for one handle at a time by nature; the handle is
// synchronous, and the line's timeouts bound every transfer.
NativeLine openExclusive(const std::string &devicePath);

// Gives the device back. POSIX: clears TIOCEXCL first, because another holder of the same tty
// (a simulator keeping its slave open) would otherwise keep the tty exclusive after our close.
void releaseLine(NativeLine line) noexcept;

#pragma once

// What the system calls an open serial line and its saved settings, and the few facts of the
// platform that the portable port needs. The serial layer's only platform switch: every other
// file is either portable or built for one platform alone (the _posix and _win files).

#include "serial/system_error_meaning.h"

#if defined(_WIN32)

#include <windows.h>

using NativeLine = HANDLE;
inline const NativeLine kNoLine = INVALID_HANDLE_VALUE;

// A port's settings live in the driver and outlast the handle: both halves are given back.
struct LineSettings {
    DCB state;
    COMMTIMEOUTS timeouts;
};

inline constexpr char kFirstPortName[] = "COM1";
// What the system answers for a handle that is not open.
inline constexpr int kNotOpenCode = ERROR_INVALID_HANDLE;
inline constexpr ErrorSystem kNativeErrorSystem = ErrorSystem::Windows;

#else

#include <cerrno>
#include <termios.h>

using NativeLine = int;
inline constexpr NativeLine kNoLine = -1;

using LineSettings = termios;

inline constexpr char kFirstPortName[] = "ttyS0";
inline constexpr int kNotOpenCode = EBADF;
inline constexpr ErrorSystem kNativeErrorSystem = ErrorSystem::Posix;

#endif

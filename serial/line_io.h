#pragma once

#include <string>

#include "serial/native_line.h"

// The transfers on an open line, one implementation per platform (line_io_posix.cpp on
// termios and poll, line_io_win.cpp on the Win32 communications functions). Each returns 0 or
// the system's own error code (errno; GetLastError()), which the port raises with its text.

// All bytes of the text, returning once they have left the wire, within the write timeout
// (100 ms per byte + 1000 ms; the system's timeout code after that).
int writeLine(NativeLine line, const std::string &text);

// The bytes waiting in the input queue.
int countWaiting(NativeLine line, int &waiting);

// Up to count bytes into data, waiting at most the read timeout (10 ms per byte + 10 ms);
// got is the number read.
int readLine(NativeLine line, char *data, int count, int &got);

// Abandons the transfers in progress, both ways.
int purgeLine(NativeLine line);

// Reads the modem input lines (CTS, DSR, RLSD) once, as the open of a port ends.
int readModemStatus(NativeLine line);

// A code that says the device has gone, as the table of the system's codes has it.
inline bool deviceGone(int code)
{
    return meansLineLost(kNativeErrorSystem, code);
}

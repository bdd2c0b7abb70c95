#pragma once

#include <span>
#include <string>

// What a system error code met on a serial port means for the port, and the hint both
// programs give with it: the window below the system's description, meltrion-log in brackets
// after it. The README's table of codes is this table in words.

enum class PortTrouble {
    NoSuchPort,      // nothing by that name: unplugged, or mistyped
    LineLost,        // the device went away under an open line, or is gone as it opens
    Held,            // another program has the port
    Denied,          // the user may not open it
    NotASerialPort,  // the name is something else: a folder, a plain file, /dev/null
    TimedOut,        // the bytes did not leave within the write timeout
};

// Whose codes: errno on POSIX, GetLastError() on Windows. Both are here on either system, so
// that each can be checked anywhere.
enum class ErrorSystem { Posix, Windows };

// Where the code was met. A Windows port opens for one handle at a time and refuses a second
// with access denied, the code most drivers also give on a handle whose device was pulled.
enum class Moment { Any, Opening, InUse };

struct SystemErrorMeaning {
    ErrorSystem system;
    int code;
    Moment moment;
    PortTrouble trouble;
};

std::span<const SystemErrorMeaning> systemErrorMeanings();

const char *troubleHint(PortTrouble trouble);

// Whether `code`, met on an open line, says that the device has gone (an adapter pulled, the
// far end of a pseudo-terminal closed): nothing can come back on that handle.
bool meansLineLost(ErrorSystem system, int code);

// The hint for a serial error as it is carried up, its message (which names the failed
// operation) and its system code; "" when the system's description says all.
std::string portErrorHint(ErrorSystem system, const std::string &message, int code);

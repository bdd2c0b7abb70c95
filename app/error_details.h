#pragma once

#include <QString>

// What the system says of its error code (errno on POSIX, GetLastError() on Windows), as a
// sentence, and on a line of its own a hint where one helps the operator: the error box's
// details below the message.
QString errorDetails(int osCode);

// The hint for a port that another program holds, in the words of both systems' files.
inline constexpr char kPortHeldHint[] = "Another program is holding the port. Close it, or pick another port.";

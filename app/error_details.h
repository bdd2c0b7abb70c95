#pragma once

#include <QString>
#include <string>

#include "serial/system_error_meaning.h"

// What the system says of a serial error's code (errno on POSIX, GetLastError() on Windows),
// as a sentence, and on a line of its own the hint where one helps the operator: the error
// box's details below the message, which names the failed operation.
QString errorDetails(const std::string &message, int osCode);

// The system's description with the hint of its system's codes below it, the hint's first
// letter made a capital to start its line.
inline QString withHint(QString description, ErrorSystem system, const std::string &message, int osCode)
{
    QString hint = QString::fromUtf8(portErrorHint(system, message, osCode));
    if (hint.isEmpty())
        return description;
    hint[0] = hint[0].toUpper();
    return description + u'\n' + hint;
}

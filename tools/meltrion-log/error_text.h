#pragma once

#include <string>

// An error as the window's error box shows it: the message, with a full stop added when its
// last character's code lies above '.'. So "Floating point overflow." but
// "WriteFile function failed (win error code: 5)".
inline std::string ErrorText(const std::string &message)
{
    if (!message.empty() && message.back() > '.')
        return message + ".";
    return message;
}

#pragma once

#include <string>

// An error's message as the operator is shown it: with a full stop added when its last
// character's code lies above that of '.'. So "Floating point overflow." but
// "WriteFile function failed (win error code: 5)". The codes are compared as bytes, so a
// message ending in a letter outside ASCII gets its full stop too.
inline std::string errorText(const std::string &message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + ".";
    return message;
}

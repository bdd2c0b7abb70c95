#pragma once

#include <functional>
#include <string>

// What the serial layer appends to an operation's text, e.g. WinErrorCode(2) is
// " (win error code: 2)". Tests spell the operation's text out, since they check the wording.
std::string WinErrorCode(int code);

// The message of the EComPort the action raises, or "no error".
std::string MessageOf(const std::function<void()> &action);

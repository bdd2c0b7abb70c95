#pragma once

#include <stdexcept>
#include <string>

// A failure of the serial line. The message is the operation's text followed by
// " (win error code: N)" with the system's error code N (errno), e.g.
// "Unable to open com port (win error code: 2)". The wording is what operators and
// scripts already know from the supply's original software, so it is kept as it is.
class EComPort : public std::runtime_error {
public:
    EComPort(const std::string &text, int code);
    int Code() const noexcept { return code_; }

private:
    int code_;
};

#pragma once

#include <stdexcept>
#include <string>

// The serial layer's one error model: a failure of the serial line is an EComPort whose
// message is the failed operation's text below followed by " (win error code: N)" with the
// system's error code N (errno on POSIX, GetLastError() on Windows), e.g. "Unable to open com
// port (win error code: 2)" for a port that is not there on either. The
// wording is what operators and scripts already know from the supply's original software,
// so it is kept as it is.
class EComPort : public std::runtime_error {
public:
    EComPort(const std::string &text, int code);
    int osCode() const noexcept { return code_; }

private:
    int code_;
};

// The operations' texts, the only place they are written.
namespace com_error_text {
inline constexpr char kOpen[] = "Unable to open com port";
inline constexpr char kLineSettings[] = "SetCommState function failed";
inline constexpr char kModemStatus[] = "GetCommModemStatus function failed";
inline constexpr char kPurge[] = "PurgeComm function failed";
inline constexpr char kWrite[] = "WriteFile function failed";
inline constexpr char kCount[] = "ClearCommError function failed";
inline constexpr char kRead[] = "ReadFile function failed";
inline constexpr char kQueues[] = "SetupComm function failed";
inline constexpr char kTimeouts[] = "SetCommTimeouts failed";
inline constexpr char kRegistry[] = "Registry error";
}  // namespace com_error_text

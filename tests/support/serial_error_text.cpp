#include "tests/support/serial_error_text.h"

#include "serial/com_port_error.h"

std::string WinErrorCode(int code)
{
    return " (win error code: " + std::to_string(code) + ")";
}

std::string MessageOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const EComPort &error) {
        return error.what();
    }
    return "no error";
}

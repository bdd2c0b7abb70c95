/*
 * Builds the whole what() message at construction.
 */
#include "serial/com_port_error.h"

// code_ spares callers parsing the text.
EComPort::EComPort(const std::string &text, int code)
    : std::runtime_error(text + " (win error code: " + std::to_string(code) + ")"), code_(code)
{
}

/*
 * Maps a port name to a device path and opens it as a handle the caller owns until releaseLine.
 */
#include "serial/exclusive_open.h"

#include "serial/com_port_error.h"

std::string devicePath(const std::string &portName)
{
    if (portName.find('\\') != std::string::npos)
        return portName;
    return "\\\\.\\" + portName;
}

NativeLine openExclusive(const std::string &devicePath)
{
    // Share mode 0 refuses a second open; no overlapped flag makes transfers synchronous.
    HANDLE line = CreateFileA(devicePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (line == INVALID_HANDLE_VALUE)
        throw EComPort(com_error_text::kOpen, static_cast<int>(GetLastError()));
    return line;
}

void releaseLine(NativeLine line) noexcept
{
    CloseHandle(line);
}

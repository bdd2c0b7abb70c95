#include "serial/port_scan.h"

#include <algorithm>
#include <fstream>

#include "serial/port_order.h"

namespace fs = std::filesystem;

namespace {

// The serial core makes a tty for every possible 8250 port, wired or not; only the UART
// type that the driver detected (0 for none) tells a real one from a placeholder. It is read
// from sysfs rather than asked of the device: opening a real port raises DTR and RTS, which
// would briefly power whatever hangs on them, and the first one may be the system console.
bool isRealUart(const fs::path &ttyEntry)
{
    std::ifstream typeFile(ttyEntry / "type");
    int type = 0;
    return typeFile >> type && type != 0;
}

// Older kernels bind 8250 ports to the serial8250 driver; newer ones put every serial-core
// port on the serial-base bus.
bool isSerialCorePort(const fs::path &driverLink)
{
    std::string driver = driverLink.filename();
    std::string bus = driverLink.parent_path().parent_path().filename();
    return driver == "serial8250" || bus == "serial-base";
}

// sysfs writes a '/' of a device name as '!'.
std::string deviceName(std::string entry)
{
    std::replace(entry.begin(), entry.end(), '!', '/');
    return entry;
}

std::vector<std::string> systemPorts(const fs::path &ttyClassDir)
{
    std::vector<std::string> ports;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(ttyClassDir, error)) {
        std::error_code linkError;
        fs::path driver = fs::read_symlink(entry.path() / "device" / "driver", linkError);
        // Virtual terminals, the console and pseudo-terminals have no device driver.
        if (linkError)
            continue;
        if (isSerialCorePort(driver) && !isRealUart(entry.path()))
            continue;
        ports.push_back(deviceName(entry.path().filename()));
    }
    sortPortNames(ports);
    return ports;
}

void appendExtraPorts(std::vector<std::string> &ports, const char *extraPorts)
{
    if (!extraPorts)
        return;
    std::string list = extraPorts;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        std::string path = list.substr(start, end - start);
        if (!path.empty() && std::find(ports.begin(), ports.end(), path) == ports.end())
            ports.push_back(path);
        start = end + 1;
    }
}

} // namespace

std::vector<std::string> EnumComPorts(const fs::path &ttyClassDir, const char *extraPorts)
{
    std::vector<std::string> ports = systemPorts(ttyClassDir);
    appendExtraPorts(ports, extraPorts);
    return ports;
}

#include "serial/port_list.h"

#include <windows.h>

#include "serial/com_port_error.h"
#include "serial/port_order.h"

namespace {

// The serial port drivers enter each port they serve under this key: a value per device,
// whose data is the port's name.
constexpr char kSerialPortsKey[] = "HARDWARE\\DEVICEMAP\\SERIALCOMM";

[[noreturn]] void fail(LSTATUS code)
{
    throw EComPort(com_error_text::kRegistry, static_cast<int>(code));
}

class OpenKey {
public:
    explicit OpenKey(HKEY key) : key_(key) {}
    ~OpenKey() { RegCloseKey(key_); }
    OpenKey(const OpenKey &) = delete;
    OpenKey &operator=(const OpenKey &) = delete;
    HKEY get() const { return key_; }

private:
    HKEY key_;
};

std::vector<std::string> portNames(HKEY key)
{
    DWORD count = 0, longestName = 0, longestData = 0;
    LSTATUS status = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      &count, &longestName, &longestData, nullptr, nullptr);
    if (status != ERROR_SUCCESS)
        fail(status);
    std::vector<std::string> ports;
    std::string name(longestName + 1, '\0');
    std::string data(longestData + 1, '\0');
    for (DWORD index = 0; index < count; ++index) {
        DWORD nameSize = static_cast<DWORD>(name.size());
        DWORD dataSize = static_cast<DWORD>(data.size());
        DWORD type = 0;
        status = RegEnumValueA(key, index, name.data(), &nameSize, nullptr, &type,
                               reinterpret_cast<BYTE *>(data.data()), &dataSize);
        if (status != ERROR_SUCCESS)
            fail(status);
        if (type != REG_SZ)
            continue;
        // The data may or may not end in its NUL.
        std::string port(data.data(), dataSize);
        port.resize(port.find('\0') == std::string::npos ? port.size() : port.find('\0'));
        if (!port.empty())
            ports.push_back(port);
    }
    return ports;
}

} // namespace

std::vector<std::string> EnumComPorts()
{
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSerialPortsKey, 0, KEY_READ, &key);
    // The key is made with the first port: a machine without any has none.
    if (status == ERROR_FILE_NOT_FOUND)
        return {};
    if (status != ERROR_SUCCESS)
        fail(status);
    OpenKey open(key);
    std::vector<std::string> ports = portNames(key);
    sortPortNames(ports);
    return ports;
}

#include <gtest/gtest.h>

#include <algorithm>

#include "serial/port_list.h"
#include "tests/serial/windows/far_line.h"

// The mapped pseudo-terminal is a serial port of the system's own list, under its COM name.
TEST(PortList, ListsTheSystemsSerialPortsByTheirComNames)
{
    const std::vector<std::string> ports = EnumComPorts();
    EXPECT_NE(std::find(ports.begin(), ports.end(), FarLine::PortName()), ports.end());
    for (const std::string &port : ports)
        EXPECT_EQ(port.rfind("COM", 0), 0u) << port;
}

/*
 * Points the port scan at the running system's sysfs and environment.
 */
#include "serial/port_list.h"

#include <cstdlib>

#include "serial/port_scan.h"

std::vector<std::string> EnumComPorts()
{
    return EnumComPorts("/sys/class/tty", std::getenv("MELTRION_PORTS"));
}

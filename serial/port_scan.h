#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The port listing over given places, so that it can be tried on a directory laid out like
// /sys/class/tty: ttyClassDir is where the tty entries are, extraPorts the colon-separated
// list of further device paths (null for none). No device is opened.
std::vector<std::string> EnumComPorts(const std::filesystem::path &ttyClassDir, const char *extraPorts);

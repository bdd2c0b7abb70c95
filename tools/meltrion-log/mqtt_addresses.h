#pragma once

#include <optional>
#include <string>
#include <vector>

// The addresses a broker's host name stands for, numeric, in the resolver's order (which puts
// ::1 before 127.0.0.1 for localhost where /etc/hosts names both), each once; a numeric host
// is its own one address. None, with the reason in `error`, when the name cannot be looked up.
std::vector<std::string> brokerAddresses(const std::string &host, std::string &error);

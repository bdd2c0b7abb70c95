/*
 * Takes the password from a single source: a named file that cannot be read raises instead of
 * falling back on the environment.
 */
#include "tools/meltrion-log/mqtt_password.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

std::optional<std::string> mqttPassword(const std::string &file)
{
    if (file.empty()) {
        if (const char *password = std::getenv("MELTRION_MQTT_PASSWORD"))
            return password;
        return std::nullopt;
    }
    std::ifstream in(file);
    std::string line;
    // An empty file reaches its end with nothing read and yields an empty string, not an error.
    if (!in || (!std::getline(in, line) && !in.eof()))
        throw std::runtime_error("Unable to read the MQTT password from " + file + ": " + std::strerror(errno));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

#pragma once

#include <optional>
#include <string>

// The broker password: the first line of `file` when one is named, else the environment's
// MELTRION_MQTT_PASSWORD, else none. Raises std::runtime_error when the file cannot be read.
std::optional<std::string> mqttPassword(const std::string &file);

#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "tools/meltrion-log/mqtt_url.h"

// A subscriber that takes 100 messages a second keeps up with a queue going out after an
// outage, so that its broker's queue for it (Mosquitto's holds 1,000) never overflows.
constexpr int kDefaultMqttRate = 100;
// Beyond this, one message a microsecond, a rate no longer paces anything.
constexpr int kMostMqttRate = 1'000'000;

struct MqttSettings {
    MqttUrl url;
    std::string prefix;                   // topics are <prefix>/voltage, /current, /error, /status
    std::optional<std::string> password;  // with url.user
    std::string caFile;                   // mqtts:// only; empty: the system's CA store
    std::size_t queueBound = 100'000;
    int rate = kDefaultMqttRate;          // messages per second at most
};

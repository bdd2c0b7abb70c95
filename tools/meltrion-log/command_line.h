#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/meltrion-log/mqtt_settings.h"

// What the logger was asked to do.
struct LoggerOptions {
    std::chrono::milliseconds interval{1000};
    long long ticks = 0;  // 0: no limit
    std::string port;
    std::optional<MqttUrl> mqtt;
    std::string mqttPasswordFile;  // empty: MELTRION_MQTT_PASSWORD, if set
    std::string mqttCaFile;        // empty: the system's CA store
    std::size_t mqttQueue = 100'000;
    int mqttRate = kDefaultMqttRate;
    std::string csvFile;  // empty: the CSV on standard output
    bool quiet = false;   // no CSV at all
};

struct CommandLine {
    bool help = false;     // --help anywhere before "--"
    bool version = false;  // --version anywhere before "--"
    std::string error;     // a usage error, said so that the user can mend it; empty: none
    LoggerOptions options;
};

extern const char kLoggerUsage[];

// Reads the arguments after the program's name. Options may stand before and after the port,
// as "--name value" or "--name=value"; "--" ends them.
CommandLine parseCommandLine(const std::vector<std::string_view> &args);

// A count of at least 1 written in decimal digits only, as --ticks and --mqtt-queue take it.
std::optional<long long> parseCount(std::string_view text);

// Why parseCount refuses a text, None when it takes it.
enum class CountFault { None, NotANumber, BelowOne, TooLarge };
CountFault countFault(std::string_view text);

/*
 * Joins a reading into one JSON object; the unit follows the series name, V for "voltage" and A
 * otherwise.
 */
#include "tools/meltrion-log/mqtt_message.h"

namespace {

const char *unitOf(const std::string &series)
{
    return series == "voltage" ? "V" : "A";
}

}  // namespace

std::string readingJson(const Reading &reading)
{
    return "{\"time\":\"" + reading.time + "\",\"x\":" + std::to_string(reading.x) + ",\"y\":" +
           readingText(reading.y) + ",\"unit\":\"" + unitOf(reading.series) + "\"}";
}

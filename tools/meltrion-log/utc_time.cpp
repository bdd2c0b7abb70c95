/*
 * Formats one reading of the system clock in two steps, since strftime has no field for
 * milliseconds.
 */
#include "tools/meltrion-log/utc_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>

std::string utcTimeNow()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    // Starts on strftime's terminating null and pads to three digits: 7 ms gives .007Z.
    std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(ms));
    return text;
}

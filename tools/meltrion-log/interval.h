#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// The shortest poll interval: one tick takes at least 200 ms of waiting for answers.
inline constexpr std::chrono::milliseconds kShortestInterval{250};

// The longest: a day, far beyond any interval a lab uses, and well within what the tick
// schedule can add up on a steady clock in nanoseconds.
inline constexpr std::chrono::milliseconds kLongestInterval{std::chrono::hours(24)};

// The units a duration takes, as the help and the errors name them.
inline constexpr char kIntervalUnits[] = "ms, s, min or h";

enum class IntervalFault { None, NotADuration, TooShort, TooLong };

struct ParsedInterval {
    std::optional<std::chrono::milliseconds> length;  // set when fault is None
    IntervalFault fault = IntervalFault::None;
};

// A duration such as "1s", "10s", "1min", "250ms", "1.5s" or "2h", from kShortestInterval to
// kLongestInterval, rounded to the millisecond. The bounds hold for the duration as written:
// 249.5ms is too short although it would round to 250.
ParsedInterval parseInterval(std::string_view text);

// A duration in the largest of those units that shows it whole: "250ms", "24h".
std::string durationText(std::chrono::milliseconds length);

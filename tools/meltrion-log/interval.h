#pragma once

#include <chrono>
#include <optional>
#include <string_view>

// The shortest poll interval: one tick takes at least 200 ms of waiting for answers.
inline constexpr std::chrono::milliseconds kShortestInterval{250};

// A duration such as "1s", "10s", "1min", "250ms" or "1.5s" (units ms, s, min, h).
// Nothing for a text of another form or a duration shorter than kShortestInterval.
std::optional<std::chrono::milliseconds> parseInterval(std::string_view text);

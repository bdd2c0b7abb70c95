#pragma once

#include <chrono>
#include <optional>
#include <string_view>

// The shortest poll interval: one tick takes at least 200 ms of waiting for answers.
inline constexpr std::chrono::milliseconds ShortestInterval{250};

// A duration such as "1s", "10s", "1min", "250ms" or "1.5s" (units ms, s, min, h).
// Nothing for a text of another form or a duration shorter than ShortestInterval.
std::optional<std::chrono::milliseconds> ParseInterval(std::string_view text);

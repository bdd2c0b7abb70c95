#include "tools/meltrion-log/interval.h"

#include <cmath>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<long double> UnitInMilliseconds(std::string_view unit)
{
    if (unit == "ms")
        return 1.0L;
    if (unit == "s")
        return 1000.0L;
    if (unit == "min")
        return 60'000.0L;
    if (unit == "h")
        return 3'600'000.0L;
    return std::nullopt;
}

}  // namespace

std::optional<std::chrono::milliseconds> ParseInterval(std::string_view text)
{
    long double number = 0;
    std::size_t i = 0;
    bool digits = false;
    for (; i < text.size() && IsDigit(text[i]); ++i, digits = true)
        number = number * 10 + (text[i] - '0');
    if (i < text.size() && text[i] == '.') {
        long double scale = 0.1L;
        for (++i; i < text.size() && IsDigit(text[i]); ++i, digits = true, scale /= 10)
            number += (text[i] - '0') * scale;
    }
    const auto unit = UnitInMilliseconds(text.substr(i));
    if (!digits || !unit)
        return std::nullopt;

    const long double ms = std::round(number * *unit);
    // Far beyond any sensible interval, and beyond what the tick schedule can add up.
    if (ms < ShortestInterval.count() || ms > 1e15L)
        return std::nullopt;
    return std::chrono::milliseconds(static_cast<long long>(ms));
}

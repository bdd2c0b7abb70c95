#include "tools/meltrion-log/interval.h"

namespace {

// Wide enough for every product below, so that the bounds are compared without rounding.
using Wide = __int128;

// Far beyond any sensible interval, and within what the tick schedule can add up.
constexpr Wide kLongestMs = 1'000'000'000'000'000;

// A text with more digits than this is no interval anyone means.
constexpr int kMostDigits = 20;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<Wide> unitInMilliseconds(std::string_view unit)
{
    if (unit == "ms")
        return 1;
    if (unit == "s")
        return 1000;
    if (unit == "min")
        return 60'000;
    if (unit == "h")
        return 3'600'000;
    return std::nullopt;
}

}  // namespace

std::optional<std::chrono::milliseconds> parseInterval(std::string_view text)
{
    // The number as digits over a power of ten: "1.25" is 125 / 100.
    Wide digits = 0;
    Wide scale = 1;
    int count = 0;
    std::size_t i = 0;
    for (; i < text.size() && isDigit(text[i]); ++i, ++count)
        digits = digits * 10 + (text[i] - '0');
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && isDigit(text[i]); ++i, ++count, scale *= 10)
            digits = digits * 10 + (text[i] - '0');
    }
    const auto unit = unitInMilliseconds(text.substr(i));
    if (count == 0 || count > kMostDigits || !unit)
        return std::nullopt;

    // The bounds hold for the duration as written: 249.5ms is too short although it would
    // round to 250.
    const Wide scaledMs = digits * *unit;
    if (scaledMs < kShortestInterval.count() * scale || scaledMs > kLongestMs * scale)
        return std::nullopt;
    return std::chrono::milliseconds(static_cast<long long>((2 * scaledMs + scale) / (2 * scale)));
}

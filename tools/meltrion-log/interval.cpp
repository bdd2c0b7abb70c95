#include "tools/meltrion-log/interval.h"

#include <utility>

namespace {

// Wide enough for every product below, so that the bounds are compared without rounding.
using Wide = __int128;

// A whole part with more significant digits than this is longer than kLongestInterval in any
// unit; more decimals than these are no interval anyone means. Together they keep the products
// below within Wide.
constexpr int kMostWholeDigits = 12;
constexpr int kMostDecimals = 18;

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

ParsedInterval parseInterval(std::string_view text)
{
    // The number as digits over a power of ten: "1.25" is 125 / 100.
    Wide digits = 0;
    Wide scale = 1;
    int wholeDigits = 0;  // significant ones
    int decimals = 0;
    bool anyDigit = false;
    std::size_t i = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        anyDigit = true;
        if (digits == 0 && text[i] == '0')
            continue;
        if (++wholeDigits <= kMostWholeDigits)
            digits = digits * 10 + (text[i] - '0');
    }
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && isDigit(text[i]); ++i) {
            anyDigit = true;
            if (++decimals <= kMostDecimals) {
                digits = digits * 10 + (text[i] - '0');
                scale *= 10;
            }
        }
    }
    const auto unit = unitInMilliseconds(text.substr(i));
    if (!anyDigit || !unit || decimals > kMostDecimals)
        return {std::nullopt, IntervalFault::NotADuration};
    if (wholeDigits > kMostWholeDigits)
        return {std::nullopt, IntervalFault::TooLong};

    const Wide scaledMs = digits * *unit;
    if (scaledMs < kShortestInterval.count() * scale)
        return {std::nullopt, IntervalFault::TooShort};
    if (scaledMs > kLongestInterval.count() * scale)
        return {std::nullopt, IntervalFault::TooLong};
    return {std::chrono::milliseconds(static_cast<long long>((2 * scaledMs + scale) / (2 * scale))), IntervalFault::None};
}

std::string durationText(std::chrono::milliseconds length)
{
    const long long ms = length.count();
    constexpr std::pair<long long, const char *> kUnits[] = {{3'600'000, "h"}, {60'000, "min"}, {1000, "s"}};
    for (const auto &[size, name] : kUnits)
        if (ms != 0 && ms % size == 0)
            return std::to_string(ms / size) + name;
    return std::to_string(ms) + "ms";
}

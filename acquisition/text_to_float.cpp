#include "acquisition/decoding.h"

#include "acquisition/nearest_long_double.h"

#include <cmath>
#include <string>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

void skipSpaces(const char *&p)
{
    while (*p == ' ')
        ++p;
}

std::string takeDigits(const char *&p)
{
    const char *start = p;
    while (isDigit(*p))
        ++p;
    return std::string(start, p);
}

// Exponent digits are taken one at a time while the exponent read so far is below 500; the
// digit that brings it to 500 or more is the last one taken.
long takeExponentDigits(const char *&p)
{
    long exponent = 0;
    while (isDigit(*p) && exponent < 500)
        exponent = exponent * 10 + (*p++ - '0');
    return exponent;
}

}  // namespace

long double TextToFloatDef(const char *text, long double defaultValue)
{
    const char *p = text;
    skipSpaces(p);

    const bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;

    const std::string whole = takeDigits(p);
    const bool separator = *p == ',';
    std::string fraction;
    if (separator) {
        ++p;
        fraction = takeDigits(p);
    }
    if (whole.empty() && !separator)
        return defaultValue;

    long exponent = 0;
    if (*p == 'E' || *p == 'e') {
        ++p;
        const bool negativeExponent = *p == '-';
        if (*p == '+' || *p == '-')
            ++p;
        exponent = takeExponentDigits(p);
        if (negativeExponent)
            exponent = -exponent;
    }

    skipSpaces(p);
    if (*p != '\0')
        return defaultValue;

    // The rounding is exact and the same everywhere; the separator is ours, whatever the
    // process locale is.
    const long double value = nearestLongDouble(negative, whole + fraction,
                                                exponent - long(fraction.size()));
    return std::isinf(value) ? defaultValue : value;
}

#include "acquisition/decoding.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <locale.h>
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
std::string takeExponentDigits(const char *&p)
{
    std::string digits;
    int exponent = 0;
    while (isDigit(*p) && exponent < 500) {
        exponent = exponent * 10 + (*p - '0');
        digits += *p++;
    }
    return digits;
}

// The validated number is handed to strtold in the C locale, whatever the process locale
// is, so the rounding is the library's and the separator is ours.
locale_t cLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

}  // namespace

long double TextToFloatDef(const char *text, long double defaultValue)
{
    const char *p = text;
    skipSpaces(p);

    std::string number;
    if (*p == '+' || *p == '-')
        number += *p++;

    const std::string whole = takeDigits(p);
    const bool separator = *p == ',';
    std::string fraction;
    if (separator) {
        ++p;
        fraction = takeDigits(p);
    }
    if (whole.empty() && !separator)
        return defaultValue;
    number += (whole.empty() ? "0" : whole) + "." + (fraction.empty() ? "0" : fraction);

    if (*p == 'E' || *p == 'e') {
        ++p;
        std::string exponent = "e";
        if (*p == '+' || *p == '-')
            exponent += *p++;
        const std::string digits = takeExponentDigits(p);
        if (!digits.empty())
            number += exponent + digits;
    }

    skipSpaces(p);
    if (*p != '\0')
        return defaultValue;

    errno = 0;
    char *end = nullptr;
    const long double value = strtold_l(number.c_str(), &end, cLocale());
    if (*end != '\0' || (errno == ERANGE && std::isinf(value)))
        return defaultValue;
    return value;
}

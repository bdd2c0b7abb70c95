#include "tools/psu-sim/supply.h"

#include <cstdio>

namespace {

// printf into a string of whatever length the number needs: a set point of 1e300 V prints
// as 303 characters and still ends in its unit and carriage return.
std::string printed(const char *format, double value)
{
    const int length = std::snprintf(nullptr, 0, format, value);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, value);
    text.pop_back();
    return text;
}

}  // namespace

Supply::Supply(double setPoint, double load, std::uint32_t seed)
    : setPoint_(setPoint), load_(load), generator_(seed)
{
}

// Built from the generator's raw output rather than a standard distribution, whose results
// differ between library versions: a seed gives the same answers everywhere.
double Supply::noise(double amplitude)
{
    double unit = static_cast<double>(generator_()) / 4294967296.0;
    return (unit * 2.0 - 1.0) * amplitude;
}

double Supply::noisyVoltage()
{
    return setPoint_ + noise(0.02);
}

std::string Supply::voltageAnswer()
{
    return printed("U%.2f_V\r", noisyVoltage());
}

std::string Supply::currentAnswer()
{
    return printed("I%.3f_A\r", noisyVoltage() / load_ + noise(0.001));
}

std::uint32_t Supply::randomByte()
{
    return generator_() >> 24;
}

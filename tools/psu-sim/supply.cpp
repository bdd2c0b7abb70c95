#include "supply.h"

#include <cstdio>

Supply::Supply(double setPoint, double load, std::uint32_t seed)
    : setPoint_(setPoint), load_(load), generator_(seed)
{
}

// Built from the generator's raw output rather than a standard distribution, whose results
// differ between library versions: a seed gives the same answers everywhere.
double Supply::Noise(double amplitude)
{
    double unit = static_cast<double>(generator_()) / 4294967296.0;
    return (unit * 2.0 - 1.0) * amplitude;
}

double Supply::Voltage()
{
    return setPoint_ + Noise(0.02);
}

std::string Supply::VoltageAnswer()
{
    char text[64];
    std::snprintf(text, sizeof text, "U%.2f_V\r", Voltage());
    return text;
}

std::string Supply::CurrentAnswer()
{
    char text[64];
    std::snprintf(text, sizeof text, "I%.3f_A\r", Voltage() / load_ + Noise(0.001));
    return text;
}

std::uint32_t Supply::RandomByte()
{
    return generator_() >> 24;
}

#pragma once

#include <cstdint>

// The program's colours, in one place: the poll cycle gives each point its line's colour and
// the chart draws each line in it. Kept in the window toolkit's 0x00BBGGRR form, without Qt,
// so that the poll cycle can take them too; the chart converts them (display/colour.h).
using TColor = std::uint32_t;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clRed = 0x0000FF;

inline constexpr TColor kVoltageColour = clGreen;
inline constexpr TColor kCurrentColour = clRed;

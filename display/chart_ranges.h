#pragma once

// The chart's fixed scales; zooming and panning show other ranges only until undone.
namespace chart_ranges {
inline constexpr double kSampleMin = 0, kSampleMax = 100;
inline constexpr double kVoltageMin = 0, kVoltageMax = 32;
inline constexpr double kCurrentMin = 0, kCurrentMax = 1;
}  // namespace chart_ranges

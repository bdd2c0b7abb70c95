#include "tools/meltrion-log/stamped_series.h"

#include "tools/meltrion-log/utc_time.h"

void StampedSeries::AddY(double value, const std::string &, TColor)
{
    // The poll cycle widened a float reading; narrowing it again is exact.
    sink_(Reading{utcTimeNow(), name_, count_, static_cast<float>(value)});
    ++count_;
}

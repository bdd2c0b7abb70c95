/*
 * Returns the current gap plus jitter and doubles the stored one up to kLongest: 500 gives 500 to
 * 625 ms.
 */
#include "tools/meltrion-log/mqtt_retry_schedule.h"

#include <algorithm>

RetrySchedule::Duration RetrySchedule::next()
{
    const Duration base = gap_;
    gap_ = std::min(gap_ * 2, kLongest);
    return base + jitter(base);
}

RetrySchedule::Duration RetrySchedule::jitter(Duration gap)
{
    std::uniform_int_distribution<Duration::rep> spread(0, gap.count() / kJitterDivisor);
    return Duration(spread(random_));
}

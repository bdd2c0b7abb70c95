#include "tools/meltrion-log/mqtt_retry_schedule.h"

#include <algorithm>

RetrySchedule::Duration RetrySchedule::next()
{
    const Duration base = gap_;
    gap_ = std::min(gap_ * 2, kLongest);
    std::uniform_int_distribution<Duration::rep> jitter(0, base.count() / kJitterDivisor);
    return base + Duration(jitter(random_));
}

#include "tools/meltrion-log/mqtt_pacer.h"

#include <algorithm>

namespace {

// Messages that may go at once after a quiet spell: a tick's two readings and its error.
constexpr int kBurst = 3;

}  // namespace

Pacer::Pacer(int rate) : gap_(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / rate) {}

std::size_t Pacer::allowance(Clock::time_point now)
{
    next_ = std::max(next_, now - gap_ * (kBurst - 1));
    return now < next_ ? 0 : static_cast<std::size_t>((now - next_) / gap_) + 1;
}

void Pacer::spend(std::size_t messages)
{
    next_ += gap_ * static_cast<long>(messages);
}

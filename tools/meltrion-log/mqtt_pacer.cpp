#include "tools/meltrion-log/mqtt_pacer.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

// Messages that may go at once after a quiet spell: a tick's two readings and its error.
constexpr int kBurst = 3;

// The gap between two messages. Below 1 a second it would be a division by zero or a negative
// wait: the command line refuses such rates, and so does the pacer for any other caller.
Pacer::Clock::duration gapAt(int rate)
{
    if (rate < 1)
        throw std::invalid_argument("MQTT rate " + std::to_string(rate) + ": not a number of messages a second above 0");
    return std::chrono::duration_cast<Pacer::Clock::duration>(std::chrono::seconds(1)) / rate;
}

}  // namespace

Pacer::Pacer(int rate) : gap_(gapAt(rate)) {}

std::size_t Pacer::allowance(Clock::time_point now)
{
    next_ = std::max(next_, now - gap_ * (kBurst - 1));
    return now < next_ ? 0 : static_cast<std::size_t>((now - next_) / gap_) + 1;
}

void Pacer::spend(std::size_t messages)
{
    next_ += gap_ * static_cast<long>(messages);
}

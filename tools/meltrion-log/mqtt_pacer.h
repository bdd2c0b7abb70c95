#pragma once

#include <chrono>
#include <cstddef>

// Spaces the messages `rate` a second apart, allowing a small burst after a quiet spell.
class Pacer {
public:
    using Clock = std::chrono::steady_clock;

    // Raises std::invalid_argument for a rate below 1.
    explicit Pacer(int rate);

    // How many messages may go at `now`.
    std::size_t allowance(Clock::time_point now);
    void spend(std::size_t messages);
    // When the next message may go.
    Clock::time_point next() const { return next_; }

private:
    const Clock::duration gap_;
    Clock::time_point next_;
};

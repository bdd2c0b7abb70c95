#include "serial/held_lines.h"

#include <atomic>

#include "serial/line_settings.h"

namespace {

// A slot's line is published only once its settings are written; kClaimed keeps the slot
// while they are, so that a handler never reads settings half written.
enum SlotState : int { kFree, kClaimed, kHeld };

struct HeldLine {
    std::atomic<int> state{kFree};
    NativeLine line = kNoLine;
    LineSettings before{};
};

HeldLine heldLines[kHeldLineSlots];

static_assert(std::atomic<int>::is_always_lock_free, "the slots are read in signal handlers");

} // namespace

void holdLine(NativeLine line, const LineSettings &before) noexcept
{
    for (HeldLine &held : heldLines) {
        int expected = kFree;
        if (held.state.compare_exchange_strong(expected, kClaimed, std::memory_order_acquire)) {
            held.line = line;
            held.before = before;
            held.state.store(kHeld, std::memory_order_release);
            return;
        }
    }
}

void letGoOfLine(NativeLine line) noexcept
{
    for (HeldLine &held : heldLines) {
        if (held.state.load(std::memory_order_acquire) != kHeld || held.line != line)
            continue;
        int expected = kHeld;
        if (held.state.compare_exchange_strong(expected, kFree, std::memory_order_release))
            return;
    }
}

void restoreHeldLines() noexcept
{
    for (HeldLine &held : heldLines) {
        if (held.state.load(std::memory_order_acquire) == kHeld)
            restoreLineSettings(held.line, held.before);
    }
}

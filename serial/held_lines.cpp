#include "serial/held_lines.h"

#include <atomic>

namespace {

// A slot's descriptor is published only once its settings are written; kClaimed keeps the
// slot while they are, so that a handler never reads settings half written.
constexpr int kFree = -1;
constexpr int kClaimed = -2;

struct HeldLine {
    std::atomic<int> fd{kFree};
    termios before{};
};

HeldLine heldLines[kHeldLineSlots];

static_assert(std::atomic<int>::is_always_lock_free, "the slots are read in signal handlers");

} // namespace

void holdLine(int fd, const termios &before) noexcept
{
    for (HeldLine &line : heldLines) {
        int expected = kFree;
        if (line.fd.compare_exchange_strong(expected, kClaimed, std::memory_order_acquire)) {
            line.before = before;
            line.fd.store(fd, std::memory_order_release);
            return;
        }
    }
}

void letGoOfLine(int fd) noexcept
{
    for (HeldLine &line : heldLines) {
        int expected = fd;
        if (line.fd.compare_exchange_strong(expected, kFree, std::memory_order_release))
            return;
    }
}

void restoreHeldLines() noexcept
{
    for (HeldLine &line : heldLines) {
        const int fd = line.fd.load(std::memory_order_acquire);
        if (fd >= 0)
            tcsetattr(fd, TCSANOW, &line.before);
    }
}

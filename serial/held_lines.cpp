#include "serial/held_lines.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <type_traits>

#include "serial/line_settings.h"

namespace {

// Each slot is a sequence lock that never makes a reader wait. A writer (holdLine, letGoOfLine)
// claims the slot by making its count odd, writes, and makes the count even again; a reader
// keeps its copy only when the count was even and the same before and after it. The reader may
// be a signal handler that interrupted the writer on its own thread, so it never waits for the
// writer: it tries a bounded number of times and then leaves that slot out. Everything a reader
// reads is an atomic, so that a copy racing a write is a stale copy, never undefined behaviour.

using Word = std::uint32_t;
constexpr std::size_t kWords = (sizeof(HeldLine) + sizeof(Word) - 1) / sizeof(Word);
// Far more than a writer on another thread needs to finish, a few milliseconds at most.
constexpr int kReadTries = 1 << 16;

struct Slot {
    std::atomic<Word> sequence{0};
    std::atomic<bool> held{false};
    std::atomic<Word> words[kWords] = {};
};

Slot slots[kHeldLineSlots];

static_assert(std::atomic<Word>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the slots are read in signal handlers");
static_assert(std::is_trivially_copyable_v<HeldLine>);

// False while another writer has the slot. `count` is the odd count to publish from.
bool claim(Slot &slot, Word &count)
{
    count = slot.sequence.load(std::memory_order_relaxed);
    if (count % 2 != 0 || !slot.sequence.compare_exchange_strong(count, count + 1, std::memory_order_acquire))
        return false;
    ++count;
    // A reader that sees any word written from here on also sees the odd count.
    std::atomic_thread_fence(std::memory_order_release);
    return true;
}

void publish(Slot &slot, Word count)
{
    slot.sequence.store(count + 1, std::memory_order_release);
}

void write(Slot &slot, const HeldLine &line)
{
    Word words[kWords] = {};
    std::memcpy(words, &line, sizeof line);
    for (std::size_t i = 0; i < kWords; ++i)
        slot.words[i].store(words[i], std::memory_order_relaxed);
}

HeldLine read(const Word (&words)[kWords])
{
    HeldLine line;
    std::memcpy(&line, words, sizeof line);
    return line;
}

// The slot as one writer left it; false when it holds no line, or when a writer keeps it for
// longer than the tries last.
bool copySlot(const Slot &slot, HeldLine &into) noexcept
{
    for (int tries = 0; tries < kReadTries; ++tries) {
        const Word count = slot.sequence.load(std::memory_order_acquire);
        if (count % 2 != 0)
            continue;
        const bool held = slot.held.load(std::memory_order_relaxed);
        Word words[kWords];
        for (std::size_t i = 0; i < kWords; ++i)
            words[i] = slot.words[i].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (slot.sequence.load(std::memory_order_relaxed) != count)
            continue;
        if (held)
            into = read(words);
        return held;
    }
    return false;
}

// The words of a slot this thread has claimed.
HeldLine claimedLine(const Slot &slot)
{
    Word words[kWords];
    for (std::size_t i = 0; i < kWords; ++i)
        words[i] = slot.words[i].load(std::memory_order_relaxed);
    return read(words);
}

} // namespace

void holdLine(NativeLine line, const LineSettings &before) noexcept
{
    for (Slot &slot : slots) {
        Word count = 0;
        if (slot.held.load(std::memory_order_relaxed) || !claim(slot, count))
            continue;
        const bool free = !slot.held.load(std::memory_order_relaxed);
        if (free) {
            write(slot, {line, before});
            slot.held.store(true, std::memory_order_relaxed);
        }
        publish(slot, count);
        if (free)
            return;
    }
}

void letGoOfLine(NativeLine line) noexcept
{
    for (Slot &slot : slots) {
        if (!slot.held.load(std::memory_order_relaxed))
            continue;
        // Only the program's own threads write, never a signal handler: waiting for another
        // writer to finish cannot stall it.
        Word count = 0;
        while (!claim(slot, count))
            std::this_thread::yield();
        const bool ours = slot.held.load(std::memory_order_relaxed) && claimedLine(slot).line == line;
        if (ours)
            slot.held.store(false, std::memory_order_relaxed);
        publish(slot, count);
        if (ours)
            return;
    }
}

int copyHeldLines(HeldLine (&lines)[kHeldLineSlots]) noexcept
{
    int count = 0;
    for (const Slot &slot : slots) {
        if (copySlot(slot, lines[count]))
            ++count;
    }
    return count;
}

void restoreHeldLines() noexcept
{
    HeldLine lines[kHeldLineSlots];
    const int count = copyHeldLines(lines);
    for (int i = 0; i < count; ++i)
        restoreLineSettings(lines[i].line, lines[i].before);
}

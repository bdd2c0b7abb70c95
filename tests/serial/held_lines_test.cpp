// The registry of held lines read by another thread while the program holds and lets go of a
// line: a crash lands on any thread, and the toolkit reports a lost Wayland connection from its
// own, while the window's thread may be opening the same descriptor number again.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "serial/held_lines.h"

namespace {

// Two settings unlike in every byte, so that a copy taken while one replaces the other shows.
LineSettings Filled(unsigned char byte)
{
    LineSettings settings;
    std::memset(&settings, byte, sizeof settings);
    return settings;
}

bool Same(const LineSettings &a, const LineSettings &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

// Each hold of the line saves one of the two in turn; every copy the other thread takes must
// be one of them whole.
TEST(HeldLines, CopyOnAnotherThreadGivesOneWholeHold)
{
    const NativeLine line = NativeLine();
    const LineSettings first = Filled(0x00), second = Filled(0xff);
    constexpr int kHeldFor = 256;
    std::atomic<bool> started{false}, done{false};
    std::thread opener([&] {
        for (unsigned n = 0; !done.load(std::memory_order_relaxed); ++n) {
            holdLine(line, n % 2 ? second : first);
            started.store(true, std::memory_order_relaxed);
            // A while held, as a port is between its open and its close, for copies to be had.
            for (int held = 0; held < kHeldFor; ++held)
                done.load(std::memory_order_relaxed);
            letGoOfLine(line);
        }
    });
    while (!started.load(std::memory_order_relaxed)) {
    }
    // Counted in copies and in turns between the two, not in time: a slow machine takes
    // longer, not fewer, and the two threads have surely run side by side.
    constexpr int kCopies = 100'000, kTurns = 1'000;
    int mixed = 0, copied = 0, turns = 0;
    bool lastFirst = true;
    while (copied < kCopies || turns < kTurns) {
        HeldLine lines[kHeldLineSlots];
        const int count = copyHeldLines(lines);
        for (int j = 0; j < count; ++j) {
            ++copied;
            const bool isFirst = Same(lines[j].before, first);
            if (lines[j].line != line || (!isFirst && !Same(lines[j].before, second)))
                ++mixed;
            else if (isFirst != lastFirst)
                ++turns;
            lastFirst = isFirst;
        }
    }
    done = true;
    opener.join();
    EXPECT_EQ(mixed, 0) << "copies that mixed two holds, of " << copied;
}

#pragma once

#include "serial/native_line.h"

// The lines the program holds in the supply's settings, each with the settings it had before,
// kept where an exit handler, a signal handler or a crash handler can give them back: a process
// may end without its ports' owners running again (exit(3) or _exit(2) from the toolkit,
// abort(3), a crash, the end of a Windows session). The ports register and unregister
// themselves; at most kHeldLineSlots lines at a time are kept, which is more than any program
// here opens.

inline constexpr int kHeldLineSlots = 16;

void holdLine(NativeLine line, const LineSettings &before) noexcept;
void letGoOfLine(NativeLine line) noexcept;

struct HeldLine {
    NativeLine line;
    LineSettings before;
};

// Copies the lines held at this moment, each with its settings, into `lines`; returns how many.
// Each copy is one hold's whole, also while another thread holds or lets go of a line in the
// same slot. Async-signal-safe on POSIX (lock-free slots, nothing allocated, no waiting), and
// safe from any thread; a slot that the interrupted thread itself was writing is left out.
int copyHeldLines(HeldLine (&lines)[kHeldLineSlots]) noexcept;

// Gives every held line its settings back (restoreLineSettings). Async-signal-safe on POSIX
// (tcsetattr(3) on the lines copyHeldLines gives), and safe from any thread; the lines stay
// open and held.
void restoreHeldLines() noexcept;

#pragma once

#include <termios.h>

// The lines the program holds in the supply's settings, each with the settings it had before,
// kept where an exit handler or a signal handler can give them back: a process may end without
// its ports' owners running again (exit(3) or _exit(2) from the toolkit, abort(3), a crash).
// The ports register and unregister themselves; at most kHeldLineSlots lines at a time are
// kept, which is more than any program here opens.

inline constexpr int kHeldLineSlots = 16;

void holdLine(int fd, const termios &before) noexcept;
void letGoOfLine(int fd) noexcept;

// Gives every held line its settings back. Async-signal-safe (tcsetattr(3) on lock-free
// slots, nothing allocated), and safe from any thread; the lines stay open and held.
void restoreHeldLines() noexcept;

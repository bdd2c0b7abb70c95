#pragma once

#include <termios.h>

// Puts the line into the supply's fixed settings: 2400 baud, 8N1, raw and binary, no flow
// control of any kind, modem control ignored (CLOCAL), every byte passed through as
// received, and then DTR and RTS off. The kernel's copy is read back, and a device that
// silently keeps other settings counts as a failure. Returns the settings the line had
// before, for restoreLineSettings. Raises EComPort (com_error_text::kLineSettings) with errno,
// having given the line its old settings back.
termios applyLineSettings(int fd);

// Gives the line back the settings it had before applyLineSettings, so that the next program
// (or a console on the same tty) finds it as it was. DTR and RTS are not raised again: the
// state they had before the open cannot be known (the open itself raises them), and raising
// them would power whatever hangs on them; with HUPCL the last close drops them anyway.
// Best effort: a line that refuses is still released by the caller.
void restoreLineSettings(int fd, const termios &before) noexcept;

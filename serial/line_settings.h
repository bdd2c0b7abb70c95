#pragma once

#include "serial/native_line.h"

// Puts the line into the supply's fixed settings: 2400 baud, 8N1, raw and binary, no flow
// control of any kind, every byte passed through as received, DTR and RTS off. Returns the
// settings the line had before, for restoreLineSettings. Raises EComPort with the system's
// code, having given the line what it had changed back.
// POSIX: modem control ignored (CLOCAL), DTR and RTS dropped after the termios settings; the
// kernel's copy is read back, and a device that silently keeps other settings counts as a
// failure (com_error_text::kLineSettings).
// Windows: the queue sizes (kQueues), the device control block (kLineSettings), then the
// timeouts (kTimeouts), in that order; a driver refuses what it cannot do.
LineSettings applyLineSettings(NativeLine line);

// Gives the line back the settings it had before applyLineSettings, so that the next program
// (or a console on the same tty) finds it as it was. Best effort: a line that refuses is still
// released by the caller.
// POSIX: DTR and RTS are not raised again: the state they had before the open cannot be known
// (the open itself raises them), and raising them would power whatever hangs on them; with
// HUPCL the last close drops them anyway.
// Windows: the whole control block, the DTR and RTS control included: the driver keeps it for
// the next program to open the port, which would otherwise inherit the supply's lines off.
void restoreLineSettings(NativeLine line, const LineSettings &before) noexcept;

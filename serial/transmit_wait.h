#pragma once

#include <chrono>

// Waits until the bytes handed to the driver have left the wire: its output queue is empty
// (TIOCOUTQ) and, on a driver with a line status register, the transmitter too
// (TIOCSERGETLSR reports TIOCSER_TEMT, so the UART's FIFO and shift register, or an FTDI
// chip's own buffer, are done). The kernel's own drain (tcdrain) has no time limit, so the
// driver is asked again every millisecond, well under a byte's time at 2400 baud, until the
// deadline. A pseudo-terminal has no queue of its own: it is done at the first ask.
// Returns 0, ETIMEDOUT when the deadline passed first, or errno of a failed request.
int WaitUntilSent(int fd, std::chrono::steady_clock::time_point deadline);

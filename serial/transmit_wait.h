#pragma once

#include <chrono>

// Waits until the bytes handed to the driver have left the wire: first its output queue
// empties (TIOCOUTQ, asked every millisecond, well under a byte's time at 2400 baud, until the
// deadline: a line held back keeps its bytes there), then the device's own transmitter, which
// only the driver knows how to ask (tcdrain: the 8250 reads the UART's line status within
// twice its FIFO's time, ftdi_sio asks the chip over USB). A pseudo-terminal has no queue of
// its own: it is done at the first ask.
// Returns 0, ETIMEDOUT when the deadline passed first, or errno of a failed request.
int waitUntilSent(int fd, std::chrono::steady_clock::time_point deadline);

#pragma once

#include <string>
#include <termios.h>
#include <vector>

// A serial driver's modem lines (DTR and RTS), played for one pseudo-terminal, whose own driver
// has none and answers ENOTTY: no real part on a test machine shows a driver with lines, let
// alone one that refuses to drop them. This file defines ioctl(2) for the whole test program;
// the modem-line requests on that device reach the played driver, each recorded with the speed
// the real pseudo-terminal held when it was asked, and every other call goes on to the kernel.

struct ModemRequest {
    unsigned long request;  // TIOCMBIC, TIOCMBIS, TIOCMSET or TIOCMGET
    speed_t speed;          // the device's output speed at that moment
};

struct PlayedDriver {
    int clearError = 0;       // errno that TIOCMBIC fails with; 0: it works
    bool keepsDtrOn = false;  // TIOCMBIC succeeds but leaves DTR raised
};

// Both lines start raised, as Linux leaves them after an open.
void PlayModemLines(const std::string &devicePath, PlayedDriver driver);
void StopPlayingModemLines();
std::vector<ModemRequest> ModemRequests();
int PlayedLines();  // TIOCM_DTR | TIOCM_RTS bits as they stand

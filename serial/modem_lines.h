#pragma once

// Pseudo-terminals and other virtual ttys (socat, USB gadgets, Bluetooth bridges) have no
// modem lines and answer ENOTTY or EINVAL to the modem-line requests; for them the lines read
// as off and there is nothing to clear.

// Drops DTR and RTS, which the kernel raises on every open. Returns 0, or errno of a real
// failure.
int ClearDtrRts(int fd);

// Reads the modem input lines (CTS, DSR, RLSD) once, as the open of a port ends; raises
// "GetCommModemStatus function failed" with errno on a real failure, including a port that
// was closed again meanwhile (EBADF).
void ReadModemStatus(int fd);

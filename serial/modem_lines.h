#pragma once

// Modem lines on drivers that have them; on a line without them (see driverLacksRequest) the
// lines read as off and there is nothing to clear.

// Drops DTR and RTS and reads them back. Linux raises both when a port opens and again on a
// change of speed away from B0, so this comes after the line settings. Returns 0, EINVAL
// when the driver keeps either line on, or errno of a real failure.
int holdDtrRtsOff(int fd);

// Reads the modem input lines (CTS, DSR, RLSD) once, as the open of a port ends. Returns 0,
// or errno of a real failure, including a port that was closed again meanwhile (EBADF).
int readModemStatus(int fd);

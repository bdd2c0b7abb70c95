#pragma once

// DTR and RTS on drivers that have them; on a line without them (see driverLacksRequest)
// there is nothing to clear.

// Drops DTR and RTS and reads them back. Linux raises both when a port opens and again on a
// change of speed away from B0, so this comes after the line settings. Returns 0, EINVAL
// when the driver keeps either line on, or errno of a real failure.
int holdDtrRtsOff(int fd);

#pragma once

// Puts the line into the supply's fixed settings: DTR and RTS off, 2400 baud, 8N1, raw and
// binary, no flow control of any kind, modem control ignored (CLOCAL), every byte passed
// through as received. The kernel's copy is read back, and a device that silently keeps
// other settings counts as a failure. Raises "SetCommState function failed" with errno.
void ApplyLineSettings(int fd);

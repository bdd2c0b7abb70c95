#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "serial/com_port_error.h"

// The serial line to the supply, on POSIX termios or on Win32 (the system's part is in the
// _posix and _win files beside this one). The line settings are fixed (2400 baud, 8N1, raw, no
// flow control, DTR and RTS off); only the port name changes. The settings the device had
// before Open are given back when the port lets go of it. Every failure raises EComPort with
// the system's code; nothing is swallowed.
//
// A device that goes away while open (an adapter pulled, the far end of a pseudo-terminal
// closed: see deviceGone in line_io.h) loses the line: the port lets go of the device at once,
// so that a replugged adapter gets its old name back, but stays the program's (Connected) until
// it is closed. Until then every operation on the line raises its error with the loss's code.
class TComPort {
public:
    TComPort();
    ~TComPort();
    TComPort(const TComPort &) = delete;
    TComPort &operator=(const TComPort &) = delete;

    // "ttyS0" (POSIX) or "COM1" (Windows) at first; see devicePath in exclusive_open.h.
    const std::string &Port() const noexcept;
    // While open, closes the port and opens it again on the new name (no greeting);
    // a failed reopen raises like Open and leaves the port closed.
    void setPort(const std::string &name);

    void Open();   // no effect when open, lost line included
    void Close();  // no effect when closed; abandons transfers in progress; quiet on a lost line
    bool Connected() const noexcept;
    bool isLineLost() const noexcept;  // connected, but the device has gone

    // All bytes, returning once they have left the wire, within the write timeout
    // (100 ms per byte + 1000 ms; ETIMEDOUT or ERROR_TIMEOUT after that), or raises.
    void WriteStr(const std::string &text);
    int InputCount();                            // bytes waiting in the input queue
    int ReadStr(std::string &text, int count);   // up to count bytes; text = exactly the bytes read

    // Called with true when the line comes up (the port opens) and with false when it goes
    // down (the port closes, or its device goes away), whoever caused it.
    void addConnectionListener(std::function<void(bool connected)> listener);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

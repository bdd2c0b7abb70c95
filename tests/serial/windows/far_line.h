#pragma once

#include <chrono>
#include <string>

// The far end of the port's line under Wine: a pseudo-terminal kept by far_end.py on the
// Linux side, mapped as the COM port that MELTRION_TEST_PORT names, and driven over the
// loopback port that MELTRION_FAR_END_PORT names. Each FarLine starts on a fresh
// pseudo-terminal. A failed command raises std::runtime_error.
class FarLine {
public:
    FarLine();
    ~FarLine();
    FarLine(const FarLine &) = delete;
    FarLine &operator=(const FarLine &) = delete;

    static std::string PortName();  // "COM5"

    // A fresh pseudo-terminal behind the port's name, as a device plugged in again; the one
    // before is hung up.
    void Renew();

    void Send(const std::string &bytes);
    std::string Receive(std::size_t expected, std::chrono::milliseconds limit = std::chrono::milliseconds(2000));
    void HangUp();  // the cable pulled: the master closed
    // Fills the line's output through another opener, with nobody reading: nothing more the
    // port writes can be handed over.
    void FillOutput();

    // The line's termios as the next program would find it, as far_end.py's settings gives
    // them (line_facts.h reads them).
    std::string Settings();
    // Leaves a console's settings (9600, two stop bits, XON/XOFF, cooked); returns them as
    // Settings() does.
    std::string LeaveConsoleSettings();

private:
    std::string ask(const std::string &command);
    unsigned long long socket_;
};

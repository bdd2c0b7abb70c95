#pragma once

#include <string>

// The supply's end of a pseudo-terminal. It keeps a descriptor of the serial end open as
// well, so that a client closing the port does not make the master read as closed (EIO):
// the client can come and go while the simulator keeps serving.
class PseudoTerminal {
public:
    PseudoTerminal();  // raises std::runtime_error when no pseudo-terminal can be had
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    int master() const { return master_; }
    const std::string &serialEnd() const { return serialEnd_; }

    // What a pulled cable looks like to the client: the serial end is hung up.
    void hangUp();

private:
    int master_ = -1;
    int heldSerialEnd_ = -1;
    std::string serialEnd_;
};

#include "tools/psu-sim/pseudo_terminal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

PseudoTerminal::PseudoTerminal()
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw std::runtime_error(std::string("no pseudo-terminal: ") + std::strerror(errno));
    serialEnd_ = ptsname(master_);
    heldSerialEnd_ = open(serialEnd_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (heldSerialEnd_ < 0)
        throw std::runtime_error(serialEnd_ + ": " + std::strerror(errno));
    // Raw from the start, like a wire: without this the tty would echo the supply's answers
    // back to it and mangle carriage returns until a client sets its own line settings.
    termios t{};
    tcgetattr(heldSerialEnd_, &t);
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL;
    tcsetattr(heldSerialEnd_, TCSANOW, &t);
}

PseudoTerminal::~PseudoTerminal()
{
    hangUp();
}

void PseudoTerminal::hangUp()
{
    if (master_ >= 0)
        close(master_);
    if (heldSerialEnd_ >= 0)
        close(heldSerialEnd_);
    master_ = heldSerialEnd_ = -1;
}

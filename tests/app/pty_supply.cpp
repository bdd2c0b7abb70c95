#include "pty_supply.h"

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace {

std::string AnswerTo(const std::string &query)
{
    if (query == "u?\r")
        return "U12.34_V\r";
    if (query == "i?\r")
        return "I0.52_A\r";
    return {};
}

} // namespace

PtySupply::PtySupply()
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw std::runtime_error("no pseudo-terminal");
    slavePath_ = ptsname(master_);
    slave_ = open(slavePath_.c_str(), O_RDWR | O_NOCTTY);
    if (slave_ < 0)
        throw std::runtime_error("cannot open " + slavePath_);
    termios raw{};
    tcgetattr(slave_, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
    thread_ = std::thread([this] { Serve(); });
}

PtySupply::~PtySupply()
{
    HangUp();
    close(slave_);
}

std::string PtySupply::Received() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

void PtySupply::HangUp()
{
    if (stop_.exchange(true))
        return;
    thread_.join();
    close(master_);
}

void PtySupply::Serve()
{
    std::string line;
    while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN))
            continue;
        char buffer[256];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0)
            continue;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            received_.append(buffer, static_cast<std::size_t>(n));
        }
        for (ssize_t i = 0; i < n; ++i) {
            line += buffer[i];
            if (buffer[i] != '\r')
                continue;
            // The greeting has no terminator and arrives in front of the first query.
            const std::string query = line.size() >= 3 ? line.substr(line.size() - 3) : line;
            const std::string answer = AnswerTo(query);
            if (!answer.empty() && write(master_, answer.data(), answer.size()) < 0)
                return;
            line.clear();
        }
    }
}

/*
 * Plays the supply's end of a pseudo-terminal: a background thread reads the master side, logs the
 * bytes and answers a query once its carriage return arrives. One mutex guards the log and the
 * replies, which callers may use while that thread runs. Hanging up joins the thread before
 * closing the line.
 */
#include "pty_supply.h"

#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <utility>
#include <unistd.h>

PtySupply::PtySupply()
{
    slave_ = open(pty_.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0)
        throw std::runtime_error("cannot open " + pty_.SlavePath());
    termios raw{};
    tcgetattr(slave_, &raw);
    // Without raw mode the line would echo answers back to the master and could turn their "\r"
    // into "\n".
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
    thread_ = std::thread([this] { Serve(); });
}

PtySupply::~PtySupply()
{
    HangUp();
    close(slave_);
}

void PtySupply::SetReplies(Replies replies)
{
    std::lock_guard<std::mutex> lock(mutex_);
    replies_ = std::move(replies);
}

std::string PtySupply::Received() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

void PtySupply::HangUp()
{
    // Only the first call joins; the destructor calls again after an explicit hang-up.
    if (stop_.exchange(true))
        return;
    thread_.join();
    pty_.HangUp();
}

void PtySupply::Serve()
{
    std::string line;
    while (!stop_) {
        pollfd p{pty_.Master(), POLLIN, 0};
        // The 10 ms timeout bounds how long HangUp() waits for the loop to notice stop_.
        if (poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN))
            continue;
        char buffer[256];
        const ssize_t n = read(pty_.Master(), buffer, sizeof buffer);
        if (n <= 0)
            continue;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            received_.append(buffer, static_cast<std::size_t>(n));
        }
        // `line` outlives one read, so a query split across reads still completes.
        for (ssize_t i = 0; i < n; ++i) {
            line += buffer[i];
            if (buffer[i] != '\r')
                continue;
            // The greeting has no terminator and arrives in front of the first query.
            const std::string query = line.size() >= 3 ? line.substr(line.size() - 3) : line;
            std::string answer;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // "Hello...u?\r" gets greeting and voltage in one write.
                if (line.find("Hello...") != std::string::npos)
                    answer = replies_.greeting;
                if (query == "u?\r")
                    answer += replies_.voltage;
                else if (query == "i?\r")
                    answer += replies_.current;
            }
            if (!answer.empty() && write(pty_.Master(), answer.data(), answer.size()) < 0)
                return;
            line.clear();
        }
    }
}

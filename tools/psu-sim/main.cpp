// psu-sim: a simulated bench power supply on a pseudo-terminal (see --help).

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <thread>
#include <unistd.h>

#include "tools/psu-sim/answer_shapes.h"
#include "tools/psu-sim/options.h"
#include "tools/psu-sim/pseudo_terminal.h"
#include "tools/psu-sim/supply.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int)
{
    stopRequested = 1;
}

void installStopHandlers()
{
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a signal has to wake the poll that waits for the next query.
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// A file that takes whole writes at its end, even when several runs share it; none for an
// option not given. One that cannot be opened ends the simulator before it serves anyone.
class AppendedFile {
public:
    AppendedFile(const char *option, const std::string &path)
    {
        if (path.empty())
            return;
        fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd_ < 0)
            throw std::runtime_error(std::string(option) + " " + path + ": " + std::strerror(errno));
    }
    ~AppendedFile()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    AppendedFile(const AppendedFile &) = delete;
    AppendedFile &operator=(const AppendedFile &) = delete;

    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

void writeAll(int fd, const std::string &bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

// Replaces the link in one step, so a client never finds the name missing or half made.
bool makeLink(const std::string &link, const std::string &target)
{
    std::string temporary = link + ".new" + std::to_string(getpid());
    unlink(temporary.c_str());
    if (symlink(target.c_str(), temporary.c_str()) != 0 || rename(temporary.c_str(), link.c_str()) != 0) {
        std::fprintf(stderr, "psu-sim: --link %s: %s\n", link.c_str(), std::strerror(errno));
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Only our own link goes: a newer simulator may already have taken the name over.
void removeLink(const std::string &link, const std::string &target)
{
    std::error_code error;
    if (!link.empty() && std::filesystem::read_symlink(link, error) == target)
        unlink(link.c_str());
}

// The query that the bytes before a carriage return end with: 'u', 'i', or 0 for none.
char queryOf(const std::string &line)
{
    if (line.size() >= 2 && line[line.size() - 1] == '?' && (line[line.size() - 2] == 'u' || line[line.size() - 2] == 'i'))
        return line[line.size() - 2];
    return 0;
}

bool pauseUnlessStopped(std::chrono::milliseconds pause)
{
    auto until = std::chrono::steady_clock::now() + pause;
    while (!stopRequested && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_until(std::min(until, std::chrono::steady_clock::now() + std::chrono::milliseconds(10)));
    return !stopRequested;
}

class Simulator {
public:
    // `log` and `answers`: descriptors of the files, -1 for none.
    Simulator(const Options &options, PseudoTerminal &line, int log, int answers)
        : options_(options), line_(line),
          supply_(options.voltage, options.load, options.seed ? *options.seed : std::random_device{}()),
          log_(log), answers_(answers)
    {
    }

    // Serves queries until asked to stop or until it hangs up.
    void run()
    {
        while (!stopRequested) {
            pollfd p{line_.master(), POLLIN, 0};
            if (poll(&p, 1, -1) <= 0)
                continue;
            char bytes[512];
            ssize_t n = read(line_.master(), bytes, sizeof bytes);
            if (n <= 0) {
                if (n == 0 || (errno != EINTR && errno != EAGAIN))
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            std::string received(bytes, static_cast<std::size_t>(n));
            if (log_ >= 0)
                writeAll(log_, received);
            if (!answerQueries(received))
                return;
        }
    }

private:
    // False once the line has been hung up.
    bool answerQueries(const std::string &received)
    {
        pending_ += received;
        std::size_t end;
        while (!stopRequested && (end = pending_.find('\r')) != std::string::npos) {
            char query = queryOf(pending_.substr(0, end));
            pending_.erase(0, end + 1);
            if (!query)
                continue;
            if (options_.hangupAfter && served_ == *options_.hangupAfter) {
                line_.hangUp();
                return false;
            }
            ++served_;
            sendAnswer(query == 'u' ? supply_.voltageAnswer() : supply_.currentAnswer());
        }
        // Text that never ends in a carriage return is not a query; keep only what could
        // still become the start of one.
        if (pending_.size() > 4096)
            pending_.erase(0, pending_.size() - 2);
        return true;
    }

    void sendAnswer(const std::string &answer)
    {
        std::string sent;
        for (const Piece &piece : shapeAnswer(answer, options_.mode, options_.length, supply_)) {
            if (!pauseUnlessStopped(piece.pause))
                return;
            writeAll(line_.master(), piece.bytes);
            sent += piece.bytes;
        }
        if (answers_ >= 0 && !sent.empty())
            writeAll(answers_, escapeAnswer(sent) + "\n");
    }

    const Options &options_;
    PseudoTerminal &line_;
    Supply supply_;
    int log_;
    int answers_;
    std::string pending_;
    unsigned served_ = 0;
};

} // namespace

int main(int argc, char **argv)
{
    const Parsed parsed = parseOptions(argc, argv);
    switch (parsed.outcome) {
    case Parsed::Done:
        return 0;
    case Parsed::OutputLost:
        return 1;
    case Parsed::UsageError:
        return 2;
    case Parsed::Run:
        break;
    }
    const Options &options = parsed.options;
    installStopHandlers();

    try {
        const AppendedFile log("--log", options.log);
        const AppendedFile answers("--answers", options.answers);
        PseudoTerminal line;
        if (!options.link.empty() && !makeLink(options.link, line.serialEnd()))
            return 1;
        std::printf("%s\n", line.serialEnd().c_str());
        std::fflush(stdout);
        Simulator(options, line, log.fd(), answers.fd()).run();
        removeLink(options.link, line.serialEnd());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "psu-sim: %s\n", error.what());
        return 1;
    }
    return 0;
}

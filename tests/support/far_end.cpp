/*
 * Plays the supply at the master end of a pseudo-terminal, on one thread that the constructor
 * starts and HangUp joins. Input passes on that thread from Serve through TakeInput, which cuts it
 * into queries, to Answer and Send; meanwhile the test's threads may swap the answers, copy the
 * records or read the CPU time, each under its own mutex. No mutex is held while an answer runs or
 * bytes are written. The functions at the end build ready-made answers.
 */
#include "tests/support/far_end.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <pthread.h>
#include <stdexcept>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How soon the thread sees a stop or a hang-up asked for.
constexpr milliseconds kWakeUp{10};

// Room for what a test's run receives, taken up front: the far end shares the heap with the
// port under test, and the flood tests watch that heap stay flat.
constexpr std::size_t kQueriesKept = 1024;
constexpr std::size_t kBytesKept = 16 * 1024;

double Seconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

FarEnd::FarEnd(Answers answers, Options options)
    : options_(std::move(options)), answers_(std::make_shared<const Answers>(std::move(answers)))
{
    queries_.reserve(kQueriesKept);
    received_.reserve(kBytesKept);
    if (options_.holdLineOpen) {
        slave_ = open(pty_.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0)
            throw std::runtime_error("cannot open " + pty_.SlavePath());
        // Left cooked, the line would echo the replies back to the master, where they would be
        // read as queries.
        termios raw{};
        tcgetattr(slave_, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave_, TCSANOW, &raw);
    }
    // Started only once the buffers and the slave are ready. The thread never reads clock_, so
    // that can be filled in afterwards.
    thread_ = std::thread([this] { Serve(); });
    pthread_getcpuclockid(thread_.native_handle(), &clock_);
}

FarEnd::~FarEnd()
{
    HangUp();
    if (slave_ >= 0)
        close(slave_);
}

void FarEnd::SetAnswers(Answers answers)
{
    auto next = std::make_shared<const Answers>(std::move(answers));
    std::lock_guard<std::mutex> lock(answersMutex_);
    answers_ = std::move(next);
}

void FarEnd::HangUp()
{
    // The thread must be joined before the master is closed, as it polls, reads and writes that
    // descriptor. A second call, as from the destructor, finds nothing to join or close.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    pty_.HangUp();
}

std::vector<FarEnd::Query> FarEnd::Queries() const
{
    std::lock_guard<std::mutex> lock(recordMutex_);
    return queries_;
}

std::string FarEnd::Received() const
{
    std::lock_guard<std::mutex> lock(recordMutex_);
    return received_;
}

double FarEnd::CpuSeconds() const
{
    std::lock_guard<std::mutex> lock(cpuMutex_);
    return cpuAtEnd_ ? *cpuAtEnd_ : Seconds(clock_);
}

void FarEnd::Serve()
{
    std::string pending;
    auto nextChunk = Clock::now();
    while (!stop_ && !pty_.HungUp()) {
        // With a stream, the poll lasts until the next chunk is due, within 0 to 10 ms: due in 4
        // ms waits 4, in 25 ms waits 10, 3 ms overdue waits 0.
        auto wait = kWakeUp;
        if (options_.stream)
            wait = std::clamp(std::chrono::duration_cast<milliseconds>(nextChunk - Clock::now()), milliseconds(0), kWakeUp);
        pollfd p{pty_.Master(), POLLIN, 0};
        poll(&p, 1, static_cast<int>(wait.count()));
        // POLLHUP without input: no port has the line open just now.
        if ((p.revents & (POLLIN | POLLHUP)) && !TakeInput(pending))
            std::this_thread::sleep_for(wait);
        // The line is looked at again because an answer in TakeInput may have closed it. Stepping
        // nextChunk by the period, not from the present time, lets late chunks catch up on the
        // following rounds.
        if (options_.stream && !pty_.HungUp() && Clock::now() >= nextChunk) {
            Send(options_.stream(), milliseconds(0));
            nextChunk += options_.streamPeriod;
        }
    }
    std::lock_guard<std::mutex> lock(cpuMutex_);
    cpuAtEnd_ = Seconds(CLOCK_THREAD_CPUTIME_ID);
}

bool FarEnd::TakeInput(std::string &pending)
{
    char buffer[256];
    const ssize_t n = read(pty_.Master(), buffer, sizeof buffer);
    if (n <= 0)
        return false;
    const auto at = Clock::now();
    pending.append(buffer, static_cast<std::size_t>(n));
    // Queries recorded so far: after two, a read of "u?\ri?\ru" gives numbers 3 and 4 and leaves
    // "u" in pending for the next read.
    std::size_t number;
    {
        std::lock_guard<std::mutex> lock(recordMutex_);
        received_.append(buffer, static_cast<std::size_t>(n));
        number = queries_.size();
    }
    for (std::size_t end; (end = pending.find('\r')) != std::string::npos;) {
        const std::string query = pending.substr(0, end + 1);
        pending.erase(0, end + 1);
        {
            // Recorded before it is answered, so a test that holds the reply also finds its query
            // in Queries().
            std::lock_guard<std::mutex> lock(recordMutex_);
            queries_.push_back({query, at});
        }
        if (!Answer(query, ++number))
            break;
    }
    return true;
}

bool FarEnd::Answer(const std::string &query, std::size_t number)
{
    std::shared_ptr<const Answers> answers;
    {
        std::lock_guard<std::mutex> lock(answersMutex_);
        answers = answers_;
    }
    // Empty answers give an empty reply: the query is recorded and nothing is sent.
    const Reply reply = *answers ? (*answers)(query, number) : Reply();
    if (reply.hangUp) {
        // Closes the pair only; FarEnd::HangUp would have this thread join itself. Serve ends on
        // seeing the line closed.
        pty_.HangUp();
        return false;
    }
    Send(reply.bytes, options_.dropAfter);
    return true;
}

void FarEnd::Send(const std::string &bytes, std::optional<milliseconds> dropAfter)
{
    // Counted whole before any write, so what is dropped shows as the difference from sent_.
    offered_ += bytes.size();
    const auto giveUp = Clock::now() + dropAfter.value_or(milliseconds(0));
    std::size_t done = 0;
    while (done < bytes.size() && !stop_) {
        const ssize_t n = write(pty_.Master(), bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            sent_ += static_cast<std::uint64_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return;
        // A limit of zero gives up at the first refused write; with no limit only stop_ or a write
        // error ends the wait.
        if (dropAfter && Clock::now() >= giveUp)
            return;
        // The line is full: a moment for the port to read.
        pollfd p{pty_.Master(), POLLOUT, 0};
        poll(&p, 1, 1);
    }
}

// The number counts from the far end's first query, not from when these answers were set: set
// after three queries, they begin with the fourth reply.
FarEnd::Answers InTurn(std::vector<FarEnd::Reply> replies)
{
    auto script = std::make_shared<const std::vector<FarEnd::Reply>>(std::move(replies));
    return [script](const std::string &, std::size_t number) {
        return number <= script->size() ? (*script)[number - 1] : FarEnd::Reply();
    };
}

FarEnd::Answers ByQuery(SupplyReplies replies)
{
    // "Hello...u?\r" gets the greeting and the voltage in one reply; a query that matches nothing
    // gets an empty one.
    return [replies = std::move(replies)](const std::string &query, std::size_t) {
        std::string answer;
        if (query.find("Hello...") != std::string::npos)
            answer = replies.greeting;
        if (query.size() >= 3 && query.compare(query.size() - 3, 3, "u?\r") == 0)
            answer += replies.voltage;
        else if (query.size() >= 3 && query.compare(query.size() - 3, 3, "i?\r") == 0)
            answer += replies.current;
        return FarEnd::Reply(answer);
    };
}

FarEnd::Answers HangUpInTheAnswerWait()
{
    return [](const std::string &, std::size_t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return FarEnd::Reply("", true);
    };
}

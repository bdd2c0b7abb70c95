// The far end itself, where the tests and benches that stand on it would go wrong with it:
// answers that change the answers, and its CPU time once it has hung up.

#include "tests/support/far_end.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// The port's side of the line, raw, as the serial layer opens it.
class PortSide {
public:
    explicit PortSide(const std::string &path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        termios raw{};
        tcgetattr(fd_, &raw);
        cfmakeraw(&raw);
        tcsetattr(fd_, TCSANOW, &raw);
    }
    ~PortSide() { close(fd_); }
    PortSide(const PortSide &) = delete;
    PortSide &operator=(const PortSide &) = delete;

    bool IsOpen() const { return fd_ >= 0; }

    // The answer to `query` up to its '\r', or nothing when none came within the limit.
    std::optional<std::string> Ask(const std::string &query, std::chrono::milliseconds limit = 5000ms) const
    {
        if (write(fd_, query.data(), query.size()) != static_cast<ssize_t>(query.size()))
            return std::nullopt;
        const auto until = std::chrono::steady_clock::now() + limit;
        std::string answer;
        while (answer.empty() || answer.back() != '\r') {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left <= 0ms || poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            char c;
            if (read(fd_, &c, 1) != 1)
                return std::nullopt;
            answer += c;
        }
        return answer;
    }

private:
    int fd_;
};

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

// A supply that changes its answers from inside one (as a test's "from the next query on"
// does from the reply that sets it up) answers this query and the next by the new ones.
TEST(FarEnd, AnswersMayChangeTheAnswers)
{
    auto supply = std::make_unique<FarEnd>(FarEnd::Answers());
    supply->SetAnswers([&supply = *supply](const std::string &, std::size_t) {
        supply.SetAnswers(ByQuery());
        return FarEnd::Reply("first\r");
    });
    PortSide port(supply->SlavePath());
    ASSERT_TRUE(port.IsOpen());
    const auto first = port.Ask("u?\r");
    if (!first) {
        // The far end's thread is stuck in its answer: leave it, or the test would hang in its
        // join instead of failing.
        supply.release();
        FAIL() << "no answer within 5 s: the far end is stuck in the answer that changed its answers";
    }
    EXPECT_EQ(*first, "first\r");
    EXPECT_EQ(port.Ask("u?\r"), "U12.34_V\r");
}

// A bench reads the far end's CPU time after it has hung up, to leave it out of its own.
TEST(FarEnd, KeepsItsCpuTimeOnceHungUp)
{
    constexpr double kBusy = 0.05;
    FarEnd supply([](const std::string &, std::size_t) {
        for (const double start = ThreadCpuSeconds(); ThreadCpuSeconds() - start < kBusy;) {
        }
        return FarEnd::Reply("done\r");
    });
    {
        PortSide port(supply.SlavePath());
        ASSERT_TRUE(port.IsOpen());
        ASSERT_EQ(port.Ask("u?\r"), "done\r");
    }
    const double before = supply.CpuSeconds();
    EXPECT_GE(before, kBusy);
    supply.HangUp();
    const double after = supply.CpuSeconds();
    EXPECT_GE(after, before);
    EXPECT_EQ(supply.CpuSeconds(), after) << "still counting once hung up";
}

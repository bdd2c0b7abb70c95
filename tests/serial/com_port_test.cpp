#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "serial/com_port.h"
#include "tests/serial/line_cases.h"
#include "tests/support/far_end.h"
#include "tests/support/open_descriptors.h"
#include "tests/support/pty_pair.h"
#include "tests/support/serial_error_text.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

class OpenPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        port.setPort(pty.SlavePath());
        port.Open();
    }
    PtyPair pty;
    TComPort port;
};

} // namespace

TEST(ComPortName, StartsAsTheFirstSerialPortAndIsNotOpen)
{
    TComPort port;
    EXPECT_EQ(port.Port(), "ttyS0");
    EXPECT_FALSE(port.Connected());
}

TEST_F(OpenPort, LineReadsBackAsTheSupplySettingsFromTheFarSide)
{
    termios t{};
    ASSERT_EQ(tcgetattr(pty.Master(), &t), 0);
    EXPECT_EQ(cfgetispeed(&t), B2400);
    EXPECT_EQ(cfgetospeed(&t), B2400);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | PARMRK), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
}

TEST_F(OpenPort, GreetingAndQueriesArriveAsTheExactBytes)
{
    ExpectGreetingAndQueriesAsTheExactBytes(port, pty);
}

// A pseudo-terminal has no transmitter to wait for: a write is sent once the far end's queue
// holds it, read or not. Waiting for a reader would end in the write timeout (1000 ms + 100 ms
// per byte).
TEST_F(OpenPort, WriteDoesNotWaitForTheFarEndToRead)
{
    auto start = Clock::now();
    port.WriteStr("Hello...");
    EXPECT_LT(Clock::now() - start, 1000ms);
    EXPECT_EQ(pty.Receive(8), "Hello...");
}

TEST_F(OpenPort, EveryByteValuePassesUnchangedBothWays)
{
    ExpectEveryByteValueUnchangedBothWays(port, pty);
}

TEST_F(OpenPort, InputCountAndReadStrTakeWhatIsWaiting)
{
    ExpectInputCountAndReadStrTakeWhatIsWaiting(port, pty);
}

TEST_F(OpenPort, ReadStrWaitsNoLongerThanItsTotalTimeout)
{
    struct Case {
        std::string waiting;
        int requested;
    };
    // total timeout = 10 ms per requested byte + 10 ms
    for (const Case &c : std::vector<Case>{{"", 1}, {"", 20}, {"ab", 30}}) {
        SCOPED_TRACE(c.requested);
        if (!c.waiting.empty()) {
            pty.Send(c.waiting);
            ASSERT_EQ(WaitForInput(port, static_cast<int>(c.waiting.size())), static_cast<int>(c.waiting.size()));
        }
        auto total = 10ms * c.requested + 10ms;
        std::string text;
        auto start = Clock::now();
        EXPECT_EQ(port.ReadStr(text, c.requested), static_cast<int>(c.waiting.size()));
        auto took = Clock::now() - start;
        EXPECT_EQ(text, c.waiting);
        EXPECT_GE(took, total - 1ms);
        EXPECT_LT(took, total + 500ms);
    }
}

TEST(ComPortRead, ReadStrTakesBytesThatArriveWhileItWaits)
{
    // 9 bytes allow 100 ms; the answer arrives 20 ms after the query, and the read ends with
    // the last of it.
    FarEnd supply([](const std::string &, std::size_t) {
        std::this_thread::sleep_for(20ms);
        return FarEnd::Reply("U12.03_V\r");
    });
    TComPort port;
    port.setPort(supply.SlavePath());
    port.Open();
    port.WriteStr("u?\r");
    std::string text;
    int got = port.ReadStr(text, 9);
    EXPECT_EQ(got, 9);
    EXPECT_EQ(text, "U12.03_V\r");
}

TEST_F(OpenPort, CloseAbandonsWhatIsQueued)
{
    // A second holder of the slave sees the same queue after the port has let go of it.
    int observer = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(observer, 0);
    pty.Send("stale answer");
    ASSERT_EQ(WaitForInput(port, 12), 12);

    port.Close();
    int waiting = -1;
    ASSERT_EQ(ioctl(observer, FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 0);

    // and the tty is not left exclusive for the next opener
    port.Open();
    EXPECT_TRUE(port.Connected());
    close(observer);
}

TEST(ComPortClosed, EveryOperationNeedingTheLineFails)
{
    TComPort port;
    std::string text;
    EXPECT_EQ(MessageOf([&] { port.WriteStr("u?\r"); }), "WriteFile function failed (win error code: 9)");
    EXPECT_EQ(MessageOf([&] { port.InputCount(); }), "ClearCommError function failed (win error code: 9)");
    EXPECT_EQ(MessageOf([&] { port.ReadStr(text, 3); }), "ReadFile function failed (win error code: 9)");
    EXPECT_EQ(MessageOf([&] { port.Close(); }), "no error");
    EXPECT_FALSE(port.Connected());
}

TEST(ComPortOpen, MissingPortFailsWithTheSystemCode)
{
    for (const std::string name : {"/dev/meltrion-no-such-port", "ttyMeltrionNoSuchPort"}) {
        SCOPED_TRACE(name);
        TComPort port;
        port.setPort(name);
        int before = OpenDescriptorCount();
        EXPECT_EQ(MessageOf([&] { port.Open(); }), "Unable to open com port (win error code: 2)");
        EXPECT_FALSE(port.Connected());
        EXPECT_EQ(OpenDescriptorCount(), before);
    }
}

TEST(ComPortOpen, SomethingThatIsNotATtyIsNotTakenForAPort)
{
    TComPort port;
    port.setPort("/dev/null");
    int before = OpenDescriptorCount();
    EXPECT_EQ(MessageOf([&] { port.Open(); }), "Unable to open com port (win error code: 25)");
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST(ComPortOpen, ListenersHearEveryOpenAndClose)
{
    PtyPair pty;
    TComPort port;
    port.setPort(pty.SlavePath());
    ExpectListenersHearEveryOpenAndClose(port);
}

TEST(ComPortOpen, PortClosedByAListenerDuringOpenFailsTheModemStatusRead)
{
    PtyPair pty;
    TComPort port;
    port.setPort(pty.SlavePath());
    std::vector<bool> heard;
    port.addConnectionListener([&](bool connected) {
        heard.push_back(connected);
        if (connected)
            port.Close();
    });
    // a second listener must not be told of an open that is already undone
    port.addConnectionListener([&](bool connected) { heard.push_back(connected); });
    EXPECT_EQ(MessageOf([&] { port.Open(); }), "GetCommModemStatus function failed (win error code: 9)");
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(heard, (std::vector<bool>{true, false, false}));
}

TEST(ComPortSetPort, WhileOpenMovesToTheNewPort)
{
    PtyPair first, second;
    TComPort port;
    std::vector<bool> heard;
    port.addConnectionListener([&](bool connected) { heard.push_back(connected); });
    port.setPort(first.SlavePath());
    port.Open();

    port.setPort(second.SlavePath());
    EXPECT_TRUE(port.Connected());
    EXPECT_EQ(port.Port(), second.SlavePath());
    port.WriteStr("u?\r");
    EXPECT_EQ(second.Receive(3), "u?\r");
    EXPECT_EQ(first.Receive(1, 100ms), "");
    EXPECT_EQ(heard, (std::vector<bool>{true, false, true}));
}

TEST(ComPortSetPort, FailedReopenLeavesThePortClosed)
{
    PtyPair pty;
    TComPort port;
    port.setPort(pty.SlavePath());
    port.Open();
    int whileOpen = OpenDescriptorCount();

    EXPECT_EQ(MessageOf([&] { port.setPort("/dev/meltrion-no-such-port"); }),
              "Unable to open com port (win error code: 2)");
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(port.Port(), "/dev/meltrion-no-such-port");
    EXPECT_EQ(OpenDescriptorCount(), whileOpen - 1);
}

TEST(ComPortSetPort, WhileClosedOnlyRenames)
{
    PtyPair pty;
    TComPort port;
    port.setPort(pty.SlavePath());
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(port.Port(), pty.SlavePath());
}

TEST_F(OpenPort, WriteThatCannotBeHandedOverInTimeFails)
{
    // Nobody reads the far end: once the tty's buffer is full, nothing more can go out.
    int filler = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(filler, 0);
    // The tty moves bytes on towards the far end a little later, freeing room again, so the
    // buffer counts as full only once a whole round of filling finds no room at all.
    std::string block(4096, 'x');
    for (bool wrote = true; wrote;) {
        wrote = false;
        while (write(filler, block.data(), block.size()) > 0)
            wrote = true;
        ASSERT_EQ(errno, EAGAIN);
        std::this_thread::sleep_for(20ms);
    }

    // 3 bytes allow 100 ms each plus 1000 ms
    auto start = Clock::now();
    EXPECT_EQ(MessageOf([&] { port.WriteStr("u?\r"); }), "WriteFile function failed (win error code: 110)");
    auto took = Clock::now() - start;
    EXPECT_GE(took, 1300ms - 1ms);
    EXPECT_LT(took, 1300ms + 1000ms);
    EXPECT_TRUE(port.Connected());
    close(filler);
}

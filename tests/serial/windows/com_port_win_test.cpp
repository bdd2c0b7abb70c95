// The port on Win32 under Wine, against a pseudo-terminal mapped as a COM port (far_line.h).
// Where Wine answers otherwise than Windows documents, the test says what Wine does.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "serial/com_port.h"
#include "tests/serial/line_cases.h"
#include "tests/serial/windows/far_line.h"
#include "tests/serial/windows/line_facts.h"
#include "tests/support/serial_error_text.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

class OpenPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        port.setPort(FarLine::PortName());
        port.Open();
    }
    FarLine farEnd;
    TComPort port;
};

} // namespace

TEST(ComPortName, StartsAsTheFirstComPortAndIsNotOpen)
{
    TComPort port;
    EXPECT_EQ(port.Port(), "COM1");
    EXPECT_FALSE(port.Connected());
}

TEST_F(OpenPort, LineReadsBackAsTheSupplySettingsFromTheFarSide)
{
    const LineFacts line = LineFactsOf(farEnd.Settings());
    EXPECT_EQ(line.at("speed"), "2400");
    EXPECT_EQ(line.at("csize"), "8");
    for (const char *off : {"parenb", "cstopb", "crtscts", "ixon", "ixoff", "icrnl", "inlcr", "igncr",
                            "istrip", "icanon", "echo", "isig", "opost"})
        EXPECT_EQ(line.at(off), "0") << off;
}

TEST_F(OpenPort, GreetingAndQueriesArriveAsTheExactBytes)
{
    ExpectGreetingAndQueriesAsTheExactBytes(port, farEnd);
}

TEST_F(OpenPort, EveryByteValuePassesUnchangedBothWays)
{
    ExpectEveryByteValueUnchangedBothWays(port, farEnd);
}

TEST_F(OpenPort, InputCountAndReadStrTakeWhatIsWaiting)
{
    ExpectInputCountAndReadStrTakeWhatIsWaiting(port, farEnd);
}

TEST_F(OpenPort, ReadStrOnAnEmptyQueueEndsWithNothing)
{
    std::string text = "left over";
    EXPECT_EQ(port.ReadStr(text, 5), 0);
    EXPECT_EQ(text, "");
}

// 3 bytes allow 100 ms each plus 1000 ms; a write that times out hands over fewer bytes and
// still succeeds, which the port reports as the system's timeout code (1460).
TEST_F(OpenPort, WriteThatCannotBeHandedOverInTimeFails)
{
    farEnd.FillOutput();
    auto start = Clock::now();
    EXPECT_EQ(MessageOf([&] { port.WriteStr("u?\r"); }), "WriteFile function failed (win error code: 1460)");
    EXPECT_GE(Clock::now() - start, 1300ms - 20ms);
    EXPECT_TRUE(port.Connected());
}

TEST(ComPortClosed, EveryOperationNeedingTheLineFailsAsOnAHandleThatIsNotOpen)
{
    TComPort port;
    std::string text;
    EXPECT_EQ(MessageOf([&] { port.WriteStr("u?\r"); }), "WriteFile function failed (win error code: 6)");
    EXPECT_EQ(MessageOf([&] { port.InputCount(); }), "ClearCommError function failed (win error code: 6)");
    EXPECT_EQ(MessageOf([&] { port.ReadStr(text, 3); }), "ReadFile function failed (win error code: 6)");
    EXPECT_EQ(MessageOf([&] { port.Close(); }), "no error");
}

TEST(ComPortOpen, MissingPortFailsWithTheSystemCode)
{
    for (const std::string name : {"COM77", "\\\\.\\MeltrionNoSuchPort"}) {
        SCOPED_TRACE(name);
        TComPort port;
        port.setPort(name);
        EXPECT_EQ(MessageOf([&] { port.Open(); }), "Unable to open com port (win error code: 2)");
        EXPECT_FALSE(port.Connected());
    }
}

TEST(ComPortOpen, ListenersHearEveryOpenAndClose)
{
    FarLine farEnd;
    TComPort port;
    port.setPort(FarLine::PortName());
    ExpectListenersHearEveryOpenAndClose(port);
}

TEST(ComPortOpen, PortClosedByAListenerDuringOpenFailsTheModemStatusRead)
{
    FarLine farEnd;
    TComPort port;
    port.setPort(FarLine::PortName());
    port.addConnectionListener([&](bool connected) {
        if (connected)
            port.Close();
    });
    EXPECT_EQ(MessageOf([&] { port.Open(); }), "GetCommModemStatus function failed (win error code: 6)");
    EXPECT_FALSE(port.Connected());
}

// A COM port opens for one handle at a time by nature: Windows refuses a second open of the
// device with access denied (5), whatever the share mode asked. Wine checks share modes on
// files only, so under Wine the second handle opens too and both share the pseudo-terminal;
// the holder goes on undisturbed.
TEST(ComPortExclusive, UnderWineASecondHandleOpensWhereWindowsRefusesIt)
{
    FarLine farEnd;
    TComPort holder;
    holder.setPort(FarLine::PortName());
    holder.Open();

    TComPort second;
    second.setPort(FarLine::PortName());
    EXPECT_EQ(MessageOf([&] { second.Open(); }), "no error");

    holder.WriteStr("u?\r");
    EXPECT_EQ(farEnd.Receive(3), "u?\r");
}

namespace {

struct Operation {
    const char *name;
    std::function<void(TComPort &)> run;
    const char *message;
};

// What Wine answers on a pseudo-terminal whose far end has closed: the write and the count fail
// with not ready (21).
std::vector<Operation> FailingOnALostLine()
{
    return {
        {"write", [](TComPort &p) { p.WriteStr("u?\r"); }, "WriteFile function failed (win error code: 21)"},
        {"count", [](TComPort &p) { p.InputCount(); }, "ClearCommError function failed (win error code: 21)"},
    };
}

} // namespace

// An open port whose far end has just hung up.
class ComPortHangUp : public OpenPort {
protected:
    void SetUp() override
    {
        OpenPort::SetUp();
        port.addConnectionListener([this](bool connected) { heard.push_back(connected); });
        farEnd.HangUp();
    }
    std::vector<bool> heard;
};

TEST_F(ComPortHangUp, GoneDeviceIsLetGoAtOnceWhileThePortStaysTheProgramsUntilClosed)
{
    for (const Operation &op : FailingOnALostLine()) {
        SCOPED_TRACE(op.name);
        EXPECT_EQ(MessageOf([&] { op.run(port); }), op.message);
        EXPECT_TRUE(port.Connected());
        EXPECT_TRUE(port.isLineLost());
        EXPECT_EQ(heard, (std::vector<bool>{false}));
        for (const Operation &later : FailingOnALostLine())
            EXPECT_EQ(MessageOf([&] { later.run(port); }), later.message) << later.name;
        std::string text;
        EXPECT_EQ(MessageOf([&] { port.ReadStr(text, 3); }), "ReadFile function failed (win error code: 21)");

        EXPECT_NO_THROW(port.Close());
        EXPECT_FALSE(port.Connected());
        EXPECT_EQ(heard, (std::vector<bool>{false}));

        // the port's name is free again for the device when it comes back
        farEnd.Renew();
        port.Open();
        port.WriteStr("u?\r");
        EXPECT_EQ(farEnd.Receive(3), "u?\r");
        // and it is lost again for the next operation
        farEnd.HangUp();
        heard.clear();
    }
}

// A read that times out succeeds with the bytes that came, none included, as Windows documents
// for the communications timeouts: it is not a loss. Wine's ReadFile on a line whose far end
// has closed does the same, so the loss shows at the next count.
TEST_F(ComPortHangUp, ReadOnALostLineEndsEmptyAndTheNextCountTellsTheLoss)
{
    std::string text = "left over";
    EXPECT_EQ(port.ReadStr(text, 3), 0);
    EXPECT_EQ(text, "");
    EXPECT_FALSE(port.isLineLost());
    EXPECT_EQ(MessageOf([&] { port.InputCount(); }), "ClearCommError function failed (win error code: 21)");
    EXPECT_TRUE(port.isLineLost());
}

TEST_F(ComPortHangUp, CloseAfterTheFarEndVanishedSucceeds)
{
    EXPECT_NO_THROW(port.Close());
    EXPECT_FALSE(port.Connected());
}

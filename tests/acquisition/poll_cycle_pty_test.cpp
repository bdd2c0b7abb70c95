// The poll cycle over the real serial layer, with a pseudo-terminal as the line.

#include "acquisition/poll_cycle.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recording_series.h"
#include "serial/com_port.h"
#include "tests/support/far_end.h"
#include "tests/support/serial_error_text.h"

namespace {

using std::chrono::milliseconds;

class OverPty : public testing::Test {
protected:
    void Connect(std::vector<FarEnd::Reply> script)
    {
        supply_ = std::make_unique<FarEnd>(InTurn(std::move(script)));
        port_.setPort(supply_->SlavePath());
        port_.Open();
    }
    void Tick() { pollTick(line_, voltage_, current_); }

    std::unique_ptr<FarEnd> supply_;
    TComPort port_;
    PortLine<TComPort> line_{port_};
    RecordingSeries voltage_, current_;
};

TEST_F(OverPty, QueriesGoOutSpacedByTheWaitAndAnswersBecomePoints)
{
    Connect({{"U12.34_V\r"}, {"I0.52_A\r"}, {"U12.5_V\r"}, {"I0.5_A\r"}});
    Tick();
    Tick();

    const auto queries = supply_->Queries();
    ASSERT_EQ(queries.size(), 4u);
    for (std::size_t i = 0; i < queries.size(); ++i) {
        EXPECT_EQ(queries[i].text, i % 2 == 0 ? "u?\r" : "i?\r");
        // The wait itself is checked exactly without a line; here the far end's own wake-ups
        // add jitter.
        if (i > 0) {
            EXPECT_GE(queries[i].at - queries[i - 1].at, milliseconds(90));
        }
    }
    EXPECT_EQ(voltage_.Ys(), (std::vector<float>{12.34f, 12.5f}));
    EXPECT_EQ(current_.Ys(), (std::vector<float>{0.52f, 0.5f}));
    EXPECT_EQ(voltage_.points[1].x, 1);
    EXPECT_EQ(current_.points[1].x, 1);
}

// The voltage answer comes only after its exchange has given up: it waits in the port and
// opens what the current exchange reads.
TEST_F(OverPty, LateBytesAreReadByTheNextExchange)
{
    Connect({{""}, {"U9.5\rI0.25\r"}});
    Tick();
    EXPECT_EQ(voltage_.points.size(), 0u);
    EXPECT_EQ(current_.Ys(), std::vector<float>{0.25f});
    EXPECT_EQ(ReplyText, "U9.5\rI0.25\r");
}

TEST_F(OverPty, BytesBehindANulAreNotSeen)
{
    Connect({{std::string("U1\0002_V\r", 8)}, {std::string("\0I5\r", 4)}});
    Tick();
    EXPECT_EQ(ReplyText, std::string("\0I5\r", 4));
    EXPECT_EQ(voltage_.Ys(), std::vector<float>{1.0f});
    EXPECT_EQ(current_.points.size(), 0u);
}

TEST_F(OverPty, NoAnswerAddsNoPoint)
{
    Connect({{""}, {""}});
    Tick();
    EXPECT_EQ(supply_->Queries().size(), 2u);
    EXPECT_EQ(voltage_.points.size(), 0u);
    EXPECT_EQ(current_.points.size(), 0u);
}

struct HangUpCase {
    const char *name;
    bool duringTheTick;
    const char *error;
};

class HangUp : public OverPty, public testing::WithParamInterface<HangUpCase> {};

// The tick fails with the error of the step that met the closed line, and the port lets go of
// the dead descriptor: its line is lost.
TEST_P(HangUp, EndsTheTickWithTheSerialError)
{
    const HangUpCase &c = GetParam();
    Connect({{"U1\r"}, {"I0.1\r"}});
    Tick();
    if (c.duringTheTick)
        supply_->SetAnswers(HangUpInTheAnswerWait());
    else
        supply_->HangUp();

    EXPECT_EQ(MessageOf([&] { Tick(); }), c.error);
    EXPECT_TRUE(port_.isLineLost());
    EXPECT_EQ(voltage_.points.size(), 1u);
    EXPECT_EQ(current_.points.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(FarEnd, HangUp, testing::Values(
    HangUpCase{"BetweenTicks", false, "WriteFile function failed (win error code: 5)"},
    HangUpCase{"AfterTheVoltageQuery", true, "ClearCommError function failed (win error code: 5)"}),
    [](const testing::TestParamInfo<HangUpCase> &info) { return std::string(info.param.name); });

}  // namespace

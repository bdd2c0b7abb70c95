#pragma once

// Cases of the port that hold alike on every platform, over any far end with Send(bytes) and
// Receive(count): the pseudo-terminal's master on POSIX (PtyPair), far_end.py's under Wine
// (FarLine). Each platform's tests call them on an open port.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/com_port.h"
#include "tests/support/pty_pair.h"

template <class FarEnd>
void ExpectGreetingAndQueriesAsTheExactBytes(TComPort &port, FarEnd &farEnd)
{
    port.WriteStr("Hello...");
    port.WriteStr("u?\r");
    port.WriteStr("i?\r");
    EXPECT_EQ(farEnd.Receive(14), "Hello...u?\ri?\r");
}

template <class FarEnd>
void ExpectEveryByteValueUnchangedBothWays(TComPort &port, FarEnd &farEnd)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));

    port.WriteStr(all);
    EXPECT_EQ(farEnd.Receive(all.size()), all);

    farEnd.Send(all);
    ASSERT_EQ(WaitForInput(port, 256), 256);
    std::string text;
    EXPECT_EQ(port.ReadStr(text, 256), 256);
    EXPECT_EQ(text, all);
}

template <class FarEnd>
void ExpectInputCountAndReadStrTakeWhatIsWaiting(TComPort &port, FarEnd &farEnd)
{
    farEnd.Send("U12.03_V\r");
    ASSERT_EQ(WaitForInput(port, 9), 9);

    std::string text = "left over";
    EXPECT_EQ(port.ReadStr(text, 4), 4);
    EXPECT_EQ(text, "U12.");
    EXPECT_EQ(port.InputCount(), 5);
    EXPECT_EQ(port.ReadStr(text, 5), 5);
    EXPECT_EQ(text, "03_V\r");
    EXPECT_EQ(port.InputCount(), 0);
}

// On a port that is closed and named after a line that opens.
inline void ExpectListenersHearEveryOpenAndClose(TComPort &port)
{
    std::vector<bool> heard;
    port.addConnectionListener([&](bool connected) { heard.push_back(connected); });
    port.Open();
    port.Open();
    port.Close();
    port.Close();
    port.Open();
    EXPECT_EQ(heard, (std::vector<bool>{true, false, true}));
}

// DTR and RTS on a driver that has them (played on a pseudo-terminal): Linux raises both as
// a port opens and again when its speed changes away from B0, so they are dropped only once
// the line's settings are in place, and read back.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/ioctl.h>
#include <vector>

#include "serial/com_port.h"
#include "tests/serial/played_modem_lines.h"
#include "tests/support/open_descriptors.h"
#include "tests/support/pty_pair.h"
#include "tests/support/serial_error_text.h"
#include "tests/serial/termios_probe.h"

namespace {

class DriverWithModemLines : public testing::Test {
protected:
    void TearDown() override { StopPlayingModemLines(); }

    void Found(speed_t speed)
    {
        found = LeaveConsoleLikeSettings(pty.Master(), speed);
        port.setPort(pty.SlavePath());
    }

    PtyPair pty;
    termios found{};
    TComPort port;
};

} // namespace

TEST_F(DriverWithModemLines, DroppedAfterTheLineSettingsAndReadBackOff)
{
    for (speed_t start : {B9600, B0}) {
        SCOPED_TRACE(start == B0 ? "from B0" : "from 9600");
        ASSERT_NO_FATAL_FAILURE(Found(start));
        PlayModemLines(pty.SlavePath(), {});
        port.Open();

        const std::vector<ModemRequest> asked = ModemRequests();
        ASSERT_GE(asked.size(), 2u);
        EXPECT_EQ(asked[0].request, static_cast<unsigned long>(TIOCMBIC));
        EXPECT_EQ(asked[0].speed, B2400);
        EXPECT_EQ(asked[1].request, static_cast<unsigned long>(TIOCMGET));
        for (const ModemRequest &request : asked)
            EXPECT_NE(request.request, static_cast<unsigned long>(TIOCMBIS));
        EXPECT_EQ(PlayedLines(), 0);
        port.Close();
    }
}

TEST_F(DriverWithModemLines, DriverThatKeepsThemFailsTheOpenAndGetsItsSettingsBack)
{
    struct Case {
        const char *name;
        PlayedDriver driver;
        int code;
    };
    for (const Case &c : {Case{"DTR stays on", {0, true}, EINVAL}, Case{"request refused", {EPERM, false}, EPERM}}) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Found(B9600));
        PlayModemLines(pty.SlavePath(), c.driver);
        const int before = OpenDescriptorCount();
        EXPECT_EQ(MessageOf([&] { port.Open(); }), "SetCommState function failed" + WinErrorCode(c.code));
        EXPECT_FALSE(port.Connected());
        EXPECT_EQ(OpenDescriptorCount(), before);
        ExpectSameSettings(SettingsOf(pty.Master()), found);
    }
}

// cdc_acm answers EOPNOTSUPP for a device in its quirk table that cannot set the control lines,
// and EPIPE when the device stalls the request: there are no lines to hold, and the port polls.
TEST_F(DriverWithModemLines, DriverWithoutControlLinesOpensAndGetsItsSettingsBack)
{
    for (const int code : {EOPNOTSUPP, EPIPE}) {
        SCOPED_TRACE(code == EPIPE ? "EPIPE" : "EOPNOTSUPP");
        ASSERT_NO_FATAL_FAILURE(Found(B9600));
        PlayModemLines(pty.SlavePath(), {code, false});
        port.Open();
        EXPECT_TRUE(port.Connected());
        EXPECT_EQ(SpeedOf(pty.Master()), B2400);
        port.WriteStr("u?\r");
        port.Close();
        ExpectSameSettings(SettingsOf(pty.Master()), found);
    }
}

// The port gives the device back as it found it. What the next program finds of the control
// block is read from the far side (Wine keeps it in the pseudo-terminal's termios, so only what
// a control block can say comes back; Windows keeps it in the driver); the timeouts, which Wine
// keeps with each handle, on the handle itself.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "serial/com_port.h"
#include "serial/held_lines.h"
#include "serial/line_settings.h"
#include "tests/serial/windows/far_line.h"
#include "tests/serial/windows/line_facts.h"

namespace {

// What a control block can say of a line: its speed, frame and flow control.
LineFacts ControlBlockPart(const LineFacts &line)
{
    LineFacts part;
    for (const char *name : {"speed", "csize", "parenb", "cstopb", "crtscts", "ixon", "ixoff"})
        part[name] = line.at(name);
    return part;
}

struct Release {
    const char *name;
    std::function<void(std::unique_ptr<TComPort> &port)> run;
};

} // namespace

TEST(ComPortRelease, EveryWayOfLettingGoRestoresTheSettingsFoundAtOpen)
{
    const std::vector<Release> releases = {
        {"Close", [](std::unique_ptr<TComPort> &port) { port->Close(); }},
        {"SetPort to a missing port", [](std::unique_ptr<TComPort> &port) {
             EXPECT_ANY_THROW(port->setPort("COM77"));
         }},
        {"destructor", [](std::unique_ptr<TComPort> &port) { port.reset(); }},
    };
    for (const Release &release : releases) {
        SCOPED_TRACE(release.name);
        FarLine farEnd;
        const LineFacts found = LineFactsOf(farEnd.LeaveConsoleSettings());
        ASSERT_EQ(found.at("speed"), "9600");

        auto port = std::make_unique<TComPort>();
        port->setPort(FarLine::PortName());
        port->Open();
        ASSERT_EQ(LineFactsOf(farEnd.Settings()).at("speed"), "2400");

        release.run(port);
        EXPECT_EQ(ControlBlockPart(LineFactsOf(farEnd.Settings())), ControlBlockPart(found));
    }
}

// What an exit handler calls when the port's owner never runs again.
TEST(ComPortRelease, HeldLinesGetTheirSettingsBackWhileStillOpen)
{
    FarLine farEnd;
    const LineFacts found = LineFactsOf(farEnd.LeaveConsoleSettings());
    TComPort port;
    port.setPort(FarLine::PortName());
    port.Open();
    ASSERT_EQ(LineFactsOf(farEnd.Settings()).at("speed"), "2400");

    restoreHeldLines();
    EXPECT_EQ(ControlBlockPart(LineFactsOf(farEnd.Settings())), ControlBlockPart(found));
    EXPECT_TRUE(port.Connected());
}

TEST(LineSettings, TheSupplysTimeoutsAndThoseFoundBeforeComeBackOnTheHandle)
{
    FarLine farEnd;
    const std::string path = "\\\\.\\" + FarLine::PortName();
    HANDLE line = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(line, INVALID_HANDLE_VALUE) << GetLastError();
    COMMTIMEOUTS found{5, 4, 3, 2, 1};
    ASSERT_TRUE(SetCommTimeouts(line, &found));

    const LineSettings before = applyLineSettings(line);
    COMMTIMEOUTS applied{};
    ASSERT_TRUE(GetCommTimeouts(line, &applied));
    // reads never wait between bytes, 10 ms per byte + 10 ms; writes 100 ms per byte + 1000 ms
    EXPECT_EQ(applied.ReadIntervalTimeout, MAXDWORD);
    EXPECT_EQ(applied.ReadTotalTimeoutMultiplier, 10u);
    EXPECT_EQ(applied.ReadTotalTimeoutConstant, 10u);
    EXPECT_EQ(applied.WriteTotalTimeoutMultiplier, 100u);
    EXPECT_EQ(applied.WriteTotalTimeoutConstant, 1000u);
    DCB state{};
    state.DCBlength = sizeof state;
    ASSERT_TRUE(GetCommState(line, &state));
    EXPECT_EQ(state.BaudRate, 2400u);
    EXPECT_EQ(state.ByteSize, 8);
    EXPECT_EQ(state.Parity, NOPARITY);
    EXPECT_EQ(state.StopBits, ONESTOPBIT);
    EXPECT_FALSE(state.fOutX);
    EXPECT_FALSE(state.fInX);
    EXPECT_FALSE(state.fOutxCtsFlow);

    restoreLineSettings(line, before);
    COMMTIMEOUTS back{};
    ASSERT_TRUE(GetCommTimeouts(line, &back));
    EXPECT_EQ(back.ReadIntervalTimeout, 5u);
    EXPECT_EQ(back.ReadTotalTimeoutMultiplier, 4u);
    EXPECT_EQ(back.ReadTotalTimeoutConstant, 3u);
    EXPECT_EQ(back.WriteTotalTimeoutMultiplier, 2u);
    EXPECT_EQ(back.WriteTotalTimeoutConstant, 1u);
    CloseHandle(line);
}

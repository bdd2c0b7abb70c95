// The serial layer on real kernel drivers, inside the guest: the 8250 driver's 16550A on ttyS1
// and ftdi_sio's FTDI adapter on ttyUSB0, each with psu-sim at the far end on the host, and
// cdc-acm's ttyACM0, a USB gadget of the guest's own with psu-sim behind its ttyGS0. What
// a pseudo-terminal cannot show: a baud rate, modem lines, a transmitter, a second opener
// the kernel lets in, a device that is pulled. Each check prints what it saw ("[ttyS1] ..."),
// so that a run doubles as the evidence of how each driver behaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <linux/serial.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "guest_adapter.h"
#include "serial/com_port.h"
#include "serial/port_list.h"
#include "tests/support/serial_error_text.h"

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

std::string Hex(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%#x", value);
    return text;
}

// The 8250 driver's own account of its ports' modem lines, e.g.
// "1: uart:16550A port:000002F8 irq:3 tx:0 rx:0 RTS|DTR".
std::string DriverStatusLine(const std::string &port)
{
    if (port.rfind("ttyS", 0) != 0)
        return {};
    std::ifstream status("/proc/tty/driver/serial");
    const std::string prefix = port.substr(4) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(prefix, 0) == 0)
            return line;
    return {};
}

// A descriptor of the checks' own, for setting a line up before the layer opens it and for
// reading what it left behind after it closed.
class RawLine {
public:
    explicit RawLine(const std::string &path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
    ~RawLine()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    RawLine(const RawLine &) = delete;
    RawLine &operator=(const RawLine &) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

termios SettingsOf(int fd)
{
    termios t{};
    EXPECT_EQ(tcgetattr(fd, &t), 0) << strerror(errno);
    return t;
}

bool SameSettings(const termios &a, const termios &b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag
           && cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b)
           && std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

std::string Describe(const termios &t)
{
    return "iflag " + Hex(t.c_iflag) + " oflag " + Hex(t.c_oflag) + " cflag " + Hex(t.c_cflag) + " lflag "
           + Hex(t.c_lflag) + " speed " + Hex(cfgetospeed(&t));
}

// Settings nobody would choose for the supply: 9600 7E1, cooked, echoing, XON/XOFF.
void LeaveInAnotherProgramsSettings(int fd)
{
    termios t = SettingsOf(fd);
    t.c_cflag = (t.c_cflag & ~(CSIZE | CBAUD)) | CS7 | PARENB | CREAD | HUPCL;
    t.c_iflag |= IXON | IXOFF | ICRNL;
    t.c_lflag |= ICANON | ECHO | ISIG;
    t.c_oflag |= OPOST | ONLCR;
    cfsetspeed(&t, B9600);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0) << strerror(errno);
}

class RealDriver : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        path = "/dev/" + GetParam();
        port.setPort(GetParam());
    }

    void Evidence(const std::string &text) const { std::printf("[%s] %s\n", GetParam().c_str(), text.c_str()); }

    // The layer's own descriptor on the line, once it is open.
    int LineFd() const { return DescriptorOn(path); }

    int ModemLines() const
    {
        int lines = 0;
        EXPECT_EQ(ioctl(LineFd(), TIOCMGET, &lines), 0) << strerror(errno);
        return lines;
    }

    // The far end's view: the gadget's last SET_CONTROL_LINE_STATE, on the CDC-ACM device.
    bool SeenByGadget() const { return GetParam().rfind("ttyACM", 0) == 0; }

    void ExpectDtrAndRtsOff(const std::string &when)
    {
        const int lines = ModemLines();
        const int gadget = SeenByGadget() ? LastControlLineState() : 0;
        Evidence(when + ": TIOCMGET " + Hex(lines) + (lines & TIOCM_DTR ? " DTR" : "") + (lines & TIOCM_RTS ? " RTS" : "")
                 + (DriverStatusLine(GetParam()).empty() ? "" : " | driver: " + DriverStatusLine(GetParam()))
                 + (SeenByGadget() ? " | gadget: SET_CONTROL_LINE_STATE " + Hex(unsigned(gadget)) : ""));
        EXPECT_EQ(lines & TIOCM_DTR, 0) << when;
        EXPECT_EQ(lines & TIOCM_RTS, 0) << when;
        EXPECT_EQ(gadget, 0) << when;
        EXPECT_EQ(DriverStatusLine(GetParam()).find("DTR"), std::string::npos) << when;
        EXPECT_EQ(DriverStatusLine(GetParam()).find("RTS"), std::string::npos) << when;
    }

    std::string path;
    TComPort port;
};

TEST_P(RealDriver, TheDriverHoldsTheSupplySettingsAfterOpen)
{
    port.Open();
    const termios t = SettingsOf(LineFd());
    Evidence("after Open: " + Describe(t));
    EXPECT_EQ(cfgetispeed(&t), B2400);
    EXPECT_EQ(cfgetospeed(&t), B2400);
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS | CLOCAL | CREAD), tcflag_t(CS8 | CLOCAL | CREAD));
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | PARMRK), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
}

// Linux raises DTR and RTS on every open, and again when the speed changes away from 0.
TEST_P(RealDriver, DtrAndRtsAreOffAfterOpenWhateverSpeedTheLineWasLeftAt)
{
    for (const speed_t left : {B0, B9600}) {
        {
            RawLine other(path);
            ASSERT_GE(other.fd(), 0) << strerror(errno);
            termios t = SettingsOf(other.fd());
            cfsetspeed(&t, left);
            ASSERT_EQ(tcsetattr(other.fd(), TCSANOW, &t), 0) << strerror(errno);
        }
        const std::string from = left == B0 ? "left at B0" : "left at 9600";
        port.Open();
        ExpectDtrAndRtsOff("after Open, " + from);
        port.WriteStr("u?\r");
        ExpectDtrAndRtsOff("after a query, " + from);
        port.Close();
    }
}

TEST_P(RealDriver, CloseAndDestructionGiveTheLineBackAsItWas)
{
    for (const bool destroy : {false, true}) {
        termios before{};
        {
            RawLine other(path);
            ASSERT_GE(other.fd(), 0) << strerror(errno);
            ASSERT_NO_FATAL_FAILURE(LeaveInAnotherProgramsSettings(other.fd()));
            before = SettingsOf(other.fd());
        }
        auto own = std::make_unique<TComPort>();
        own->setPort(GetParam());
        own->Open();
        if (destroy)
            own.reset();
        else
            own->Close();
        RawLine other(path);
        ASSERT_GE(other.fd(), 0) << strerror(errno);
        const termios after = SettingsOf(other.fd());
        const std::string how = destroy ? "destruction" : "Close";
        Evidence("before Open: " + Describe(before));
        Evidence("after " + how + ": " + Describe(after));
        EXPECT_TRUE(SameSettings(before, after)) << how;
    }
}

// QEMU's devices send at once, so no write takes a byte's time here; what shows the wait is
// that the driver has nothing left to send when WriteStr returns. The 16550A also reports its
// shift register empty; QEMU's FTDI leaves that bit of its status header at 0 whatever it
// does, so there only the driver's own queue counts.
TEST_P(RealDriver, WriteStrReturnsOnceTheDriverHasSentEverything)
{
    const bool uart = GetParam().rfind("ttyS", 0) == 0;
    port.Open();
    const std::string text(64, '.');
    int worst = 0;
    for (int i = 0; i < 20; ++i) {
        port.WriteStr(text);
        int queued = -1;
        ASSERT_EQ(ioctl(LineFd(), TIOCOUTQ, &queued), 0) << strerror(errno);
        unsigned lsr = 0;
        const bool hasLsr = ioctl(LineFd(), TIOCSERGETLSR, &lsr) == 0;
        if (i == 0)
            Evidence("right after WriteStr of 64 bytes: TIOCOUTQ " + std::to_string(queued) + ", TIOCSERGETLSR "
                     + (hasLsr ? (lsr & TIOCSER_TEMT ? "TEMT" : "0") : std::string("fails: ") + strerror(errno)));
        EXPECT_EQ(queued, 0) << "write " << i;
        if (uart) {
            EXPECT_TRUE(hasLsr && (lsr & TIOCSER_TEMT)) << "write " << i;
        }
        worst = std::max(worst, queued);
    }
    Evidence("20 writes: most bytes still queued after a return " + std::to_string(worst));
}

TEST_P(RealDriver, ASecondOpenerIsTurnedAwayAndTheFirstKeepsTheLine)
{
    port.Open();
    // An ordinary user's program that knows nothing of locks: the kernel turns it away before
    // the driver is asked, so the lines stay as they were.
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    const pid_t child = fork();
    if (child == 0) {
        if (setuid(65534) != 0)
            _exit(100);
        const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        _exit(fd >= 0 ? 0 : errno);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    Evidence("an unlocked open by another user: "
             + std::string(WEXITSTATUS(status) ? strerror(WEXITSTATUS(status)) : "opened"));
    EXPECT_EQ(WEXITSTATUS(status), EBUSY);
    ExpectDtrAndRtsOff("after the other user's attempt");

    // Root passes the kernel's exclusive mode; the lock still turns a second port away.
    TComPort second;
    second.setPort(GetParam());
    const std::string message = MessageOf([&] { second.Open(); });
    Evidence("second TComPort as root: \"" + message + "\"");
    EXPECT_EQ(message, "Unable to open com port (win error code: 11)");
    EXPECT_TRUE(port.Connected());
    EXPECT_EQ(MessageOf([&] { port.WriteStr("u?\r"); }), "no error");
}

INSTANTIATE_TEST_SUITE_P(Guest, RealDriver, testing::Values("ttyS1", "ttyUSB0", "ttyACM0"),
                         [](const testing::TestParamInfo<std::string> &info) { return info.param; });

// Output suspended, as by an XOFF from the far end: the 8250 driver keeps the bytes, and the
// write must give up at its limit, 100 ms per byte plus 1000 ms. (usb-serial ignores a
// suspended output and sends anyway, so the FTDI adapter cannot be held back like this.)
TEST(HeldBackUart, AWriteThatCannotLeaveEndsWithTheWriteTimeout)
{
    TComPort port;
    port.setPort("ttyS1");
    port.Open();
    const int fd = DescriptorOn("/dev/ttyS1");
    ASSERT_EQ(tcflow(fd, TCOOFF), 0) << strerror(errno);
    const auto start = Clock::now();
    const std::string message = MessageOf([&] { port.WriteStr("u?\r"); });
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    int queued = -1;
    ioctl(fd, TIOCOUTQ, &queued);
    std::printf("[ttyS1] with output suspended: \"%s\" after %lld ms, TIOCOUTQ %d\n", message.c_str(),
                static_cast<long long>(took.count()), queued);
    EXPECT_EQ(message, "WriteFile function failed (win error code: 110)");
    EXPECT_GE(took, milliseconds(1300));
    EXPECT_LT(took, milliseconds(1300 + 1500));
    EXPECT_EQ(queued, 3) << "the bytes were not held back";
    tcflow(fd, TCOON);
}

TEST(MissingDevice, OpenOfANameWithNothingBehindIt)
{
    TComPort port;
    port.setPort("ttyUSB7");
    const std::string never = MessageOf([&] { port.Open(); });
    std::printf("[ttyUSB7] Open: \"%s\"\n", never.c_str());
    EXPECT_EQ(never, "Unable to open com port (win error code: 2)");
    EXPECT_FALSE(port.Connected());
}

std::string Listed()
{
    std::string names;
    for (const std::string &name : EnumComPorts())
        names += (names.empty() ? "" : " ") + name;
    return names;
}

// QEMU's PC has UARTs at the first two of the four legacy addresses; the 8250 driver makes
// ttys for all four, and the two with no UART behind them are no ports to offer. The gadget's
// own end, ttyGS0, is no port to a supply either.
TEST(PortList, ListsTheRealUartsAndTheAdapterWhileItIsThere)
{
    const std::string present = Listed();
    std::printf("[list] with the adapter: \"%s\"\n", present.c_str());
    EXPECT_EQ(present, "ttyACM0 ttyS0 ttyS1 ttyUSB0");
    ASSERT_TRUE(PullAdapter());
    const std::string pulled = Listed();
    std::printf("[list] adapter pulled: \"%s\"\n", pulled.c_str());
    EXPECT_EQ(pulled, "ttyACM0 ttyS0 ttyS1");
    ASSERT_TRUE(PlugAdapter());
    EXPECT_EQ(Listed(), present);
}

// The FTDI adapter pulled by the host, the CDC-ACM device by unbinding its gadget.
struct DevicePull {
    const char *port;
    bool (*pull)();
    bool (*plug)();
};

class PulledDevice : public testing::TestWithParam<DevicePull> {};

TEST_P(PulledDevice, OpenWhilePulledAndAfterItIsBack)
{
    TComPort port;
    port.setPort(GetParam().port);
    ASSERT_TRUE(GetParam().pull());
    const std::string pulled = MessageOf([&] { port.Open(); });
    std::printf("[%s] Open while pulled: \"%s\"\n", GetParam().port, pulled.c_str());
    EXPECT_EQ(pulled, "Unable to open com port (win error code: 2)");
    EXPECT_FALSE(port.Connected());
    ASSERT_TRUE(GetParam().plug());
    EXPECT_EQ(MessageOf([&] { port.Open(); }), "no error");
    EXPECT_TRUE(port.Connected());
}

INSTANTIATE_TEST_SUITE_P(Guest, PulledDevice,
                         testing::Values(DevicePull{"ttyUSB0", PullAdapter, PlugAdapter},
                                         DevicePull{"ttyACM0", UnbindGadget, [] { return BindGadget(); }}),
                         [](const testing::TestParamInfo<DevicePull> &info) { return std::string(info.param.port); });

// A device in cdc_acm's quirk table for control lines it cannot set (QUIRK_CONTROL_LINE_STATE):
// the driver refuses the modem-line requests with EOPNOTSUPP, and there are no lines to hold.
TEST(DeviceWithoutControlLines, OpensPollsAndGivesTheLineBack)
{
    ASSERT_TRUE(UnbindGadget());
    ASSERT_TRUE(BindGadget(0x20df, 0x0001));
    termios before{};
    {
        RawLine other(kAcmPath);
        ASSERT_GE(other.fd(), 0) << strerror(errno);
        int lines = TIOCM_DTR | TIOCM_RTS;
        const int cleared = ioctl(other.fd(), TIOCMBIC, &lines);
        std::printf("[ttyACM0 as 20df:0001] TIOCMBIC: %s\n", cleared == 0 ? "done" : strerror(errno));
        EXPECT_EQ(cleared, -1);
        EXPECT_EQ(errno, EOPNOTSUPP);
        ASSERT_NO_FATAL_FAILURE(LeaveInAnotherProgramsSettings(other.fd()));
        before = SettingsOf(other.fd());
    }
    TComPort port;
    port.setPort("ttyACM0");
    const std::string opened = MessageOf([&] { port.Open(); });
    std::printf("[ttyACM0 as 20df:0001] Open: \"%s\"\n", opened.c_str());
    EXPECT_EQ(opened, "no error");
    if (port.Connected()) {
        port.WriteStr("u?\r");
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        std::string answer;
        while (answer.find('\r') == std::string::npos && Clock::now() < deadline) {
            std::this_thread::sleep_for(milliseconds(20));
            std::string chunk;
            if (port.InputCount() > 0)
                port.ReadStr(chunk, port.InputCount());
            answer += chunk;
        }
        std::printf("[ttyACM0 as 20df:0001] answer to u?: \"%s\"\n", answer.substr(0, answer.find('\r')).c_str());
        EXPECT_EQ(answer.substr(0, 1), "U");
        port.Close();
        RawLine other(kAcmPath);
        ASSERT_GE(other.fd(), 0) << strerror(errno);
        EXPECT_TRUE(SameSettings(before, SettingsOf(other.fd())));
    }
    ASSERT_TRUE(UnbindGadget());
    ASSERT_TRUE(BindGadget());
}

}  // namespace

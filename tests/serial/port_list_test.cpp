/*
 * Checks EnumComPorts against a small directory tree that each test builds on disk. Tty adds an
 * entry, with or without a driver link and a type file, and List scans the tree with an optional
 * colon-separated list of further paths. The tree must be filled before List is called, and it is
 * deleted after each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "serial/port_scan.h"

namespace fs = std::filesystem;
using Ports = std::vector<std::string>;

namespace {

// A directory laid out like /sys/class/tty.
class TtyClassDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep runs at the same time out of each other's
        // directory.
        root = fs::temp_directory_path() / ("meltrion-sysfs-" + std::to_string(getpid()) + "-"
                                            + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(root / "class" / "tty");
    }
    void TearDown() override { fs::remove_all(root); }

    // uartType, when given, is what the serial core writes into the entry's "type".
    void Tty(const std::string &name, const std::string &driverLink = "", const char *uartType = nullptr)
    {
        fs::path entry = root / "class" / "tty" / name;
        fs::create_directories(entry);
        if (uartType)
            std::ofstream(entry / "type") << uartType << "\n";
        if (driverLink.empty())
            return;
        fs::create_directories(entry / "device");
        // The target is never created, so the link dangles: a scan that insisted on an existing
        // driver directory would miss these ports.
        fs::create_symlink(driverLink, entry / "device" / "driver");
    }

    Ports List(const char *extra = nullptr) { return EnumComPorts(root / "class" / "tty", extra); }

    fs::path root;
};

} // namespace

TEST_F(TtyClassDir, PortsWithADriverSortedWithoutRegardToCase)
{
    Tty("ttyUSB0", "../../../../bus/usb-serial/drivers/pl2303");
    Tty("ttyacm2", "../../../../bus/usb/drivers/cdc_acm");
    Tty("ttyACM1", "../../../../bus/usb/drivers/cdc_acm");
    Tty("ttyAMA0", "../../../../bus/amba/drivers/uart-pl011");
    Tty("rfcomm0", "../../../../bus/bluetooth/drivers/rfcomm");
    Tty("console");
    Tty("tty7");
    Tty("ptmx");
    // With case ignored, ttyacm2 falls between ttyACM1 and ttyAMA0; plain byte order would put it
    // last, after ttyUSB0.
    EXPECT_EQ(List(), (Ports{"rfcomm0", "ttyACM1", "ttyacm2", "ttyAMA0", "ttyUSB0"}));
}

TEST_F(TtyClassDir, SerialCorePortsAreListedOnlyWithADetectedUart)
{
    // Bound the old way and the new way; type 4 is a 16550A, 0 a placeholder with no UART.
    Tty("ttyS0", "../../../../bus/platform/drivers/serial8250", "4");
    Tty("ttyS1", "../../../../../bus/serial-base/drivers/port", "4");
    Tty("ttyS3", "../../../../bus/platform/drivers/serial8250", "0");
    Tty("ttyS7", "../../../../../bus/serial-base/drivers/port", "0");
    // A serial-core entry with no type file is left out just as type 0 is, while ttyUSB0 below
    // needs no type at all.
    Tty("ttyS9", "../../../../../bus/serial-base/drivers/port");
    Tty("ttyUSB0", "../../../../bus/usb-serial/drivers/ftdi_sio");
    EXPECT_EQ(List(), (Ports{"ttyS0", "ttyS1", "ttyUSB0"}));
}

TEST_F(TtyClassDir, EnvironmentPathsFollowInTheirOrderWithoutDuplicates)
{
    Tty("ttyUSB0", "../../../../bus/usb-serial/drivers/pl2303");
    struct Case {
        const char *extra;
        Ports expected;
    };
    // The fourth text splits into empty pieces, /tmp/supply, /dev/pts/3 and /tmp/supply again: the
    // empty ones and the repeat drop out, and the first appearance fixes the place. The fifth
    // shows that a name the scan has found is not added again.
    for (const Case &c : std::vector<Case>{
             {nullptr, {"ttyUSB0"}},
             {"", {"ttyUSB0"}},
             {"/dev/pts/7", {"ttyUSB0", "/dev/pts/7"}},
             {"::/tmp/supply::/dev/pts/3:/tmp/supply:", {"ttyUSB0", "/tmp/supply", "/dev/pts/3"}},
             {"ttyUSB0:/dev/pts/3", {"ttyUSB0", "/dev/pts/3"}},
         }) {
        SCOPED_TRACE(c.extra ? c.extra : "(unset)");
        EXPECT_EQ(List(c.extra), c.expected);
    }
}

TEST_F(TtyClassDir, NoSerialPortsGiveAnEmptyListNotAnError)
{
    EXPECT_EQ(List(), Ports{});
    // A missing class directory must not throw either, and the extra paths still come through.
    fs::remove_all(root / "class");
    EXPECT_EQ(List(), Ports{});
    EXPECT_EQ(List("/dev/pts/1"), Ports{"/dev/pts/1"});
}

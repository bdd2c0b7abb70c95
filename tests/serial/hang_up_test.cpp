/*
 * Follows a port through the loss of its device, using a pseudo-terminal whose far end is hung up.
 * The first operation to meet the loss reports it, gives up the descriptor and tells listeners the
 * connection is gone, yet the port still counts as connected. It stays in that state, failing with
 * code 5, until it is closed or given another name.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "serial/com_port.h"
#include "tests/support/open_descriptors.h"
#include "tests/support/pty_pair.h"
#include "tests/support/serial_error_text.h"

namespace fs = std::filesystem;

namespace {

struct Operation {
    const char *name;
    std::function<void(TComPort &)> run;
    const char *message;
};

// Other tests take element 0 as the write, so the order matters. Code 5 is EIO; a port that is
// simply closed gives 9, EBADF, instead.
std::vector<Operation> OperationsOnTheLine()
{
    return {
        {"write", [](TComPort &p) { p.WriteStr("u?\r"); }, "WriteFile function failed (win error code: 5)"},
        {"count", [](TComPort &p) { p.InputCount(); }, "ClearCommError function failed (win error code: 5)"},
        {"read", [](TComPort &p) { std::string text; p.ReadStr(text, 3); }, "ReadFile function failed (win error code: 5)"},
    };
}

} // namespace

TEST(ComPortHangUp, GoneDeviceIsLetGoAtOnceWhileThePortStaysTheProgramsUntilClosed)
{
    for (const Operation &op : OperationsOnTheLine()) {
        SCOPED_TRACE(op.name);
        // Counted before the pty and the port exist, so the same number after the loss shows that
        // neither still holds a descriptor.
        int before = OpenDescriptorCount();
        {
            PtyPair pty;
            TComPort port;
            std::vector<bool> heard;
            port.addConnectionListener([&](bool connected) { heard.push_back(connected); });
            port.setPort(pty.SlavePath());
            port.Open();

            pty.HangUp();
            EXPECT_EQ(MessageOf([&] { op.run(port); }), op.message);
            EXPECT_TRUE(port.Connected());
            EXPECT_TRUE(port.isLineLost());
            EXPECT_EQ(heard, (std::vector<bool>{true, false}));
            EXPECT_EQ(OpenDescriptorCount(), before);

            // Until it is closed, every use of the line fails as the loss did, and Open
            // does not reach behind the owner's back for a device under the old name.
            for (const Operation &later : OperationsOnTheLine())
                EXPECT_EQ(MessageOf([&] { later.run(port); }), later.message) << later.name;
            // Does not throw and changes nothing: a lost port still counts as open, so only
            // closing it clears the loss.
            port.Open();
            EXPECT_TRUE(port.isLineLost());

            EXPECT_NO_THROW(port.Close());
            EXPECT_FALSE(port.Connected());
            EXPECT_FALSE(port.isLineLost());
            // Listeners heard `false` when the loss was found, so closing must not tell them a
            // second time.
            EXPECT_EQ(heard, (std::vector<bool>{true, false}));
            // after that, the port is simply not open
            EXPECT_EQ(MessageOf([&] { OperationsOnTheLine()[0].run(port); }), "WriteFile function failed (win error code: 9)");
        }
    }
}

// Nothing uses the line between the hang-up and the close, so Close itself is the first to meet
// the missing device.
TEST(ComPortHangUp, CloseAfterTheFarEndVanishedSucceeds)
{
    int before = OpenDescriptorCount();
    PtyPair pty;
    TComPort port;
    port.setPort(pty.SlavePath());
    port.Open();
    pty.HangUp();

    EXPECT_NO_THROW(port.Close());
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST(ComPortHangUp, FarEndVanishingAsThePortOpensFailsTheModemStatusRead)
{
    PtyPair pty;
    TComPort port;
    port.setPort(pty.SlavePath());
    // Listeners are called from within Open, before it reads the modem status, which lets the
    // device vanish between those two steps.
    port.addConnectionListener([&](bool connected) {
        if (connected)
            pty.HangUp();
    });
    EXPECT_EQ(MessageOf([&] { port.Open(); }), "GetCommModemStatus function failed (win error code: 5)");
    // The port stays open after this failure, with its line lost.
    EXPECT_TRUE(port.Connected());
    EXPECT_TRUE(port.isLineLost());
    EXPECT_EQ(MessageOf([&] { OperationsOnTheLine()[0].run(port); }), "WriteFile function failed (win error code: 5)");
}

TEST(ComPortHangUp, ReopensUnderTheSameNameOnceTheDeviceIsBack)
{
    fs::path dir = fs::temp_directory_path() / ("meltrion-serial-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path name = dir / "supply";

    auto first = std::make_unique<PtyPair>();
    // The link plays the part of a fixed device name whose target changes when the adapter
    // returns.
    fs::create_symlink(first->SlavePath(), name);
    TComPort port;
    port.setPort(name.string());
    port.Open();
    first->HangUp();
    // The port learns of the hang-up only by using the line, so this write is what marks it lost.
    EXPECT_THROW(port.WriteStr("u?\r"), EComPort);
    EXPECT_TRUE(port.isLineLost());
    port.Close();

    // the adapter comes back: same name, another device behind it
    PtyPair second;
    // The old link has to go first, as `create_symlink` fails on a name that exists.
    fs::remove(name);
    fs::create_symlink(second.SlavePath(), name);
    port.Open();
    EXPECT_TRUE(port.Connected());
    port.WriteStr("u?\r");
    EXPECT_EQ(second.Receive(3), "u?\r");

    port.Close();
    fs::remove_all(dir);
}

// Picking another port needs no Close first. Either way the loss is forgotten: the port ends up
// open on the new device, or closed if that cannot be opened.
TEST(ComPortHangUp, AnotherPortPickedAfterALossOpensOrLeavesThePortClosed)
{
    PtyPair other;
    for (bool opens : {true, false}) {
        SCOPED_TRACE(opens ? "a port that opens" : "a missing port");
        PtyPair gone;
        TComPort port;
        port.setPort(gone.SlavePath());
        port.Open();
        gone.HangUp();
        EXPECT_THROW(port.WriteStr("u?\r"), EComPort);

        if (opens) {
            port.setPort(other.SlavePath());
            EXPECT_TRUE(port.Connected());
            EXPECT_FALSE(port.isLineLost());
            port.WriteStr("u?\r");
            EXPECT_EQ(other.Receive(3), "u?\r");
        } else {
            EXPECT_THROW(port.setPort("/dev/meltrion-no-such-port"), EComPort);
            EXPECT_FALSE(port.Connected());
            EXPECT_FALSE(port.isLineLost());
        }
    }
}

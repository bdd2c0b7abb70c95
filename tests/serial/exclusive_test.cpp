/*
 * Checks that a serial device can be held by one opener at a time, whether the holder is another
 * port object in this process or another process with a lock on it. Each test also lets go of the
 * device and opens it again, which shows that the refusal came from the hold and not from the
 * device.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/file.h>
#include <sys/wait.h>

#include "serial/com_port.h"
#include "tests/support/open_descriptors.h"
#include "tests/support/pty_pair.h"
#include "tests/support/serial_error_text.h"

namespace fs = std::filesystem;

namespace {

// A held port fails with the system's own code: EWOULDBLOCK from the lock, or EBUSY from
// TIOCEXCL for openers without the privilege to pass it.
void ExpectHeld(TComPort &port)
{
    try {
        port.Open();
        ADD_FAILURE() << "the port opened although it is held";
    } catch (const EComPort &error) {
        EXPECT_TRUE(error.osCode() == EWOULDBLOCK || error.osCode() == EBUSY) << error.osCode();
        EXPECT_EQ(error.what(), "Unable to open com port (win error code: " + std::to_string(error.osCode()) + ")");
    }
    EXPECT_FALSE(port.Connected());
}

} // namespace

TEST(ComPortExclusive, SecondPortOnTheSameDeviceIsRefused)
{
    PtyPair pty;
    fs::path link = fs::temp_directory_path() / ("meltrion-held-" + std::to_string(getpid()));
    fs::create_symlink(pty.SlavePath(), link);

    TComPort holder;
    holder.setPort(pty.SlavePath());
    holder.Open();
    // The symlink leads to the same device, so a hold that went by path would miss it.
    for (const std::string &name : {pty.SlavePath(), link.string()}) {
        SCOPED_TRACE(name);
        TComPort second;
        second.setPort(name);
        // A refused open must give back the descriptor it opened to find out.
        int before = OpenDescriptorCount();
        ExpectHeld(second);
        EXPECT_EQ(OpenDescriptorCount(), before);
    }
    // the holder is not disturbed
    holder.WriteStr("u?\r");
    EXPECT_EQ(pty.Receive(3), "u?\r");

    holder.Close();
    TComPort after;
    after.setPort(link.string());
    EXPECT_NO_THROW(after.Open());
    fs::remove(link);
}

TEST(ComPortExclusive, PortLockedByAnotherProgramIsRefused)
{
    PtyPair pty;
    // The child reports on `locked` that it has the lock, then blocks on `release` to keep it.
    int locked[2], release[2];
    ASSERT_EQ(pipe(locked), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        // With its own copy of the write end open, the child would never see the end of file that
        // tells it to exit.
        close(release[1]);
        int fd = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
        char done = flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        (void)!write(locked[1], &done, 1);
        (void)!read(release[0], &done, 1);
        _exit(0);
    }
    close(release[0]);
    close(locked[1]);
    char done = 0;
    ASSERT_EQ(read(locked[0], &done, 1), 1);
    ASSERT_EQ(done, 'y');

    TComPort port;
    port.setPort(pty.SlavePath());
    EXPECT_EQ(MessageOf([&] { port.Open(); }), "Unable to open com port (win error code: 11)");
    EXPECT_FALSE(port.Connected());

    close(release[1]);
    int status = 0;
    // The child's exit drops its lock, so the port may be opened only after this wait.
    waitpid(other, &status, 0);
    EXPECT_NO_THROW(port.Open());
    close(locked[0]);
}

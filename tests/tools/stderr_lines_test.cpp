// What the logger says on standard error: the form of its lines (a terminal or the journal),
// a port's errors with the system's reason, and a silent supply said once.

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "acquisition/poll_cycle.h"
#include "serial/com_port_error.h"
#include "tools/meltrion-log/diagnostics.h"
#include "tools/meltrion-log/port_error.h"
#include "tools/meltrion-log/silence_watch.h"

namespace {

// The journal flag outranks the stamp: with it set, Stamp::Time and Stamp::None give the same
// "<3>lost", the number being the syslog priority. Without it the severity leaves no trace, so
// Error and Warning read alike.
TEST(StderrLines, StampedOnATerminalPrioritisedAndUnstampedInTheJournal)
{
    const std::string time = "2026-12-22T10:00:00.000Z";
    struct Case {
        Severity severity;
        Stamp stamp;
        bool journal;
        const char *line;
    };
    const Case cases[] = {
        {Severity::Error, Stamp::Time, false, "2026-12-22T10:00:00.000Z lost"},
        {Severity::Warning, Stamp::Time, false, "2026-12-22T10:00:00.000Z lost"},
        {Severity::Error, Stamp::None, false, "lost"},
        {Severity::Error, Stamp::Time, true, "<3>lost"},
        {Severity::Warning, Stamp::Time, true, "<4>lost"},
        {Severity::Note, Stamp::Time, true, "<6>lost"},
        {Severity::Error, Stamp::None, true, "<3>lost"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(diagnosticLine(c.severity, c.stamp, "lost", c.journal, time), c.line);
}

// Device and inode in decimal, joined by a colon, the form systemd uses in JOURNAL_STREAM. The
// check inside is an EXPECT because an ASSERT cannot be used in a function that returns a value;
// after a failed fstat the zeroed struct would give "0:0".
std::string streamId(int fd)
{
    struct stat status {};
    EXPECT_EQ(fstat(fd, &status), 0);
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

// A pipe and a temporary file serve as two open streams with different identities, so each can be
// tried against its own name and the other's.
TEST(StderrLines, TheJournalIsTheStreamThatJournalStreamNames)
{
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    std::FILE *file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const int fileFd = fileno(file);
    const std::string pipeId = streamId(pipeEnds[1]);
    const std::string fileId = streamId(fileFd);

    EXPECT_TRUE(isJournalStream(pipeId.c_str(), pipeEnds[1]));
    EXPECT_TRUE(isJournalStream(fileId.c_str(), fileFd));
    // Inherited from a parent whose standard error went to the journal, while ours goes elsewhere.
    EXPECT_FALSE(isJournalStream(pipeId.c_str(), fileFd));
    EXPECT_FALSE(isJournalStream(fileId.c_str(), pipeEnds[1]));
    // Each half is then raised by one on its own: for "5:77" the wrong names are "5:78" and
    // "6:77". A comparison of only one half would accept one of them.
    const std::string device = fileId.substr(0, fileId.find(':'));
    const std::string inode = fileId.substr(fileId.find(':') + 1);
    EXPECT_FALSE(isJournalStream((device + ":" + std::to_string(std::stoull(inode) + 1)).c_str(), fileFd));
    EXPECT_FALSE(isJournalStream((std::to_string(std::stoull(device) + 1) + ":" + inode).c_str(), fileFd));
    // Several of these hold the file's true numbers with something extra, which a lenient parser
    // would take: strtoull, for one, skips a leading space, accepts a minus sign and stops quietly
    // at the "x".
    for (const std::string &malformed : {std::string(), std::string(":"), device, fileId + "x", " " + fileId,
                                         device + ":" + inode + ":" + inode, "-" + fileId})
        EXPECT_FALSE(isJournalStream(malformed.c_str(), fileFd)) << malformed;
    // What getenv returns when the variable is not set.
    EXPECT_FALSE(isJournalStream(nullptr, fileFd));
    // A stream that is closed is no stream at all.
    const int closed = pipeEnds[0];
    close(closed);
    // On Linux both ends of a pipe share one inode, so the name taken from the open end is the one
    // the closed end had, and only its being closed can make this false. Nothing may open a
    // descriptor between the close and this call, or the number could be in use again.
    EXPECT_FALSE(isJournalStream(streamId(pipeEnds[1]).c_str(), closed));

    close(pipeEnds[1]);
    std::fclose(file);
}

TEST(PortErrors, NameThePortKeepTheSerialTextAndAddTheSystemsReason)
{
    // Shared by EAGAIN and EBUSY, as the text below is by EPERM and EACCES: different codes, the
    // same advice to the user.
    const std::string held = "(Another program is holding the port. Close it, or pick another port.)";
    const std::string denied = "(Your user account may not use this port. Serial ports usually belong to the group "
                               "\"dialout\": add yourself with \"sudo adduser $USER dialout\", then log out and in again.)";
    const std::pair<int, std::string> cases[] = {
        {ENOENT, "No such file or directory (no such port: unplugged, or another name?)"},
        {EIO, "Input/output error (the line was lost: adapter unplugged?)"},
        {ENXIO, "No such device or address (the line was lost: adapter unplugged?)"},
        {EAGAIN, "Resource temporarily unavailable " + held},
        {EPERM, "Operation not permitted " + denied},
        {EACCES, "Permission denied " + denied},
        {EBUSY, "Device or resource busy " + held},
        {ENODEV, "No such device (the line was lost: adapter unplugged?)"},
        {EISDIR, "Is a directory (not a serial port)"},
        {ENOTTY, "Inappropriate ioctl for device (not a serial port)"},
        {ETIMEDOUT, "Connection timed out (the bytes did not leave the port in time)"},
        {EINVAL, "Invalid argument"},
    };
    // ENOENT, which is 2 on Linux, gives "ttyUSB0: Unable to open com port (win error code: 2): No
    // such file or directory (...)". EINVAL shows that a code without a hint ends after the
    // system's own words.
    for (const auto &[code, reason] : cases)
        EXPECT_EQ(portErrorText("ttyUSB0", EComPort(com_error_text::kOpen, code)),
                  "ttyUSB0: Unable to open com port (win error code: " + std::to_string(code) + "): " + reason);
    // A port given as a full path is shown unshortened, and the hint goes by the code, not by the
    // call that failed: EIO reads the same here as after a failed open.
    EXPECT_EQ(portErrorText("/tmp/psu", EComPort(com_error_text::kCount, EIO)),
              "/tmp/psu: ClearCommError function failed (win error code: 5): Input/output error (the line was "
              "lost: adapter unplugged?)");
    // Other errors of a tick as the window's box shows them, full stop and all.
    EXPECT_EQ(portErrorText("ttyUSB0", EOverflow()), "ttyUSB0: Floating point overflow.");
}

// The queries stay the same throughout, so a test varies only whether bytes were heard and,
// through tickDone's first argument, how many readings came of them.
HeardLine::Tick tick(bool heard)
{
    return {{"u?\r", "i?\r"}, heard};
}

TEST(SilenceWatch, SaysOnceWhenReadingsStopAndOnceWhenTheyComeBack)
{
    SilenceWatch watch("ttyUSB0");
    EXPECT_FALSE(watch.tickDone(2, tick(true)));

    // The first tick without a reading warns at once; there is no grace period.
    const auto silent = watch.tickDone(0, tick(false));
    ASSERT_TRUE(silent);
    EXPECT_EQ(silent->severity, Severity::Warning);
    EXPECT_EQ(silent->text, R"(no answer from ttyUSB0 to "u?\r" or "i?\r" (is the supply on and connected?))");
    // Bytes heard on ticks 0, 2 and 4 do not end the spell or bring the other warning, since only
    // a reading ends it. These five and the tick that warned make the 6 counted below.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(watch.tickDone(0, tick(i % 2 == 0))) << "a silent tick " << i;

    // One reading of the two is the supply speaking again.
    const auto back = watch.tickDone(1, tick(true));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->severity, Severity::Note);
    EXPECT_EQ(back->text, "ttyUSB0 answers again, after 6 ticks without a reading");
    EXPECT_FALSE(watch.tickDone(2, tick(true)));

    // Bytes without a reading are another fault than silence, and said as such.
    const auto garbled = watch.tickDone(0, tick(true));
    ASSERT_TRUE(garbled);
    EXPECT_EQ(garbled->text, R"(no reading in the answers of ttyUSB0 to "u?\r" or "i?\r" )"
                             "(another device, another line speed, or answers too late?)");
    // The count starts afresh with each spell, and a single tick is written without the plural.
    EXPECT_EQ(watch.tickDone(2, tick(true))->text, "ttyUSB0 answers again, after 1 tick without a reading");
}

TEST(SilenceWatch, QueriesAreShownAsCWouldWriteThem)
{
    SilenceWatch watch("p");
    // One query holding a quote, a backslash, a newline and two bytes with no escape letter of
    // their own, which come out as two-digit hex. The expected text is a raw string, so its
    // backslashes are the very characters shown; with a single query there is no "or".
    const auto said = watch.tickDone(0, {{"a\"\\\n\x01\xff"}, false});
    ASSERT_TRUE(said);
    EXPECT_EQ(said->text, R"(no answer from p to "a\"\\\n\x01\xff" (is the supply on and connected?))");
}

}  // namespace

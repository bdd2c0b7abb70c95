/*
 * Builds diagnostic lines and writes them to standard error, in one form for the journal and
 * another for everything else. report and reportUsageError both go through writeLine, which finds
 * out once where standard error leads and has diagnosticLine make the text.
 */
#include "tools/meltrion-log/diagnostics.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/meltrion-log/utc_time.h"

namespace {

// The priorities of <systemd/sd-daemon.h>: SD_ERR, SD_WARNING, SD_INFO.
const char *journalPriority(Severity severity)
{
    switch (severity) {
    case Severity::Warning:
        return "<4>";
    case Severity::Note:
        return "<6>";
    case Severity::Error:
        break;
    }
    return "<3>";
}

// Takes a text only when all of it is one number in range; "", "12a" and, for the unsigned types
// used here, "-1" are refused.
template <class Number>
bool readWhole(std::string_view text, Number &number)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// Decided once: standard error stays where it is for the whole run.
bool stderrIsJournal()
{
    // A local static is set by the first call alone, even when two threads report at once.
    static const bool journal = isJournalStream(std::getenv("JOURNAL_STREAM"), STDERR_FILENO);
    return journal;
}

void writeLine(Severity severity, Stamp stamp, const std::string &message, const std::string &time)
{
    const std::string whole = diagnosticLine(severity, stamp, message, stderrIsJournal(), time) + "\n";
    std::fwrite(whole.data(), 1, whole.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

std::string diagnosticLine(Severity severity, Stamp stamp, const std::string &message, bool journal,
                           const std::string &time)
{
    // Tested before the stamp, which has no effect under the journal: a warning "x" becomes "<4>x"
    // with either Stamp.
    if (journal)
        return journalPriority(severity) + message;
    return stamp == Stamp::Time ? time + " " + message : message;
}

std::string report(Severity severity, const std::string &message)
{
    const std::string time = utcTimeNow();
    writeLine(severity, Stamp::Time, message, time);
    return time + " " + message;
}

void reportUsageError(const std::string &reason)
{
    // The time is left empty, as Stamp::None never uses it.
    writeLine(Severity::Error, Stamp::None, "meltrion-log: " + reason, "");
    writeLine(Severity::Note, Stamp::None, "Try 'meltrion-log --help' for more information.", "");
}

bool isJournalStream(const char *journalStream, int fd)
{
    if (!journalStream)
        return false;
    const std::string_view value = journalStream;
    const auto colon = value.find(':');
    unsigned long long device = 0;
    unsigned long long inode = 0;
    // "8:1234" gives device 8 and inode 1234. The colon is checked first because the calls after
    // it cut the text there.
    if (colon == std::string_view::npos || !readWhole(value.substr(0, colon), device) ||
        !readWhole(value.substr(colon + 1), inode))
        return false;
    struct stat status {};
    // Both numbers must match, since an inode number is unique only within its device.
    return fstat(fd, &status) == 0 && static_cast<unsigned long long>(status.st_dev) == device &&
           static_cast<unsigned long long>(status.st_ino) == inode;
}

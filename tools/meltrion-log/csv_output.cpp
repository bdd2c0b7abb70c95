/*
 * Writes the CSV rows to standard output or appends them to a file. Opening a file cuts off
 * whatever follows its last newline, and the length that remains decides whether the header is
 * still due. Header and readings both go out through writeLine, which raises EOutputLost when a
 * write or sync fails.
 */
#include "tools/meltrion-log/csv_output.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The length of the file up to and with its last newline, 0 when it has none.
off_t wholeLinesLength(int fd, off_t size)
{
    char chunk[4096];
    // Searches backwards in blocks, so that a long file is read only near its end: with 10000
    // bytes the first block starts at 5904.
    for (off_t end = size; end > 0;) {
        const off_t begin = end > off_t(sizeof chunk) ? end - off_t(sizeof chunk) : 0;
        const ssize_t got = pread(fd, chunk, size_t(end - begin), begin);
        if (got != end - begin)
            return -1;
        for (ssize_t i = got; i > 0; --i)
            if (chunk[i - 1] == '\n')
                return begin + i;
        end = begin;
    }
    return 0;
}

}  // namespace

CsvOutput::CsvOutput() : fd_(STDOUT_FILENO), where_("standard output") {}

CsvOutput::CsvOutput(const std::string &path) : fd_(-1), where_(path), ownsFile_(true)
{
    fd_ = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0)
        throw EOutputLost("Unable to open the CSV file " + path + ": " + std::strerror(errno));
    struct stat status {};
    if (fstat(fd_, &status) != 0)
        raiseLost(errno);
    const off_t whole = wholeLinesLength(fd_, status.st_size);
    if (whole < 0)
        raiseLost(errno);
    if (whole < status.st_size) {
        if (ftruncate(fd_, whole) != 0 || fdatasync(fd_) != 0)
            raiseLost(errno);
        cutBytes_ = status.st_size - whole;
    }
    // A file that held only an unfinished header was cut to nothing and gets a new one.
    hasHeader_ = whole > 0;
}

CsvOutput::~CsvOutput()
{
    if (ownsFile_ && fd_ >= 0)
        close(fd_);
}

void CsvOutput::printHeader()
{
    if (!hasHeader_)
        writeLine("time,series,x,y\n");
    hasHeader_ = true;
}

void CsvOutput::print(const Reading &reading)
{
    writeLine(reading.time + "," + reading.series + "," + std::to_string(reading.x) + "," +
              readingText(reading.y) + "\n");
}

void CsvOutput::writeLine(const std::string &line)
{
    // write may take only part of the line, so the loop goes on with the rest; an interrupted call
    // is repeated.
    for (std::size_t done = 0; done < line.size();) {
        const ssize_t wrote = write(fd_, line.data() + done, line.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno, hence EIO.
        if (wrote <= 0)
            raiseLost(wrote < 0 ? errno : EIO);
        done += std::size_t(wrote);
    }
    // Standard output is not synced: on a pipe or terminal fdatasync would fail.
    if (ownsFile_ && fdatasync(fd_) != 0)
        raiseLost(errno);
}

void CsvOutput::raiseLost(int error) const
{
    throw EOutputLost("Unable to write the CSV to " + where_ + ": " + std::strerror(error));
}

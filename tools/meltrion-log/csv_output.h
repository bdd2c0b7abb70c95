#pragma once

#include <stdexcept>
#include <string>

#include "tools/meltrion-log/reading.h"

// Raised when the CSV cannot be written: readings would be lost without a word.
class EOutputLost : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The CSV "time,series,x,y", each line written whole in one write(2) as it comes, so that
// whoever reads it sees every reading at once and never half a line. A failed write raises
// EOutputLost.
class CsvOutput {
public:
    // On standard output.
    CsvOutput();
    // Appended to the file at `path`, made if missing. Every line is on the disc (fdatasync)
    // before the logger goes on, and a line a power loss left unfinished at the end is cut off
    // here, so the file holds whole lines only; the header goes only into an empty file.
    // Raises EOutputLost when the file cannot be opened or mended.
    explicit CsvOutput(const std::string &path);
    ~CsvOutput();
    CsvOutput(const CsvOutput &) = delete;
    CsvOutput &operator=(const CsvOutput &) = delete;

    // How many bytes of an unfinished last line the file had when it was opened.
    long long cutBytes() const { return cutBytes_; }

    void printHeader();
    void print(const Reading &reading);

private:
    void writeLine(const std::string &line);
    [[noreturn]] void raiseLost(int error) const;

    int fd_;
    std::string where_;
    bool ownsFile_ = false;
    bool hasHeader_ = false;
    long long cutBytes_ = 0;
};

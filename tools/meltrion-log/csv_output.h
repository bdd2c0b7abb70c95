#pragma once

#include <cstdio>
#include <stdexcept>

#include "tools/meltrion-log/reading.h"

// Raised when the CSV cannot be written: readings would be lost without a word.
class EOutputLost : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The CSV "time,series,x,y" on a stream, flushed after every line so that whoever reads it
// sees every reading as it comes. A failed write or flush raises EOutputLost.
class CsvOutput {
public:
    explicit CsvOutput(std::FILE *out) : out_(out) {}

    void printHeader();
    void print(const Reading &reading);

private:
    void flush();

    std::FILE *out_;
};

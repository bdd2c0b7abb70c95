#pragma once

#include <cstdio>
#include <string>
#include <utility>

#include "acquisition/reading_series.h"

// A series that prints each appended point as a CSV line "time,series,x,y" and flushes it,
// so whoever reads the output sees every reading as it comes.
class CsvSeries final : public ReadingSeries {
public:
    CsvSeries(std::FILE *out, std::string name) : out_(out), name_(std::move(name)) {}

    static void PrintHeader(std::FILE *out);

    void AddY(double value, const std::string &label, TColor colour) override;
    int Count() const override { return count_; }

private:
    std::FILE *out_;
    std::string name_;
    int count_ = 0;
};

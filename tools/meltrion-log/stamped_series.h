#pragma once

#include <functional>
#include <string>
#include <utility>

#include "acquisition/reading_series.h"
#include "tools/meltrion-log/reading.h"

// A series that stamps each appended point with the time and hands it on as a Reading.
class StampedSeries final : public ReadingSeries {
public:
    using Sink = std::function<void(const Reading &)>;

    StampedSeries(std::string name, Sink sink) : name_(std::move(name)), sink_(std::move(sink)) {}

    void AddY(double value, const std::string &label, TColor colour) override;
    int Count() const override { return count_; }

private:
    std::string name_;
    Sink sink_;
    int count_ = 0;
};

#pragma once

#include <string>

#include "acquisition/palette.h"

// A line of readings the poll cycle appends to. AddY adds the point
// (X = Count() before the call, Y = value) with its label and colour.
class ReadingSeries {
public:
    virtual ~ReadingSeries() = default;
    virtual void AddY(double value, const std::string &label, TColor colour) = 0;
    virtual int Count() const = 0;
};

// Lets any series type with AddY and Count serve as a ReadingSeries, so this library
// needs no chart header.
template <class Series>
class SeriesSink final : public ReadingSeries {
public:
    explicit SeriesSink(Series &series) : series_(series) {}
    void AddY(double value, const std::string &label, TColor colour) override
    {
        series_.AddY(value, label, colour);
    }
    int Count() const override { return series_.Count(); }

private:
    Series &series_;
};

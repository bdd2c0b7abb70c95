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

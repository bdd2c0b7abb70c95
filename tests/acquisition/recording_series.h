#pragma once

#include <string>
#include <vector>

#include "acquisition/reading_series.h"

// A series that keeps every point it is given, numbering them as the chart does.
class RecordingSeries final : public ReadingSeries {
public:
    struct Point {
        int x;
        double y;
        std::string label;
        TColor colour;
    };

    void AddY(double value, const std::string &label, TColor colour) override
    {
        points.push_back({Count(), value, label, colour});
    }
    int Count() const override { return static_cast<int>(points.size()); }

    // The Y values as the readings were held, in single precision.
    std::vector<float> Ys() const
    {
        std::vector<float> ys;
        for (const Point &p : points)
            ys.push_back(static_cast<float>(p.y));
        return ys;
    }

    std::vector<Point> points;
};

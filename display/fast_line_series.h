#pragma once

#include <string>

#include "acquisition/palette.h"

class LinePlottable;

// One line of readings on the chart, a plain polyline. The readings live once, in the
// line's own summarised store.
class TFastLineSeries {
public:
    explicit TFastLineSeries(LinePlottable *line);

    // Adds (X = Count() before the call, Y = value) and asks the chart to repaint. Readings
    // are single-precision values widened on the way in, and are kept as such. The label is
    // not stored (always empty here). The colour is not stored either: every point is given
    // its line's colour from the palette, which is the pen the whole line is drawn with.
    void AddY(double value, const std::string &label, TColor colour);
    int Count() const;
    void Clear();  // removes every point and frees their memory; numbering starts again at 0

    // The point at a position; std::out_of_range outside 0 .. Count() - 1.
    double XValue(int index) const;
    double YValue(int index) const;

    LinePlottable *line() const { return line_; }

private:
    void checkIndex(int index) const;

    LinePlottable *line_;
};

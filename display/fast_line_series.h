#pragma once

#include <cstdint>
#include <string>

class QCPGraph;

// One line of readings on the chart, a plain polyline. The points live once, in the plot
// library's own container.
class TFastLineSeries {
public:
    explicit TFastLineSeries(QCPGraph *graph);

    // Adds (X = Count() before the call, Y = value) and asks the chart to repaint.
    // The label is not stored (always empty here); the colour is the series' own.
    void AddY(double value, const std::string &label, std::uint32_t colour);
    int Count() const;
    void Clear();  // removes every point; numbering starts again at 0

    QCPGraph *Graph() const { return graph_; }

private:
    QCPGraph *graph_;
};

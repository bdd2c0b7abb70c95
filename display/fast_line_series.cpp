#include "display/fast_line_series.h"

#include <qcustomplot.h>

TFastLineSeries::TFastLineSeries(QCPGraph *graph) : graph_(graph) {}

void TFastLineSeries::AddY(double value, const std::string & /*label*/, std::uint32_t /*colour*/)
{
    // Every point carries an empty label and the series' own colour, so neither is kept: the
    // graph's container holds just (X, Y). X is the count before the call, so keys arrive in
    // ascending order and the container appends without searching.
    graph_->data()->add(QCPGraphData(double(Count()), value));
    // Queued: a poll tick appends to both series and the window paints once after it returns.
    graph_->parentPlot()->replot(QCustomPlot::rpQueuedReplot);
}

int TFastLineSeries::Count() const
{
    return graph_->data()->size();
}

void TFastLineSeries::Clear()
{
    graph_->data()->clear();
    // Clearing keeps the container's capacity; a week of readings should not stay allocated
    // once the operator starts over.
    graph_->data()->squeeze();
    graph_->parentPlot()->replot(QCustomPlot::rpQueuedReplot);
}

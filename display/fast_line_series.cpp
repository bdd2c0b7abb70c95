#include "display/fast_line_series.h"

#include "display/display_errors.h"
#include "display/line_plottable.h"

TFastLineSeries::TFastLineSeries(LinePlottable *line) : line_(line) {}

void TFastLineSeries::AddY(double value, const std::string & /*label*/, TColor /*colour*/)
{
    // X is the count before the call, so it is not kept either.
    line_->points().append(static_cast<float>(value));
    // Queued: a poll tick appends to both series and the window paints once after it returns.
    line_->parentPlot()->replot(QCustomPlot::rpQueuedReplot);
}

int TFastLineSeries::Count() const
{
    return int(line_->points().size());
}

void TFastLineSeries::Clear()
{
    line_->points().clear();
    line_->parentPlot()->replot(QCustomPlot::rpQueuedReplot);
}

double TFastLineSeries::XValue(int index) const
{
    checkIndex(index);
    return index;
}

double TFastLineSeries::YValue(int index) const
{
    checkIndex(index);
    return line_->points().valueAt(std::size_t(index));
}

void TFastLineSeries::checkIndex(int index) const
{
    if (index < 0 || index >= Count())
        throw listIndexOutOfBounds(index);
}

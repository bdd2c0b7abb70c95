#pragma once

#include <iterator>
#include <memory>

#include <qcustomplot.h>

#include "display/fast_line_series.h"

// The measurement chart: current (series 0, "prad", red, right axis) and voltage (series 1,
// "napiecie", green, left axis) against the sample number; the ranges are chart_ranges.h's.
class TChart : public QCustomPlot {
    Q_OBJECT
public:
    explicit TChart(QWidget *parent = nullptr);
    ~TChart() override;

    TFastLineSeries &Series(int index);
    int SeriesCount() const { return int(std::size(series_)); }

    // Prints the chart on the default printer as one page titled "Chart". Raises
    // std::runtime_error when there is no default printer or printing fails.
    void Print();

    // Back to the fixed ranges of chart_ranges.h.
    void UndoZoom();

protected:
    // Left drag: a rectangle down-right zooms into it, up-left undoes the zoom.
    // Right drag pans; the wheel zooms (QCustomPlot's own).
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void processRectZoom(QRect rect, QMouseEvent *event) override;

private:
    QList<QCPAxis *> valueAxes() const;

    std::unique_ptr<TFastLineSeries> series_[2];

    bool panning_ = false;
    QPoint panStart_;
    QList<QCPRange> panStartRanges_;  // in valueAxes() order
};

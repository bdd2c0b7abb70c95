#pragma once

#include <memory>

#include <qcustomplot.h>

#include "display/fast_line_series.h"

// The measurement chart: current (series 0, "prad", red, right axis 0-1 A) and voltage
// (series 1, "napiecie", green, left axis 0-32 V) against the sample number (0-100).
class TChart : public QCustomPlot {
    Q_OBJECT
public:
    explicit TChart(QWidget *parent = nullptr);
    ~TChart() override;

    TFastLineSeries &Series(int index);
    int SeriesCount() const;

    // Prints the chart on the default printer as one page titled "Chart". Raises
    // std::runtime_error when there is no default printer or printing fails.
    void Print();

private:
    std::unique_ptr<TFastLineSeries> series_[2];
};

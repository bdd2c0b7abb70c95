#pragma once

#include "bench/chart_bench/measure.h"

class TChart;

// Shows the chart at the bench's size, laid out and painted once.
void ShowChart(TChart &chart);

// The repaint figures of every view, on whatever the chart draws its series with.
void MeasureRepaints(TChart &chart, long long points, Figures &figures);

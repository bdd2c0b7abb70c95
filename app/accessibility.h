#pragma once

#include <QString>

class TFastLineSeries;

// What a screen reader is told about the window: the window is a frame named by its caption,
// the chart a chart, the lamp a read-only check box whose checked state is the connection. Installed once for
// the whole program; the names and descriptions are the window's own (TForm1).
void installAccessibility();

// The chart's description: the latest voltage and current it plots, as the series hold them.
QString latestReadingText(const TFastLineSeries &voltage, const TFastLineSeries &current);

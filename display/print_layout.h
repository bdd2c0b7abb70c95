#pragma once

#include <QRectF>
#include <QSizeF>

// Where the chart goes on the printed page: 15 % of the page is left at both ends of the
// chart's longer side, and the chart keeps its proportions, centred across the other way.
// When those proportions do not fit the page the chart is shrunk to fit, still centred.
QRectF printArea(const QRectF &page, const QSizeF &chart);

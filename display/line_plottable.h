#pragma once

#include <qcustomplot.h>

#include "display/summarised_points.h"

// A series' line on the chart, drawn straight from its summarised readings (X = index).
// Where a pixel column holds a few readings the line runs through each of them; where it
// holds more, the column shows their full span from the lowest to the highest value, so
// however many readings are in view, a repaint reads only a few values per column.
class LinePlottable : public QCPAbstractPlottable {
    Q_OBJECT
public:
    // Registers itself with the axes' plot, which owns it and lists it in its legend.
    LinePlottable(QCPAxis *keyAxis, QCPAxis *valueAxis);

    SummarisedPoints &points() { return points_; }
    const SummarisedPoints &points() const { return points_; }

    // The operator cannot pick the line: it is never hit.
    double selectTest(const QPointF &pos, bool onlySelectable, QVariant *details = nullptr) const override;
    QCPRange getKeyRange(bool &foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool &foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange &inKeyRange = QCPRange()) const override;

protected:
    void draw(QCPPainter *painter) override;
    void drawLegendIcon(QCPPainter *painter, const QRectF &rect) const override;

private:
    SummarisedPoints points_;
};

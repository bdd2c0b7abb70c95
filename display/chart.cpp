#include "display/chart.h"

#include "acquisition/palette.h"
#include "display/chart_ranges.h"
#include "display/colour.h"
#include "display/device_pixel_buffer.h"
#include "display/display_errors.h"
#include "display/line_plottable.h"

namespace {

void setFixedAxis(QCPAxis *axis, double min, double max, const QString &title)
{
    axis->setVisible(true);
    axis->setRange(min, max);
    axis->setLabel(title);
}

// The plot takes the line over and lists it in the legend.
LinePlottable *addLine(QCustomPlot *plot, QCPAxis *valueAxis, const QString &title, TColor colour)
{
    auto *line = new LinePlottable(plot->xAxis, valueAxis);
    line->setName(title);
    line->setPen(QPen(colourFromBgr(colour)));
    return line;
}

}  // namespace

TChart::TChart(QWidget *parent) : QCustomPlot(parent)
{
    using namespace chart_ranges;
    // The chart's white is the backdrop of its paint buffer, below: neither the widget nor the
    // plot area paints a background of its own over it. On paper, the paper is the white.
    setBackground(Qt::NoBrush);

    setFixedAxis(xAxis, kSampleMin, kSampleMax, QStringLiteral("nr próbki"));
    setFixedAxis(yAxis, kVoltageMin, kVoltageMax, QStringLiteral("Napięcie [V]"));
    setFixedAxis(yAxis2, kCurrentMin, kCurrentMax, QStringLiteral("Prąd [A]"));

    // Legend order is creation order: "prad" first, as the series are numbered.
    series_[0] = std::make_unique<TFastLineSeries>(addLine(this, yAxis2, QStringLiteral("prad"), kCurrentColour));
    series_[1] = std::make_unique<TFastLineSeries>(addLine(this, yAxis, QStringLiteral("napiecie"), kVoltageColour));
    legend->setVisible(true);

    setInteractions(QCP::iRangeZoom);
    setSelectionRectMode(QCP::srmZoom);
    // The zoom rectangle is drawn with the rest of the chart rather than in a buffer of its
    // own: on a scaled desktop each buffer the window composes costs a repaint up to 0.4 ms,
    // a third of all it takes, while a drag repaints the chart within a millisecond or two.
    layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);
    // With every layer logical, the chart has this one buffer; QCustomPlot keeps a buffer it
    // finds and only resizes and clears it.
    mPaintBuffers = {QSharedPointer<QCPAbstractPaintBuffer>(
        new DevicePixelBuffer(viewport().size(), bufferDevicePixelRatio(), Qt::white))};
    axisRect()->setRangeZoomAxes(valueAxes());
}

TChart::~TChart() = default;

TFastLineSeries &TChart::Series(int index)
{
    if (index < 0 || index >= SeriesCount())
        throw listIndexOutOfBounds(index);
    return *series_[index];
}

QList<QCPAxis *> TChart::valueAxes() const
{
    return {xAxis, yAxis, yAxis2};
}

void TChart::UndoZoom()
{
    using namespace chart_ranges;
    xAxis->setRange(kSampleMin, kSampleMax);
    yAxis->setRange(kVoltageMin, kVoltageMax);
    yAxis2->setRange(kCurrentMin, kCurrentMax);
    replot(rpQueuedReplot);
}

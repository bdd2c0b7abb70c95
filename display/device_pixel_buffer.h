#pragma once

#include <QColor>
#include <QImage>

#include <qcustomplot.h>

// The chart's paint buffer: an image of the chart's device pixels that a paint event copies
// onto the window pixel for pixel. QCustomPlot's own buffer is a pixmap drawn at its logical
// size, which Qt's raster engine copies straight only at scale 1 or 2; on a desktop scaled to
// 125 % or 150 % it resamples every pixel of it, 40 % of all a repaint took at 150 %.
//
// The buffer lies on the chart's backdrop and is opaque: what is cleared to transparent shows
// the backdrop, so a paint copies the buffer instead of filling the widget and blending the
// buffer over it.
class DevicePixelBuffer : public QCPAbstractPaintBuffer {
public:
    DevicePixelBuffer(const QSize &logicalSize, double devicePixelRatio, const QColor &backdrop);

    QCPPainter *startPainting() override;
    void draw(QCPPainter *painter) const override;
    void clear(const QColor &colour) override;

protected:
    void reallocateBuffer() override;

private:
    QColor backdrop_;
    QImage pixels_;
};

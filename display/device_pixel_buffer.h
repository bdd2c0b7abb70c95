#pragma once

#include <QImage>

#include <qcustomplot.h>

// The chart's paint buffer: an image of the chart's device pixels that a paint event puts on
// the window pixel for pixel. QCustomPlot's own buffer is a pixmap drawn at its logical size,
// which Qt's raster engine copies straight only at a whole scale; on a desktop scaled to
// 125 % or 150 % it resamples every pixel of it, twice as slow as all the chart's drawing.
class DevicePixelBuffer : public QCPAbstractPaintBuffer {
public:
    DevicePixelBuffer(const QSize &logicalSize, double devicePixelRatio);

    QCPPainter *startPainting() override;
    void draw(QCPPainter *painter) const override;
    void clear(const QColor &colour) override;

protected:
    void reallocateBuffer() override;

private:
    QImage pixels_;
};

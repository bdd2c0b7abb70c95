#include "display/device_pixel_buffer.h"

namespace {

// `top` laid over the opaque `bottom`.
QColor over(const QColor &top, const QColor &bottom)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

}  // namespace

DevicePixelBuffer::DevicePixelBuffer(const QSize &logicalSize, double devicePixelRatio, const QColor &backdrop)
    : QCPAbstractPaintBuffer(logicalSize, devicePixelRatio), backdrop_(backdrop)
{
    DevicePixelBuffer::reallocateBuffer();
}

QCPPainter *DevicePixelBuffer::startPainting()
{
    return new QCPPainter(&pixels_);
}

void DevicePixelBuffer::draw(QCPPainter *painter) const
{
    if (!painter || !painter->isActive())
        return;
    // A view of the same bytes at ratio 1, drawn under the inverse of the buffer's scale: where
    // the painter's device has the buffer's ratio, the two scales cancel and Qt copies the
    // image row by row; where it has another (a window moved to another screen before the
    // next replot), Qt scales it as it would the logical-size pixmap.
    const QImage devicePixels(pixels_.constBits(), pixels_.width(), pixels_.height(), pixels_.bytesPerLine(),
                              pixels_.format());
    painter->save();
    painter->setWorldTransform(QTransform::fromScale(1 / mDevicePixelRatio, 1 / mDevicePixelRatio), true);
    painter->drawImage(QPointF(0, 0), devicePixels);
    painter->restore();
}

void DevicePixelBuffer::clear(const QColor &colour)
{
    pixels_.fill(over(colour, backdrop_));
}

void DevicePixelBuffer::reallocateBuffer()
{
    setInvalidated();
    // Sized as QCustomPlot sizes its own buffer, so both hold the same device pixels.
    pixels_ = QImage(mSize * mDevicePixelRatio, QImage::Format_RGB32);
    pixels_.setDevicePixelRatio(mDevicePixelRatio);
}

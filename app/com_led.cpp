#include "app/com_led.h"

#include <QPainter>

#include "serial/com_port.h"

TComLed::TComLed(QWidget *parent) : QWidget(parent) {}

void TComLed::setComPort(TComPort &port)
{
    lit_ = port.Connected() && !port.isLineLost();
    port.addConnectionListener([this](bool lineUp) {
        lit_ = lineUp;
        update();
    });
    update();
}

void TComLed::paintEvent(QPaintEvent *)
{
    static const QColor litGreen(0, 224, 0);
    static const QColor darkGreen(0, 72, 0);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int diameter = qMin(width(), height()) - 8;
    const QRectF lamp((width() - diameter) / 2.0, (height() - diameter) / 2.0, diameter, diameter);
    painter.setPen(QPen(QColor(64, 64, 64), 1.5));
    painter.setBrush(lit_ ? litGreen : darkGreen);
    painter.drawEllipse(lamp);
}

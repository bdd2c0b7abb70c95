#include "app/com_led.h"

#include <QAccessible>
#include <QPainter>

#include "serial/com_port.h"

TComLed::TComLed(QWidget *parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Connection"));
    showLine(false);
}

void TComLed::setComPort(TComPort &port)
{
    showLine(port.Connected() && !port.isLineLost());
    // The poll cycle's thread sees a line lost in the middle of a tick: the lamp hears of it
    // on its own thread, at once when that is where the news comes from.
    port.addConnectionListener([this](bool lineUp) {
        QMetaObject::invokeMethod(this, [this, lineUp] { showLine(lineUp); }, Qt::AutoConnection);
    });
}

void TComLed::showLine(bool lit)
{
    const bool changed = lit != lit_;
    lit_ = lit;
    setAccessibleDescription(lit ? QStringLiteral("connected") : QStringLiteral("not connected"));
    if (changed && QAccessible::isActive()) {
        QAccessible::State checked;
        checked.checked = true;
        QAccessibleStateChangeEvent event(this, checked);
        QAccessible::updateAccessibility(&event);
    }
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
    // The outline in the theme's text colour, which stands out from its background in a dark
    // theme as in a light one.
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1.5));
    painter.setBrush(lit_ ? litGreen : darkGreen);
    painter.drawEllipse(lamp);
}

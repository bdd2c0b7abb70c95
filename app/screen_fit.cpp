#include "app/screen_fit.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

QPoint fittedPlace(QPoint wanted, QSize frame, const QRect &area)
{
    const int x = std::max(area.left(), std::min(wanted.x(), area.left() + area.width() - frame.width()));
    const int y = std::max(area.top(), std::min(wanted.y(), area.top() + area.height() - frame.height()));
    return {x, y};
}

ScreenFit::ScreenFit(QWidget &window, QPoint wanted) : QObject(&window), window_(window), wanted_(wanted)
{
    window.move(wanted);
    window.installEventFilter(this);
    followTheWindowManager();
}

bool ScreenFit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &window_) {
        if (event->type() == QEvent::Show && !shown_) {
            // Once: a window shown again from the taskbar stays where the operator left it.
            shown_ = true;
            fit();
        } else if (shown_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
                   frameSize() != fittedFrame_) {
            // The window manager has framed the window, or changed its frame: only now is
            // the frame's size known. An operator's move leaves the frame's size alone.
            fit();
        }
    }
    return QObject::eventFilter(watched, event);
}

QSize ScreenFit::frameSize() const
{
    const QWindow *handle = window_.windowHandle();
    return handle ? handle->geometry().size().grownBy(handle->frameMargins()) : window_.frameGeometry().size();
}

void ScreenFit::fit()
{
    const QScreen *screen = window_.screen();
    if (!screen)
        return;
    fittedFrame_ = frameSize();
    const QPoint place = fittedPlace(wanted_, fittedFrame_, screen->availableGeometry());
    // The inside's place, from the frame the window manager has drawn so far: a frame's
    // place given before the frame is known would put the inside there instead.
    QWindow *handle = window_.windowHandle();
    if (!handle || !handle->isVisible()) {
        // Not shown yet: Qt shows the window where the widget stands.
        window_.move(place);
        return;
    }
    const QMargins frame = handle->frameMargins();
    const QPoint inside = place + QPoint(frame.left(), frame.top());
    if (handle->position() != inside)
        handle->setPosition(inside);
}

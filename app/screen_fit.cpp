#include "app/screen_fit.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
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
}

bool ScreenFit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &window_) {
        if (event->type() == QEvent::Show && !shown_) {
            // Once: a window shown again from the taskbar stays where the operator left it.
            shown_ = true;
            fit();
        } else if (shown_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
                   window_.frameGeometry().size() != fittedFrame_) {
            // The window manager has framed the window, or changed its frame: only now is
            // the frame's size known. An operator's move leaves the frame's size alone.
            fit();
        }
    }
    return QObject::eventFilter(watched, event);
}

void ScreenFit::fit()
{
    const QScreen *screen = window_.screen();
    if (!screen)
        return;
    fittedFrame_ = window_.frameGeometry().size();
    const QPoint place = fittedPlace(wanted_, fittedFrame_, screen->availableGeometry());
    if (place != window_.pos())
        window_.move(place);
}

#include "bench/long_run/timed_application.h"

#include <QWidget>
#include <QWindow>

bool TimedApplication::notify(QObject *receiver, QEvent *event)
{
    const QEvent::Type type = event->type();
    const auto start = Clock::now();
    if (type == QEvent::Timer)
        timerStarts_.push_back(start);
    const bool handled = QApplication::notify(receiver, event);
    if (type == QEvent::Timer)
        timerStarts_.pop_back();
    // Widgets repaint through their window's update request; the widget's own is an older path.
    if (type == QEvent::UpdateRequest && window_ != nullptr &&
        (receiver == window_ || receiver == static_cast<QObject *>(window_->windowHandle())))
        repaints_.push_back({start, Clock::now()});
    return handled;
}

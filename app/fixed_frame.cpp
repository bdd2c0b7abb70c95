#include "app/fixed_frame.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QTimer>
#include <QWindow>

namespace {

constexpr Qt::WindowStates kSizeChangingStates = Qt::WindowMaximized | Qt::WindowFullScreen;

} // namespace

FixedFrame::FixedFrame(QWidget &window) : QObject(&window), window_(window)
{
    window.installEventFilter(this);
}

void FixedFrame::yieldToAWaylandMaximise()
{
    // Qt's own title bar on Wayland offers maximise whatever the size limits, and a compositor
    // that grants it ends the connection unless the window takes the size it was given. So the
    // window gives up its limits as soon as maximise is asked for and takes the compositor's
    // size; it asks to leave the state until the compositor has let it go and the window is
    // back at its own size, and then takes its limits back. Compositors that honour the size
    // limits never offer maximise themselves.
    QWindow *handle = window_.windowHandle();
    if (!handle || QGuiApplication::platformName() != QLatin1String("wayland") || leaveMaximised_)
        return;
    leaveMaximised_ = new QTimer(this);
    // Qt passes a request to leave the state on only once it has taken the compositor's state
    // as its own, which it tells no one: the request goes again until it has had its effect.
    leaveMaximised_->setInterval(50);
    connect(leaveMaximised_, &QTimer::timeout, this, [this, handle] {
        // Until the compositor's size has come, its maximised state may still be on the way.
        granted_ = granted_ || window_.size() != size_;
        if (granted_ && window_.size() == size_ && !(handle->windowStates() & kSizeChangingStates)) {
            leaveMaximised_->stop();
            window_.setFixedSize(size_);
        } else {
            handle->setWindowStates(handle->windowStates() & ~kSizeChangingStates);
        }
    });
    connect(handle, &QWindow::windowStateChanged, this, [this](Qt::WindowState state) {
        if ((state & kSizeChangingStates) && !leaveMaximised_->isActive()) {
            window_.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            granted_ = false;
            leaveMaximised_->start();
        }
    });
}

bool FixedFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &window_) {
        switch (event->type()) {
        case QEvent::LayoutRequest:
            // A message box fixes its size again on every layout request, and would undo the
            // yielding to a Wayland maximise.
            if (yieldingToWayland())
                return true;
            break;
        case QEvent::Show:
            if (!size_.isValid())
                size_ = window_.size();
            askForAFixedFrame();
            yieldToAWaylandMaximise();
            break;
        case QEvent::Resize:
            if (yieldingToWayland())
                break;
            // Another client may ask the X server for another size, and a window manager
            // may pass that on whatever the size limits say.
            if (window_.minimumSize() == window_.maximumSize() && window_.size() != window_.minimumSize())
                window_.resize(window_.minimumSize());
            break;
        case QEvent::Move:
            if (restoring_) {
                goBackToItsPlace();
            } else if (!(window_.windowState() & kSizeChangingStates) && window_.size() == window_.minimumSize() &&
                       window_.frameGeometry() != window_.geometry()) {
                normalPlace_ = window_.geometry().topLeft();
            }
            break;
        case QEvent::WindowStateChange:
            if (yieldingToWayland()) {
                break;
            } else if (window_.windowState() & kSizeChangingStates) {
                // The window manager has moved the window to where the full screen or the
                // maximised frame begins: it goes back to where it was, once the window
                // manager has let go of the state and framed it again.
                restoring_ = normalPlace_.has_value();
                window_.setWindowState(window_.windowState() & ~kSizeChangingStates);
                goBackToItsPlace();
            } else if (restoring_) {
                goBackToItsPlace();
            }
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void FixedFrame::goBackToItsPlace()
{
    // The place of the inside, not of the frame: while the window manager holds the state the
    // window has no frame, and the frame comes back around the inside without a move.
    if (window_.windowState() & kSizeChangingStates)
        return;
    if (window_.geometry().topLeft() == *normalPlace_)
        restoring_ = false;
    else if (window_.windowHandle())
        window_.windowHandle()->setPosition(*normalPlace_);
}

bool FixedFrame::yieldingToWayland() const
{
    return leaveMaximised_ && leaveMaximised_->isActive();
}

#include "app/fixed_frame.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformwindow.h>

namespace {

constexpr Qt::WindowStates kSizeChangingStates = Qt::WindowMaximized | Qt::WindowFullScreen;

} // namespace

FixedFrame::FixedFrame(QWidget &window) : QObject(&window), window_(window)
{
    window.installEventFilter(this);
    // A window manager may still move the window after it has let go of a refused state:
    // kwin puts it back where its own record says, at times the place before its frame. Such
    // moves are undone for a while, unless something else (a resize) begins meanwhile.
    restoreSettle_.setSingleShot(true);
    restoreSettle_.setInterval(2000);
    connect(&restoreSettle_, &QTimer::timeout, this, [this] { restoring_ = false; });
}

void FixedFrame::leaveSizeChangingStatesOnWayland()
{
    // A Wayland compositor may put the window in the maximised or full-screen state whatever
    // its size limits (weston's Super+Shift+M, Qt's own title bar, a script), and ends the
    // connection unless the window then commits frames of exactly the size it gave. Qt would
    // clamp that size to the window's limits, so on Wayland the limits are the compositor's
    // alone: Qt lets the window take any size, the compositor is told the fixed one. The
    // window takes the state's size for the moment, asks at once to leave the state, and
    // goes back to its own size in the normal state, where a client chooses its size.
    QWindow *handle = window_.windowHandle();
    if (!handle || QGuiApplication::platformName() != QLatin1String("wayland") || watched_ == handle)
        return;
    watched_ = handle;
    compositorHoldsAState_ = false;
    handle->installEventFilter(this);
    watchedPlatformWindow_ = dynamic_cast<QObject *>(handle->handle());
    if (watchedPlatformWindow_)
        watchedPlatformWindow_->installEventFilter(this);
    connect(handle, &QWindow::windowStateChanged, this, [this](Qt::WindowState state) {
        if (state & kSizeChangingStates)
            leaveTheStateSoon();
    });
    keepTheLimitsWithTheCompositor();
    // A native window built anew takes the state the window had.
    if (handle->windowStates() & kSizeChangingStates)
        leaveTheStateSoon();
}

void FixedFrame::leaveTheStateSoon()
{
    // Once the window has taken the state's size, which comes after the state: the request
    // puts the window in the normal state at once as far as Qt knows, and the window would
    // go back to its own size before the compositor has let go.
    QMetaObject::invokeMethod(this, [this] {
        if (watched_)
            watched_->setWindowStates(watched_->windowStates() & ~kSizeChangingStates);
    }, Qt::QueuedConnection);
}

void FixedFrame::keepTheLimitsOpen()
{
    // A message box fixes its size anew as it likes (setText and the like), with no event.
    if (watched_ && (window_.minimumSize() != QSize(0, 0) || window_.maximumSize() != QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)))
        keepTheLimitsWithTheCompositor();
}

void FixedFrame::keepTheLimitsWithTheCompositor()
{
    if (!watched_)
        return;
    // A message box fixes its size anew with its text: that is its own size from then on.
    if (window_.minimumSize() == window_.maximumSize())
        size_ = window_.minimumSize();
    window_.setMinimumSize(0, 0);
    window_.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    askForAFixedFrame();
    layOutIfWaiting();
}

void FixedFrame::layOutIfWaiting()
{
    if (layoutWaiting_ && !compositorHoldsAState_) {
        layoutWaiting_ = false;
        QCoreApplication::postEvent(&window_, new QEvent(QEvent::LayoutRequest));
    }
}

bool FixedFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched_ && watched == watchedPlatformWindow_) {
        // Qt applies a configure the compositor sent through a call queued on its native
        // window, and clamps the configured size to its limits then: they are open before.
        keepTheLimitsOpen();
    } else if (watched_ && watched == watched_ && event->type() == QEvent::UpdateRequest) {
        // A paint applies a configure that came during the paint before.
        keepTheLimitsOpen();
    } else if (watched_ && watched == watched_ && event->type() == QEvent::Expose) {
        // Qt tells the compositor its own limits again whenever it sees fit.
        keepTheLimitsWithTheCompositor();
        // The expose paints the window at the size the compositor gave: then back.
        if (resizedByTheCompositor_) {
            resizedByTheCompositor_ = false;
            QMetaObject::invokeMethod(this, [this] {
                if (!(window_.windowState() & kSizeChangingStates))
                    window_.resize(size_);
            }, Qt::QueuedConnection);
        }
    } else if (watched_ && watched == watched_ && event->type() == QEvent::WindowStateChange &&
               event->spontaneous()) {
        // The state of the compositor's last configure, which Qt has just taken; the window's
        // own requests change its state at once, before the compositor answers.
        compositorHoldsAState_ = watched_->windowStates() & kSizeChangingStates;
        layOutIfWaiting();
    } else if (watched == &window_) {
        switch (event->type()) {
        case QEvent::LayoutRequest:
            if (watched_) {
                // A message box fixes its size as it handles this, and so takes its own size
                // at once: not while the compositor holds it at the size of a state, which
                // its frames have to keep until the compositor lets go.
                if (compositorHoldsAState_) {
                    layoutWaiting_ = true;
                    return true;
                }
                // The limits are opened again at once, before anything else is handled, a
                // configure above all.
                static_cast<QObject &>(window_).event(event);
                keepTheLimitsWithTheCompositor();
                return true;
            }
            break;
        case QEvent::Show:
            if (!size_.isValid())
                size_ = window_.size();
            askForAFixedFrame();
            leaveSizeChangingStatesOnWayland();
            break;
        case QEvent::Resize:
            if (watched_) {
                // A resize the compositor asks for in the normal state is undone once the
                // window has shown it: a compositor that frames a window itself (sway) fits
                // the frame to the window again only when the window's size changes.
                resizedByTheCompositor_ = !(window_.windowState() & kSizeChangingStates) && window_.size() != size_;
            } else if (window_.minimumSize() == window_.maximumSize() && window_.size() != window_.minimumSize()) {
                // Another client may ask the X server for another size, and a window manager
                // may pass that on whatever the size limits say.
                if (!(window_.windowState() & kSizeChangingStates)) {
                    restoring_ = false;
                    restoreSettle_.stop();
                }
                window_.resize(window_.minimumSize());
            }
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
            if (watched_) {
                break;  // on Wayland, where the window has no place of its own
            } else if (window_.windowState() & kSizeChangingStates) {
                // The window manager has moved the window to where the full screen or the
                // maximised frame begins: it goes back to where it was, once the window
                // manager has let go of the state and framed it again.
                restoring_ = normalPlace_.has_value();
                if (restoring_)
                    restoreSettle_.start();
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
    // A window manager may impose the state before it has ever framed the window: then there
    // is no place of its own to go back to, and the window manager frames it where it likes.
    if (!normalPlace_) {
        restoring_ = false;
        restoreSettle_.stop();
        return;
    }
    if (window_.windowState() & kSizeChangingStates)
        return;
    // The place of the inside, not of the frame: while the window manager holds the state the
    // window has no frame, and the frame comes back around the inside without a move.
    if (window_.geometry().topLeft() != *normalPlace_ && window_.windowHandle())
        window_.windowHandle()->setPosition(*normalPlace_);
}

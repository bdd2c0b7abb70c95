#include "app/screen_fit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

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
    // An X window manager says what its frame adds in _NET_FRAME_EXTENTS, which may change
    // without the window moving: then Qt's idea of the frame is not brought up to date.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (xcb_connection_t *connection = x11 ? x11->connection() : nullptr) {
        const char name[] = "_NET_FRAME_EXTENTS";
        const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, std::strlen(name), name);
        if (xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr)) {
            frameExtentsAtom_ = reply->atom;
            std::free(reply);
        }
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
}

ScreenFit::~ScreenFit()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
}

bool ScreenFit::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (!shown_ || frameExtentsAtom_ == 0 || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const std::uint8_t type = event->response_type & 0x7f;
    if (!window_.windowHandle())
        return false;
    if (type == XCB_PROPERTY_NOTIFY) {
        const auto *notify = static_cast<const xcb_property_notify_event_t *>(message);
        if (notify->atom == frameExtentsAtom_ && notify->window == window_.winId()) {
            // Once Qt has taken the new extents in.
            QMetaObject::invokeMethod(this, [this] {
                if (frameSize() != fittedFrame_)
                    fit();
            }, Qt::QueuedConnection);
        }
    } else if (type == XCB_MAP_NOTIFY && !mapped_) {
        // A window manager may place a window by its own rules when it maps it, over the
        // place asked for (mutter does so with a dialog): once mapped, it is moved there.
        const auto *notify = static_cast<const xcb_map_notify_event_t *>(message);
        if (notify->window == window_.winId()) {
            mapped_ = true;
            QMetaObject::invokeMethod(this, &ScreenFit::fit, Qt::QueuedConnection);
        }
    }
    return false;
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

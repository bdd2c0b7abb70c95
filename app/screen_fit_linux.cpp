#include "app/screen_fit.h"

#include "app/wayland_modal_dialog.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

// An X window manager says what its frame adds in _NET_FRAME_EXTENTS, which may change
// without the window moving: then Qt's idea of the frame is not brought up to date. And it
// may place a window by its own rules when it maps it.
class XWindowFrameWatch : public QObject, public QAbstractNativeEventFilter {
public:
    XWindowFrameWatch(ScreenFit &fit, xcb_connection_t *connection) : QObject(&fit), fit_(fit)
    {
        const char name[] = "_NET_FRAME_EXTENTS";
        const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, std::strlen(name), name);
        if (xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr)) {
            frameExtentsAtom_ = reply->atom;
            std::free(reply);
        }
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~XWindowFrameWatch() override
    {
        if (QCoreApplication *application = QCoreApplication::instance())
            application->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (!fit_.shown_ || frameExtentsAtom_ == 0 || eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        const std::uint8_t type = event->response_type & 0x7f;
        if (!fit_.window_.windowHandle())
            return false;
        if (type == XCB_PROPERTY_NOTIFY) {
            const auto *notify = static_cast<const xcb_property_notify_event_t *>(message);
            if (notify->atom == frameExtentsAtom_ && notify->window == fit_.window_.winId()) {
                // Once Qt has taken the new extents in.
                QMetaObject::invokeMethod(&fit_, [this] {
                    if (fit_.frameSize() != fit_.fittedFrame_)
                        fit_.fit();
                }, Qt::QueuedConnection);
            }
        } else if (type == XCB_MAP_NOTIFY && !fit_.mapped_) {
            // A window manager may place a window by its own rules when it maps it, over the
            // place asked for (mutter does so with a dialog): once mapped, it is moved there.
            const auto *notify = static_cast<const xcb_map_notify_event_t *>(message);
            if (notify->window == fit_.window_.winId()) {
                fit_.mapped_ = true;
                QMetaObject::invokeMethod(&fit_, &ScreenFit::fit, Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    ScreenFit &fit_;
    std::uint32_t frameExtentsAtom_ = 0;
};

// A Wayland client has no say in where its windows go: the compositor places each one when its
// first frame comes, and some centre a modal dialog over its parent once told that it is one.
class WaylandDialogWatch : public QObject {
public:
    explicit WaylandDialogWatch(QWidget &window) : QObject(&window), window_(window) { window.installEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &window_ && event->type() == QEvent::Show) {
            // Qt builds the native window anew when the window's flags change.
            if (QWindow *handle = window_.windowHandle(); handle && handle != watched_) {
                watched_ = handle;
                handle->installEventFilter(this);
            }
        } else if (watched == watched_ && event->type() == QEvent::Expose && window_.isModal() &&
                   watched_->transientParent()) {
            // Before the window paints its first frame.
            tellCompositorItIsAModalDialog(*watched_);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget &window_;
    QPointer<QWindow> watched_;
};

void ScreenFit::followTheWindowManager()
{
    if (QGuiApplication::platformName() == QLatin1String("wayland")) {
        new WaylandDialogWatch(window_);
        return;
    }
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (xcb_connection_t *connection = x11 ? x11->connection() : nullptr)
        new XWindowFrameWatch(*this, connection);
}

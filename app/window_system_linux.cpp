/*
 * Probes the displays in a fixed order, X first and then Wayland, by connecting to each and
 * closing the connection again, and hands the choice to Qt through QT_QPA_PLATFORM. It has to run
 * before the QApplication is constructed, because Qt reads that variable when it loads its
 * platform plugin. A platform already set in the environment skips both probes.
 */
#include "app/window_system.h"

#include <QGuiApplication>
#include <QString>
#include <string>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

bool xDisplayAnswers(const char *name)
{
    // xcb_connect returns a connection object even when it fails, so the error is asked for
    // separately and the object is released either way.
    xcb_connection_t *connection = xcb_connect(name, nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

// The compositor's socket, named as Wayland clients find it: absolute, or in XDG_RUNTIME_DIR.
bool waylandDisplayAnswers(const char *name)
{
    std::string path = name;
    if (path.empty())
        return false;
    if (path.front() != '/') {
        const char *runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime)
            return false;
        // With XDG_RUNTIME_DIR at /run/user/1000, the name wayland-0 becomes
        // /run/user/1000/wayland-0.
        path = std::string(runtime) + '/' + path;
    }
    sockaddr_un address{};
    // An equal size is refused too, to keep a byte for the terminating zero: of Linux's 108 bytes,
    // a path may fill 107.
    if (path.size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    const int socketFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socketFd < 0)
        return false;
    const bool answers = ::connect(socketFd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    close(socketFd);
    return answers;
}

} // namespace

bool prepareWindowSystem()
{
    QGuiApplication::setDesktopFileName(QStringLiteral("meltrion"));
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    const QByteArray x = qgetenv("DISPLAY");
    // Without WAYLAND_DISPLAY, Wayland clients look for the compositor under this name.
    const QByteArray wayland = qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? QByteArray("wayland-0")
                                                                               : qgetenv("WAYLAND_DISPLAY");
    if (!x.isEmpty() && xDisplayAnswers(x.constData())) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        return true;
    }
    if (waylandDisplayAnswers(wayland.constData())) {
        qputenv("QT_QPA_PLATFORM", "wayland");
        return true;
    }
    const QString waylandName = QString::fromLocal8Bit(wayland);
    const QString why = x.isEmpty()
        ? QStringLiteral("DISPLAY is not set, and the Wayland display %1 does not answer").arg(waylandName)
        : QStringLiteral("neither the X display %1 nor the Wayland display %2 answers")
              .arg(QString::fromLocal8Bit(x), waylandName);
    std::fprintf(stderr, "Meltrion: no display to show the window on: %s\n", why.toLocal8Bit().constData());
    return false;
}

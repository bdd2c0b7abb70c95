// Starts a program and waits until the X server maps a top-level window with the given name;
// prints the program's PID and the milliseconds from just before the start to the map, and
// leaves the program running. Exits 1, stopping the program, when no such window appears
// within 10 s.
// usage: launch_until_mapped WINDOW_NAME PROGRAM [ARG]...

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double NowMillis()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

std::string TextProperty(Display *display, Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, AnyPropertyType, &type, &format, &items,
                           &after, &data) == Success &&
        data != nullptr && format == 8)
        text.assign(reinterpret_cast<char *>(data), items);
    if (data != nullptr)
        XFree(data);
    return text;
}

bool Named(Display *display, Window window, const std::string &name)
{
    return TextProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False)) == name ||
           TextProperty(display, window, XA_WM_NAME) == name;
}

// Ignores errors about windows that went away between the event and the question.
int IgnoreErrors(Display *, XErrorEvent *) { return 0; }

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fputs("usage: launch_until_mapped WINDOW_NAME PROGRAM [ARG]...\n", stderr);
        return 2;
    }
    const std::string name = argv[1];
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("launch_until_mapped: no X display\n", stderr);
        return 2;
    }
    XSetErrorHandler(IgnoreErrors);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const double start = NowMillis();
    const pid_t child = fork();
    if (child == 0) {
        close(ConnectionNumber(display));
        execvp(argv[2], argv + 2);
        _exit(127);
    }

    const double deadline = start + 10000;
    const int fd = ConnectionNumber(display);
    while (NowMillis() < deadline) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            // A window mapped before it has its name is watched until the name comes.
            if (event.type == MapNotify && event.xmap.event == root) {
                if (Named(display, event.xmap.window, name)) {
                    std::printf("%d %.1f\n", static_cast<int>(child), NowMillis() - start);
                    return 0;
                }
                XSelectInput(display, event.xmap.window, PropertyChangeMask);
            } else if (event.type == PropertyNotify && Named(display, event.xproperty.window, name)) {
                std::printf("%d %.1f\n", static_cast<int>(child), NowMillis() - start);
                return 0;
            }
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        timeval wait{0, 10000};
        select(fd + 1, &readable, nullptr, nullptr, &wait);
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "launch_until_mapped: %s ended before its window was mapped\n", argv[2]);
            return 1;
        }
    }
    kill(child, SIGTERM);
    std::fprintf(stderr, "launch_until_mapped: no window named %s within 10 s\n", name.c_str());
    return 1;
}

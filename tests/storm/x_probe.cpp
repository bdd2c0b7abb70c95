// Looks at a running window from outside, for scripts that drive it under an X server with no
// window manager:
//   x-probe ping WINDOW TIMEOUT_MS   sends the window's client a _NET_WM_PING and prints how many
//                                    milliseconds its event loop took to answer (exit 1: none
//                                    within the timeout). Unlike a property read, which the
//                                    X server answers alone, this needs the program itself.
//   x-probe look FIELD...            prints one value per FIELD, read from the screen:
//                                    px:X,Y          the pixel's "R,G,B"
//                                    ink:X,Y,W,H     how many pixels of the area are dark (text)
//                                    cols:X,Y,W,H    the dark pixels of each column, joined by '.':
//                                                    a text's shape, to tell one caption from another
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "x_ping.h"

namespace {

int Ping(Display *display, Window window, int timeoutMs)
{
    const double ms = PingWindow(display, window, timeoutMs);
    if (ms < 0) {
        std::printf("timeout\n");
        return 1;
    }
    std::printf("%.1f\n", ms);
    return 0;
}

struct Rgb {
    unsigned red, green, blue;
};

Rgb PixelAt(XImage *image, int x, int y)
{
    const unsigned long pixel = XGetPixel(image, x, y);
    // Xvfb's 24-bit TrueColor screen: 8 bits per channel.
    return {unsigned((pixel >> 16) & 0xff), unsigned((pixel >> 8) & 0xff), unsigned(pixel & 0xff)};
}

bool Look(Display *display, const char *field)
{
    const Window root = DefaultRootWindow(display);
    int x = 0, y = 0, w = 1, h = 1;
    if (std::sscanf(field, "px:%d,%d", &x, &y) == 2) {
        XImage *image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return false;
        const Rgb c = PixelAt(image, 0, 0);
        std::printf("%u,%u,%u", c.red, c.green, c.blue);
        XDestroyImage(image);
        return true;
    }
    const bool ink = std::sscanf(field, "ink:%d,%d,%d,%d", &x, &y, &w, &h) == 4;
    const bool cols = !ink && std::sscanf(field, "cols:%d,%d,%d,%d", &x, &y, &w, &h) == 4;
    if ((ink || cols) && w > 0 && h > 0) {
        XImage *image = XGetImage(display, root, x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
        if (!image)
            return false;
        int total = 0;
        for (int col = 0; col < w; ++col) {
            int dark = 0;
            for (int row = 0; row < h; ++row) {
                const Rgb c = PixelAt(image, col, row);
                if (c.red * 299 + c.green * 587 + c.blue * 114 < 110 * 1000)
                    ++dark;
            }
            if (cols)
                std::printf(col ? ".%d" : "%d", dark);
            total += dark;
        }
        if (ink)
            std::printf("%d", total);
        XDestroyImage(image);
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3 || (std::strcmp(argv[1], "ping") != 0 && std::strcmp(argv[1], "look") != 0)) {
        std::fprintf(stderr, "usage: x-probe ping WINDOW TIMEOUT_MS | x-probe look FIELD...\n");
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "x-probe: cannot open the display\n");
        return 2;
    }
    int status = 0;
    if (std::strcmp(argv[1], "ping") == 0) {
        const int timeoutMs = argc > 3 ? std::atoi(argv[3]) : 1000;
        status = Ping(display, std::strtoul(argv[2], nullptr, 0), timeoutMs);
    } else {
        for (int i = 2; i < argc; ++i) {
            if (i > 2)
                std::printf(" ");
            if (!Look(display, argv[i])) {
                std::fprintf(stderr, "x-probe: cannot read %s\n", argv[i]);
                status = 2;
                break;
            }
        }
        std::printf("\n");
    }
    XCloseDisplay(display);
    return status;
}

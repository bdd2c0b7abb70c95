#include "x_ping.h"

#include <X11/Xatom.h>
#include <poll.h>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

double PingWindow(Display *display, Window window, int timeoutMs)
{
    const Window root = DefaultRootWindow(display);
    // Qt sends its answer to the root window for StructureNotify (some versions: SubstructureNotify)
    // or SubstructureRedirect listeners; a window manager, if any, would hold the latter.
    XSelectInput(display, root, StructureNotifyMask | SubstructureNotifyMask);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    // A stamp of our own, so that an answer to somebody else's ping, or to an earlier one of
    // ours that came too late, does not count.
    static std::atomic<long> pings{0};
    const long stamp = static_cast<long>((Clock::now().time_since_epoch().count() + ++pings) & 0x3fffffff);

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(ping);
    event.xclient.data.l[1] = stamp;
    event.xclient.data.l[2] = static_cast<long>(window);
    const auto start = Clock::now();
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);

    const auto deadline = start + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        while (XPending(display)) {
            XEvent answer;
            XNextEvent(display, &answer);
            if (answer.type == ClientMessage && answer.xclient.message_type == protocols &&
                static_cast<Atom>(answer.xclient.data.l[0]) == ping && answer.xclient.data.l[1] == stamp)
                return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return -1;
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        poll(&p, 1, static_cast<int>(left));
    }
}

PingRecorder::PingRecorder(Window window, std::chrono::milliseconds period, int timeoutMs)
    : display_(XOpenDisplay(nullptr))
{
    if (!display_)
        throw std::runtime_error("cannot open the X display");
    thread_ = std::thread([this, window, period, timeoutMs] { Run(window, period, timeoutMs); });
}

PingRecorder::~PingRecorder()
{
    Stop();
    XCloseDisplay(display_);
}

std::vector<PingRecorder::Answer> PingRecorder::Answers() const
{
    std::lock_guard<std::mutex> lock(answersMutex_);
    return answers_;
}

void PingRecorder::Stop()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

void PingRecorder::Run(Window window, std::chrono::milliseconds period, int timeoutMs)
{
    auto next = Clock::now();
    while (!stop_) {
        const auto sent = Clock::now();
        const double ms = PingWindow(display_, window, timeoutMs);
        {
            std::lock_guard<std::mutex> lock(answersMutex_);
            answers_.push_back({sent, ms});
        }
        // A ping held up past its period is followed by the next at once.
        next = std::max(next + period, Clock::now());
        std::this_thread::sleep_until(next);
    }
}

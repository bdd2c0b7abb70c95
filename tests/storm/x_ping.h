#pragma once

#include <X11/Xlib.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

// _NET_WM_PING, a window manager's "are you still there?": the window's client answers it from
// its event loop, so the time to the answer is how long that loop was held up. Sent as a window
// manager sends it, with none running (one would take the answers, which go to the root window).

// One ping to the client of `window`: the milliseconds until its answer, or a negative value
// when none came within `timeoutMs`.
double PingWindow(Display *display, Window window, int timeoutMs);

// Pings a window every `period` from a connection and a thread of its own, until stopped.
class PingRecorder {
public:
    struct Answer {
        std::chrono::steady_clock::time_point sent;
        double ms;  // negative: no answer within the timeout
    };

    // Raises std::runtime_error when the display named by DISPLAY cannot be opened.
    PingRecorder(Window window, std::chrono::milliseconds period, int timeoutMs = 2000);
    ~PingRecorder();
    PingRecorder(const PingRecorder &) = delete;
    PingRecorder &operator=(const PingRecorder &) = delete;

    // Every answer so far, oldest first.
    std::vector<Answer> Answers() const;
    void Stop();

private:
    void Run(Window window, std::chrono::milliseconds period, int timeoutMs);

    Display *display_;
    mutable std::mutex answersMutex_;
    std::vector<Answer> answers_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

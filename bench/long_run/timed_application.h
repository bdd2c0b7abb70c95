#pragma once

#include <QApplication>
#include <chrono>
#include <vector>

// The application object, timing what the event loop hands out: each timer event (so that a
// tick's handler can ask when the timer event that ran it began), and each repaint of one
// window (its update request: painting the dirty widgets and flushing them).
class TimedApplication : public QApplication {
public:
    using Clock = std::chrono::steady_clock;
    struct Span {
        Clock::time_point start, end;
    };

    TimedApplication(int &argc, char **argv) : QApplication(argc, argv) {}

    void WatchRepaintsOf(QWidget *window) { window_ = window; }
    const std::vector<Span> &Repaints() const { return repaints_; }

    // When the innermost timer event now being delivered began.
    Clock::time_point TimerEventStart() const { return timerStarts_.back(); }

    bool notify(QObject *receiver, QEvent *event) override;

private:
    QWidget *window_ = nullptr;
    std::vector<Span> repaints_;
    std::vector<Clock::time_point> timerStarts_;
};

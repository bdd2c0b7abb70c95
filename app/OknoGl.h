#pragma once

#include <QWidget>
#include <memory>

#include "serial/com_port.h"
#include "ui_OknoGl.h"

class PollWorker;
class QCloseEvent;
class TFastLineSeries;
class TTimer;
struct TickOutcome;

// The main window. The components placed on it (ButtonOpen, ComComboBox, ComboBoxTime,
// Chart, GroupBox1, ComLed1, GroupBox2, ButtonClear, ButtonPrint) are members straight from
// its form, OknoGl.ui; the rest are its own. Its handlers are the whole of the program's
// logic, each run through dispatch() (app/dispatch.h).
class TForm1 : public QWidget, public Ui::TForm1 {
    Q_OBJECT
public:
    TComPort ComPort;
    TTimer *Timer;
    // The chart's two series, by their Polish names: SeriesNap (napięcie) the voltage readings,
    // SeriesPrad (prąd) the current readings.
    TFastLineSeries *SeriesPrad;
    TFastLineSeries *SeriesNap;

    void ButtonOpenClick();
    void TimerTimer();
    void FormClose();
    void ComboBoxTimeSelect();
    void ButtonClearClick();
    void ButtonPrintClick();

    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // A tick's readings on the chart, then its error, as the tick itself would have raised it.
    void tickEnded(const TickOutcome &outcome);
    // The chart's description for screen readers: its latest reading.
    void describeReadings();

    // The ticks' exchanges with the supply, off the window's thread. Declared last, so that it
    // is gone, its thread with it, before the port and the series it serves.
    std::unique_ptr<PollWorker> poller_;
};

// The application's one main window, while it exists. Like TForm1 and its members, it keeps
// the name the window has always had rather than this code's own naming style.
extern TForm1 *Form1;

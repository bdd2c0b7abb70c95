#pragma once

#include <QWidget>

#include "serial/com_port.h"
#include "ui_OknoGl.h"

class QCloseEvent;
class TFastLineSeries;
class TTimer;

// The main window. The components placed on it (ButtonOpen, ComComboBox, ComboBoxTime,
// Chart, GroupBox1, ComLed1, GroupBox2, ButtonClear, ButtonPrint) are members straight from
// its form, OknoGl.ui; the rest are its own. Its handlers are the whole of the program's
// logic, each run through dispatch() (app/dispatch.h).
class TForm1 : public QWidget, public Ui::TForm1 {
    Q_OBJECT
public:
    TComPort ComPort;
    TTimer *Timer;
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
    // The chart's description for screen readers: its latest reading.
    void describeReadings();
};

// The application's one main window, while it exists. Like TForm1 and its members, it keeps
// the name the window has always had rather than this code's own naming style.
extern TForm1 *Form1;

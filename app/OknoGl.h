#pragma once

#include <QWidget>

#include "app/button.h"
#include "serial/com_port.h"

class QCloseEvent;
class QGroupBox;
class TChart;
class TComboBox;
class TComComboBox;
class TComLed;
class TFastLineSeries;
class TTimer;

// The main window. Its members are the components placed on it, built from OknoGl.ui;
// its handlers are the whole of the program's logic, each run through Dispatch.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    TButton *ButtonOpen;
    TComPort ComPort;
    TComComboBox *ComComboBox;
    TComboBox *ComboBoxTime;
    TTimer *Timer;
    TChart *Chart;
    TFastLineSeries *SeriesPrad;
    TFastLineSeries *SeriesNap;
    QGroupBox *GroupBox1;
    TComLed *ComLed1;
    QGroupBox *GroupBox2;
    TButton *ButtonClear;
    TButton *ButtonPrint;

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
};

// The application's one main window, while it exists.
extern TForm1 *Form1;

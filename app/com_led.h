#pragma once

#include <QWidget>

class TComPort;

// The connection lamp: green while its port's line is up, dark while it is down, whoever
// opened or closed it. A lost line (the device gone while the port is still the program's) is
// down: nothing reaches the supply, whatever the button says. It only schedules a repaint
// when the line changes, so no other event runs while the port is being opened or closed.
// A screen reader hears it as "Connection", connected or not connected.
class TComLed : public QWidget {
    Q_OBJECT
public:
    explicit TComLed(QWidget *parent = nullptr);

    void setComPort(TComPort &port);

    bool isLit() const { return lit_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showLine(bool lit);

    bool lit_ = false;
};

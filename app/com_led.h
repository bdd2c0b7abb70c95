#pragma once

#include <QWidget>

class TComPort;

// The connection lamp: green while its port is open, dark while it is closed, whoever opened
// or closed it. It only schedules a repaint when the port changes, so no other event runs
// while the port is being opened or closed.
class TComLed : public QWidget {
    Q_OBJECT
public:
    explicit TComLed(QWidget *parent = nullptr);

    void SetComPort(TComPort &port);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool lit_ = false;
};

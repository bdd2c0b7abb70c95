#pragma once

#include <QObject>
#include <QTimer>

// The poll timer. It is restarted only when its interval or its enabled flag really changes,
// so that choosing the interval already in effect keeps the ticks in their rhythm.
class TTimer : public QObject {
    Q_OBJECT
public:
    explicit TTimer(QObject *parent = nullptr);

    int interval() const;  // milliseconds; 1000 until set
    void setInterval(int milliseconds);
    bool isEnabled() const;
    void setEnabled(bool enabled);

signals:
    void OnTimer();

private:
    QTimer timer_;
};

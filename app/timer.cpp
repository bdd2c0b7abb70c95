#include "app/timer.h"

TTimer::TTimer(QObject *parent) : QObject(parent)
{
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &TTimer::OnTimer);
}

int TTimer::interval() const
{
    return timer_.interval();
}

void TTimer::setInterval(int milliseconds)
{
    // QTimer restarts a running timer even when given the interval it already has.
    if (milliseconds != timer_.interval())
        timer_.setInterval(milliseconds);
}

bool TTimer::isEnabled() const
{
    return timer_.isActive();
}

void TTimer::setEnabled(bool enabled)
{
    if (enabled == timer_.isActive())
        return;
    if (enabled)
        timer_.start();
    else
        timer_.stop();
}

// Timer over QTimer.
#include "platform/Timer.h"

// Relays each timeout of a precise QTimer to onTimer when a handler is set; SetEnabled leaves a
// running interval untouched.
QtTimer::QtTimer(int intervalMs)
{
    timer_.setInterval(intervalMs);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (onTimer)
            onTimer();
    });
}

void QtTimer::SetEnabled(bool on)
{
    if (!on)
        timer_.stop();
    else if (!timer_.isActive())
        timer_.start();
}

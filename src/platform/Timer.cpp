// Timer over QTimer.
#include "platform/Timer.h"

#include <utility>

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
    if (!on) {
        timer_.stop();
        if (pendingInterval_ >= 0)
            timer_.setInterval(std::exchange(pendingInterval_, -1));
    } else if (!timer_.isActive()) {
        timer_.start();
    }
}

void QtTimer::SetInterval(int ms)
{
    // QTimer::setInterval restarts an active timer from now; an armed retry must keep its time.
    if (!timer_.isActive())
        timer_.setInterval(ms);
    else
        pendingInterval_ = ms;
}

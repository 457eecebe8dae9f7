// A window timer as the program uses it: enabled or not, one fixed interval, one handler.
#pragma once

#include "platform/Event.h"

#include <QTimer>

class Timer {
public:
    virtual ~Timer() = default;
    // Enabling an enabled timer does not restart it: it still fires one interval
    // after it was first enabled.
    virtual void SetEnabled(bool on) = 0;
    virtual bool Enabled() const = 0;
    virtual int Interval() const = 0;
    // Takes effect the next time the timer is enabled; an enabled timer keeps its due time.
    virtual void SetInterval(int ms) = 0;

    Event<void()> onTimer;
};

class QtTimer final : public Timer {
public:
    explicit QtTimer(int intervalMs);
    void SetEnabled(bool on) override;
    bool Enabled() const override { return timer_.isActive(); }
    int Interval() const override { return timer_.interval(); }
    void SetInterval(int ms) override;

private:
    QTimer timer_;
    int pendingInterval_ = -1; // set while active, applied once stopped
};

// A clock whose time moves only when the code under test sleeps or the test says so,
// with timers and scheduled actions that fire inside PumpEvents().
#pragma once

#include "platform/Clock.h"
#include "platform/Timer.h"

#include <functional>
#include <vector>

class FakeTimer;

class FakeClock final : public Clock {
public:
    uint32_t TickCount() override { return now; }
    void SleepMs(int ms) override { now += uint32_t(ms > 0 ? ms : 0); }
    void PumpEvents() override;
    QDateTime Now() override { return base.addMSecs(qint64(now - baseTick)); }

    // Runs fn in the first PumpEvents() at or after tick t.
    void At(uint32_t t, std::function<void()> fn);
    // Lets time pass as an idle event loop would: pumps every stepMs until ms have passed.
    void RunFor(uint32_t ms, uint32_t stepMs = 10);

    uint32_t now = 0;
    uint32_t baseTick = 0;
    QDateTime base{QDate(2024, 1, 7), QTime(9, 5, 3, 250)};
    int pumps = 0;

private:
    friend class FakeTimer;
    struct Action {
        uint32_t due;
        std::function<void()> fn;
    };
    std::vector<Action> actions_;
    std::vector<FakeTimer*> timers_;
};

class FakeTimer final : public Timer {
public:
    FakeTimer(FakeClock& clock, int intervalMs);
    ~FakeTimer() override;
    void SetEnabled(bool on) override;
    bool Enabled() const override { return enabled_; }
    int Interval() const override { return interval_; }
    void SetInterval(int ms) override { interval_ = ms; }
    uint32_t Due() const { return due_; }

private:
    friend class FakeClock;
    FakeClock& clock_;
    int interval_;
    bool enabled_ = false;
    uint32_t due_ = 0;
};

// Time and waiting: the 32-bit millisecond counter, a sleep, the event pump and the local time.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <cstdint>

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds on a 32-bit counter that wraps; take differences with ElapsedMs.
    virtual uint32_t TickCount() = 0;
    virtual void SleepMs(int ms) = 0;
    // Runs every pending window, timer and socket event, then returns.
    virtual void PumpEvents() = 0;
    // Local date and time.
    virtual QDateTime Now() = 0;
};

// Wrap-safe elapsed time on the 32-bit counter.
constexpr uint32_t ElapsedMs(uint32_t start, uint32_t now) { return now - start; }

// Local time from UTC with the zone's offset kept for up to a second: finding the offset stats
// the zone file on every call, which a flood of lines would pay for each line. The offset is read
// again after a second, when the wall clock leaves the second it was read for (it jumped, or time
// passed), when TZ changes, and throughout a second in which the offset changes (daylight saving).
class LocalTimeCache {
public:
    static constexpr qint64 HoldMs = 1000;
    // The local date and time at utcMs; steadyMs comes from a clock that never jumps.
    QDateTime At(qint64 utcMs, qint64 steadyMs);

private:
    qint64 validFrom_ = 0;
    qint64 validUntil_ = 0; // [validFrom_, validUntil_) in UTC milliseconds
    qint64 readAtSteady_ = 0;
    int offsetSeconds_ = 0;
    QByteArray tz_;
    bool tzSet_ = false;
};

// The real clock: QElapsedTimer, QThread::msleep and QCoreApplication::processEvents.
class SystemClock final : public Clock {
public:
    SystemClock();
    uint32_t TickCount() override;
    void SleepMs(int ms) override;
    void PumpEvents() override;
    QDateTime Now() override;

private:
    QElapsedTimer steady_;
    LocalTimeCache localTime_;
};

// Time and waiting: the 32-bit millisecond counter, a sleep, the event pump and the local time.
#pragma once

#include <QDateTime>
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

// The real clock: QElapsedTimer, QThread::msleep and QCoreApplication::processEvents.
class SystemClock final : public Clock {
public:
    uint32_t TickCount() override;
    void SleepMs(int ms) override;
    void PumpEvents() override;
    QDateTime Now() override;
};

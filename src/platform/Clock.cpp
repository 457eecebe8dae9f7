// The real clock over Qt.
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdlib>

uint32_t SystemClock::TickCount()
{
    static QElapsedTimer since = [] { QElapsedTimer t; t.start(); return t; }();
    return uint32_t(since.elapsed());
}

void SystemClock::SleepMs(int ms)
{
    QThread::msleep(ulong(ms > 0 ? ms : 0));
}

void SystemClock::PumpEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

SystemClock::SystemClock()
{
    steady_.start();
}

QDateTime SystemClock::Now()
{
    return localTime_.At(QDateTime::currentMSecsSinceEpoch(), steady_.elapsed());
}

namespace {

int OffsetAt(qint64 utcMs)
{
    return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::LocalTime).offsetFromUtc();
}

} // namespace

QDateTime LocalTimeCache::At(qint64 utcMs, qint64 steadyMs)
{
    const char* tz = std::getenv("TZ");
    const bool sameZone = (tz != nullptr) == tzSet_ && (!tz || tz_ == tz);
    if (!sameZone || utcMs < validFrom_ || utcMs >= validUntil_ || steadyMs - readAtSteady_ >= HoldMs ||
        steadyMs < readAtSteady_) {
        tzSet_ = tz != nullptr;
        tz_ = tz ? QByteArray(tz) : QByteArray();
        readAtSteady_ = steadyMs;
        offsetSeconds_ = OffsetAt(utcMs);
        // Zones change their offset at most once within a second: the same offset a second on
        // holds for the whole second; otherwise this second is read call by call.
        const bool steadyOffset = OffsetAt(utcMs + HoldMs) == offsetSeconds_;
        validFrom_ = utcMs;
        validUntil_ = steadyOffset ? utcMs + HoldMs : utcMs;
    }
    return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::OffsetFromUTC, offsetSeconds_);
}

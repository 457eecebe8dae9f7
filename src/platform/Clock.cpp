// The real clock over Qt.
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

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

QDateTime SystemClock::Now()
{
    return QDateTime::currentDateTime();
}

// One subscriber per event: binding, unbinding and binding anew, and a second binding stopped in debug builds.
#include "platform/Event.h"

#include <gtest/gtest.h>

#include <QString>

TEST(Event, TheBoundHandlerIsCalledUntilItIsUnbound)
{
    Event<void(const QString&)> onLine;
    EXPECT_FALSE(onLine);
    QString got;
    onLine = [&](const QString& line) { got += line; };
    ASSERT_TRUE(onLine);
    onLine(QStringLiteral("a"));
    onLine = nullptr;
    EXPECT_FALSE(onLine);
    onLine = [&](const QString& line) { got += line.toUpper(); }; // bound anew once the first let go
    onLine(QStringLiteral("b"));
    EXPECT_EQ(got, QStringLiteral("aB"));
}

TEST(Event, ASecondSubscriberIsAFaultInDebugBuilds)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the check is compiled into debug builds only";
#else
    Event<void()> onDataArrival;
    onDataArrival = [] {};
    EXPECT_DEATH(onDataArrival = [] {}, "one subscriber");
    onDataArrival = nullptr; // unbinding an unbound event is no second subscriber
    onDataArrival = nullptr;
    onDataArrival = [] {};
    EXPECT_TRUE(onDataArrival);
#endif
}

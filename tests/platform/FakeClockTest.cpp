// The fake clock's timers behave as the window timers the program relies on.
#include "support/FakeClock.h"

#include <gtest/gtest.h>

TEST(FakeClock, EnablingAnEnabledTimerDoesNotRestartIt)
{
    FakeClock clock;
    FakeTimer retry(clock, 30000);
    int fired = 0;
    retry.onTimer = [&] { ++fired; retry.SetEnabled(false); };
    retry.SetEnabled(true);
    clock.RunFor(20000);
    retry.SetEnabled(true);
    clock.RunFor(9990);
    EXPECT_EQ(fired, 0);
    clock.RunFor(10);
    EXPECT_EQ(fired, 1);
    clock.RunFor(60000);
    EXPECT_EQ(fired, 1);
}

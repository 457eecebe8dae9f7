// The notification rate rule on the fake clock, and what a notification says.
#include "support/FakeClock.h"
#include "support/FakeNotificationService.h"
#include "notify/Notifier.h"

#include <gtest/gtest.h>

namespace {

// Drives a notifier by hand-set ticks and checks both its answer and what reached the recording
// service. LineAt moves the clock and then sends a line, so a test is a sequence of ticks with
// expected answers. Each TEST_F gets a fresh fixture and so starts with nothing shown. The body
// test needs no fixture and calls NotificationBody directly.
const QString Nul(1, QChar(0));

struct NotifierTest : ::testing::Test {
    FakeClock clock;
    FakeNotificationService service;
    // Must stay below service and clock: members are initialised in declaration order, and this
    // one is built from both.
    Notifier notifier{service, clock};

    // A line at tick t; true when it was notified.
    bool LineAt(uint32_t t, const QString& text = "hi" + Nul)
    {
        clock.now = t;
        return notifier.ChannelMessage("bob", text);
    }
};

TEST_F(NotifierTest, ABurstGivesOneNotificationAnIntervalAndTheFirstLineOfItIsTheOneShown)
{
    EXPECT_TRUE(LineAt(100, "first" + Nul));
    // Refused lines must not restart the interval, or the line after the loop would be refused
    // too.
    for (uint32_t t = 100; t < 100 + NotifyIntervalMs; t += 50)
        EXPECT_FALSE(LineAt(t, "more" + Nul)) << "at " << t;
    EXPECT_TRUE(LineAt(100 + NotifyIntervalMs, "later" + Nul)) << "the interval is measured from the last one shown";
    EXPECT_FALSE(LineAt(100 + 2 * NotifyIntervalMs - 1));
    EXPECT_EQ(service.shown, (std::vector<FakeNotificationService::Shown>{{"bob", "first", false}, {"bob", "later", false}}));
}

TEST_F(NotifierTest, DueTellsWhetherALineNowWouldBeNotifiedAndChangesNothing)
{
    clock.now = 100;
    EXPECT_TRUE(notifier.Due()) << "nothing shown yet";
    EXPECT_TRUE(notifier.Due()) << "asking starts no interval";
    EXPECT_TRUE(service.shown.empty());
    EXPECT_TRUE(LineAt(100));
    clock.now = 100 + NotifyIntervalMs - 1;
    EXPECT_FALSE(notifier.Due());
    clock.now = 100 + NotifyIntervalMs;
    EXPECT_TRUE(notifier.Due());
    notifier.Enabled = false;
    EXPECT_FALSE(notifier.Due());
    EXPECT_EQ(service.shown.size(), 1u);
}

TEST_F(NotifierTest, TheIntervalHoldsAcrossTheWrapOfTheMillisecondCounter)
{
    // 0xFFFFFF00 to 0x00000100 is 0x200 = 512 ms in unsigned 32-bit arithmetic, although the later
    // tick is the smaller number.
    EXPECT_TRUE(LineAt(0xFFFFFF00u));
    EXPECT_FALSE(LineAt(0x00000100u)) << "512 ms later, after the wrap";
    EXPECT_TRUE(LineAt(0xFFFFFF00u + NotifyIntervalMs));
    EXPECT_EQ(service.shown.size(), 2u);
}

TEST_F(NotifierTest, SwitchedOffNothingIsShownAndNothingIsHeldBackForLater)
{
    notifier.Enabled = false;
    EXPECT_FALSE(LineAt(0));
    // Ten intervals after the first line, so only the switch can be what refuses it.
    EXPECT_FALSE(LineAt(10 * NotifyIntervalMs));
    EXPECT_TRUE(service.shown.empty());
    notifier.Enabled = true;
    EXPECT_TRUE(LineAt(10 * NotifyIntervalMs + 1)) << "lines while off do not start an interval";
}

TEST_F(NotifierTest, AMentionIsHandedOnAsOne)
{
    // The first line must pass even at tick 0: "nothing shown yet" may not count as shown at 0.
    clock.now = 0;
    EXPECT_TRUE(notifier.ChannelMessage("bob", "me: look" + Nul, true));
    ASSERT_EQ(service.shown.size(), 1u);
    EXPECT_TRUE(service.shown[0].mention);
    EXPECT_EQ(service.shown[0].summary, "bob（あなた宛て）") << "the summary says so";
}

TEST(NotificationBody, ShowsTheFirstPartOfTheLineAsText)
{
    const QString eighty = QString(40, u'あ') + QString(40, u'x');
    // One emoji is two UTF-16 units. 79 x and two emoji make 81 characters, so the body keeps 79 +
    // 1 = 80 of them, which is 81 units, before the ellipsis.
    const QString emoji = QStringLiteral("😀");
    const struct {
        const char* name;
        QString text;
        QString body;
    } cases[] = {
        {"the line's U+0000 goes", "hello" + Nul, "hello"},
        {"Japanese as it is", "こんにちは、世界" + Nul, "こんにちは、世界"},
        {"control codes go", QStringLiteral("\x02" "bold\x0f \x01x\x1f") + Nul, "bold x"},
        {"exactly the limit is not cut", eighty + Nul, eighty},
        {"one more is cut", eighty + "y" + Nul, eighty + "…"},
        {"a pair counts as one and stays whole", QString(79, u'x') + emoji + emoji + Nul, QString(79, u'x') + emoji + "…"},
        {"empty", Nul, ""},
        {"markup is text here", "<b>&" + Nul, "<b>&"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NotificationBody(c.text), c.body);
    }
}

} // namespace

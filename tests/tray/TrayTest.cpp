// The tray logic against a scripted notification area and a fake clock.
#include "platform/CodePage932.h"
#include "support/FakeClock.h"
#include "base/Pictures.h"
#include "tray/Tray.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

// Replaces the notification area with a script: each Add or Modify is recorded with the clock's
// time and takes its result from a queue. The tests fill the queue, drive Tray and then read which
// calls were made, in what order and when. Tray, the service and the retry timer share one fake
// clock, so waits of seconds pass at once and the intervals can be checked exactly. Between steps
// a test clears the recorded calls, so that its counts start from zero.
class ScriptedTray final : public TrayService {
public:
    // The time is the clock's value at the moment of the call, which lets a test measure the gap
    // between two attempts.
    struct Call {
        char op; // 'a' add, 'm' modify, 'd' delete
        int index;
        QString tip;
        uint32_t at;
    };
    explicit ScriptedTray(FakeClock& clock) : clock_(clock) {}

    bool Add(int index, const QString& tip) override { return record('a', index, tip); }
    bool Modify(int index, const QString& tip) override { return record('m', index, tip); }
    // Takes no answer from the queue, so a delete does not shift the results meant for later
    // calls. The 0 only fills the index.
    void Delete() override { calls.push_back({'d', 0, {}, clock_.now}); }

    std::deque<bool> answers; // the next results; true once they run out
    std::vector<Call> calls;

private:
    bool record(char op, int index, const QString& tip)
    {
        // Recorded before the answer is looked up, so refused attempts are counted as well.
        calls.push_back({op, index, tip, clock_.now});
        if (answers.empty())
            return true;
        const bool ok = answers.front();
        answers.pop_front();
        return ok;
    }
    FakeClock& clock_;
};

// The order of the members is the order of construction: each later one is built from those above
// it.
class TrayTest : public ::testing::Test {
protected:
    FakeClock clock;
    ScriptedTray service{clock};
    FakeTimer retry{clock, Tray::TrayRetryMs};
    Tray tray{service, clock, retry};
};

// In code page 932 this head is 21 bytes: 8 for the name and its space, 4 for the two kanji, 7 for
// the rest of the line and 2 for the line break.
const QString TipHead = QStringLiteral("Quivera 雑談P(Rev3)\r\n");

TEST(TrayTip, NamesTheRevisionAndCutsAt127BytesOnACharacterBoundary)
{
    EXPECT_EQ(TrayTipText("動作しています."), TipHead + "動作しています.");
    const int headBytes = int(CodePage932::FromUnicode(TipHead).size());
    // The table rests on this number: 127 - 21 leaves 106 bytes for the status. If the head
    // changes, this stops the test before the cases mislead.
    ASSERT_EQ(headBytes, 21);

    struct Case {
        const char* what;
        QString status;
        QString kept;
    };
    // The limit is counted in code page 932 bytes, but the text that is kept stays Unicode. So 53
    // kanji fill 106 bytes, 105 letters and a kanji would need 107 and lose the kanji whole, and a
    // euro sign costs one byte yet stays a euro sign.
    const Case cases[] = {
        {"exactly 127 bytes", QString(106, 'a'), QString(106, 'a')},
        {"one byte over", QString(107, 'a'), QString(106, 'a')},
        {"double-byte characters fill the 106 bytes left exactly", QString(60, u'状'), QString(53, u'状')},
        {"a double-byte character at the last byte is left out", QString(105, 'b') + QStringLiteral("態"), QString(105, 'b')},
        {"a character without a form counts as its one \"?\"", QString(106, u'€') + "x", QString(106, u'€')},
        {"a surrogate pair counts as one \"?\" and is never split", QString(105, 'c') + QStringLiteral("😀😀"), QString(105, 'c') + QStringLiteral("😀")},
    };
    for (const Case& c : cases) {
        const QString tip = TrayTipText(c.status);
        EXPECT_EQ(tip, TipHead + c.kept) << c.what;
        // Checks the limit on the whole tip, independently of the expected text in the table.
        EXPECT_LE(CodePage932::FromUnicode(tip).size(), 127) << c.what;
    }
}

TEST_F(TrayTest, AddSucceedsAtOnce)
{
    tray.TrayAdd(TrayIconNormal, "動作しています.");
    ASSERT_EQ(service.calls.size(), 1u);
    EXPECT_EQ(service.calls[0].op, 'a');
    EXPECT_EQ(service.calls[0].index, 2);
    EXPECT_EQ(service.calls[0].tip, TipHead + "動作しています.");
    EXPECT_EQ(tray.TrayIconIndex(), 2);
    // The clock has not moved, so a first attempt that succeeds is followed by no wait.
    EXPECT_EQ(clock.now, 0u);
}

TEST_F(TrayTest, AddTriesFiveTimesWithFourWaitsBetween)
{
    int pumpsDuringWaits = 0;
    service.answers = {false, false, false, false, false};
    // Due one millisecond in, so it can only run if the first wait lets the clock's handlers run.
    clock.At(1, [&] { ++pumpsDuringWaits; }); // other handlers run inside the waits
    tray.TrayAdd(TrayIconNormal, "x");
    ASSERT_EQ(service.calls.size(), 5u);
    for (size_t i = 1; i < service.calls.size(); ++i)
        EXPECT_GE(service.calls[i].at - service.calls[i - 1].at, 2000u) << "attempt " << i + 1;
    // Four waits of 2000 ms, each allowed to overrun by one 10 ms step, come to at most 8040. A
    // fifth wait would go well past that.
    EXPECT_LT(clock.now, 4u * 2000u + 4u * 10u + 1u) << "no wait after the fifth attempt";
    EXPECT_EQ(pumpsDuringWaits, 1);

    // The five refusals above have used up the queue, so the new answers apply from the next
    // attempt on.
    service.calls.clear();
    service.answers = {false, false, true};
    tray.TrayAdd(TrayIconNormal, "x");
    EXPECT_EQ(service.calls.size(), 3u) << "stops at the first success";
}

TEST_F(TrayTest, ModifyKeepsIndexAndTipWhenAskedTo)
{
    tray.TrayAdd(TrayIconNormal, "first");
    tray.TrayModify(TrayIconNewMessage, "");
    // Both values ask to keep what is there, yet the call still goes to the service, with index 1
    // and the first tip.
    tray.TrayModify(Tray::TrayIndexInUse, "");
    tray.TrayModify(Tray::TrayIndexInUse, "second");
    // The empty text keeps "second", not "first": the tip remembered is the last one given.
    tray.TrayModify(TrayIconNormal, "");
    ASSERT_EQ(service.calls.size(), 5u);
    const struct {
        int index;
        QString tip;
    } expected[] = {{2, TipHead + "first"}, {1, TipHead + "first"}, {1, TipHead + "first"},
                    {1, TipHead + "second"}, {2, TipHead + "second"}};
    // Starts at 1 because call 0 is the add, which the expected table lists only to keep the
    // indices aligned.
    for (size_t i = 1; i < 5; ++i) {
        EXPECT_EQ(service.calls[i].op, 'm');
        EXPECT_EQ(service.calls[i].index, expected[i].index) << "call " << i;
        EXPECT_EQ(service.calls[i].tip, expected[i].tip) << "call " << i;
    }
    EXPECT_EQ(tray.TrayIconIndex(), 2);
}

TEST_F(TrayTest, FailedModifyAddsAnewOnceWithoutWaiting)
{
    tray.TrayAdd(TrayIconNormal, "x");
    service.calls.clear();
    // More refusals than the two calls that should be made, so a further attempt would also fail
    // and show up in the count.
    service.answers = {false, false, false};
    const uint32_t before = clock.now;
    tray.TrayModify(TrayIconNewMessage, "");
    ASSERT_EQ(service.calls.size(), 2u);
    EXPECT_EQ(service.calls[0].op, 'm');
    EXPECT_EQ(service.calls[1].op, 'a');
    EXPECT_EQ(service.calls[1].index, 1);
    EXPECT_EQ(service.calls[1].tip, TipHead + "x");
    // The start-up waits of 2000 ms do not apply here: a change of picture must not hold up its
    // caller.
    EXPECT_EQ(clock.now, before);
}

TEST_F(TrayTest, AfterTheStartUpGaveUpOneAttemptEveryRetryIntervalUntilTheIconIsAdded)
{
    int changes = 0;
    tray.onPresenceChanged = [&] { ++changes; };
    // One refusal for each start-up attempt, so TrayAdd gives up and leaves the rest to the retry
    // timer.
    service.answers = {false, false, false, false, false};
    tray.TrayAdd(TrayIconNormal, "x");
    EXPECT_FALSE(tray.Present());
    EXPECT_EQ(changes, 0) << "absent before and after";
    EXPECT_TRUE(retry.Enabled());
    EXPECT_EQ(retry.Interval(), Tray::TrayRetryMs);

    // Pictures asked for meanwhile are kept for the icon, not sent to a tray that is not there.
    service.calls.clear();
    tray.TrayModify(TrayIconNewMessage, "");
    EXPECT_TRUE(service.calls.empty());
    // The index changes even though nothing was sent, because the next attempt to add takes its
    // picture from here.
    EXPECT_EQ(tray.TrayIconIndex(), TrayIconNewMessage);

    service.answers = {false, false, true};
    // TrayAdd switched the timer on as its last act and the clock has stood still since, so the
    // attempts fall at exactly one, two and three intervals from here.
    const uint32_t start = clock.now;
    clock.RunFor(3 * Tray::TrayRetryMs);
    ASSERT_EQ(service.calls.size(), 3u) << "one attempt an interval, none after the success";
    for (size_t i = 0; i < service.calls.size(); ++i) {
        EXPECT_EQ(service.calls[i].op, 'a');
        EXPECT_EQ(service.calls[i].at - start, uint32_t(i + 1) * Tray::TrayRetryMs) << "attempt " << i + 1;
        EXPECT_EQ(service.calls[i].index, TrayIconNewMessage) << "the picture now in use";
        EXPECT_EQ(service.calls[i].tip, TipHead + "x");
    }
    EXPECT_TRUE(tray.Present());
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(retry.Enabled());

    // Cleared so that the one call expected next is the modify, with no add left over from the
    // retries.
    service.calls.clear();
    tray.TrayModify(TrayIconNormal, "");
    ASSERT_EQ(service.calls.size(), 1u);
    EXPECT_EQ(service.calls[0].op, 'm') << "once there, the icon is modified as usual";
}

TEST_F(TrayTest, AnIconLostForGoodIsLeftToTheRetryTimer)
{
    int changes = 0;
    tray.onPresenceChanged = [&] { ++changes; };
    tray.TrayAdd(TrayIconNormal, "x");
    ASSERT_TRUE(tray.Present());
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(retry.Enabled());
    changes = 0;
    // The first refusal is for the modify and the second for the single add that follows it, after
    // which the icon counts as gone.
    service.answers = {false, false};
    tray.TrayModify(TrayIconNewMessage, "");
    EXPECT_FALSE(tray.Present());
    // One report for the loss, although two calls failed.
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(retry.Enabled());
    service.calls.clear();
    for (int i = 0; i < 100; ++i)
        tray.TrayModify(TrayIconNewMessage, "");
    EXPECT_TRUE(service.calls.empty()) << "a busy channel does not ask a missing tray line by line";
    // The queue is empty, so the timer's attempt succeeds and presence changes a second time.
    clock.RunFor(Tray::TrayRetryMs);
    EXPECT_TRUE(tray.Present());
    EXPECT_EQ(changes, 2);
}

TEST_F(TrayTest, DeleteStopsTheLaterAttempts)
{
    service.answers = {false, false, false, false, false};
    tray.TrayAdd(TrayIconNormal, "x");
    tray.TrayDelete();
    EXPECT_FALSE(retry.Enabled());
    // The delete has been recorded too, so it is cleared before the check for later attempts.
    service.calls.clear();
    // Two intervals, long enough for a timer still running to have fired twice.
    clock.RunFor(2 * Tray::TrayRetryMs);
    EXPECT_TRUE(service.calls.empty());
}

TEST_F(TrayTest, DeleteGoesToTheService)
{
    // No icon was ever added here; the delete is passed on all the same.
    tray.TrayDelete();
    ASSERT_EQ(service.calls.size(), 1u);
    EXPECT_EQ(service.calls[0].op, 'd');
}

TEST_F(TrayTest, WaitPumpsAndWaitsAtLeastTheTime)
{
    struct Case {
        int ms;
        uint32_t start;
        uint32_t waited;
        int pumps;
    };
    // Time passes in steps of 10 ms and a wait ends at the first step that reaches it: 25 takes
    // three steps and lasts 30. Zero and negative times still take one step, so handlers get a
    // turn. The last case starts 16 ms before the counter wraps and ends at 0x54.
    for (const Case& c : {Case{0, 0, 10, 1}, Case{-5, 0, 10, 1}, Case{25, 0, 30, 3}, Case{2000, 0, 2000, 200},
                          Case{100, 0xFFFFFFF0u, 100, 10}}) {
        // A new clock and tray for each case, so the pump count starts from zero and the start
        // tick can be set freely.
        FakeClock k;
        k.now = c.start;
        ScriptedTray s(k);
        FakeTimer r(k, Tray::TrayRetryMs);
        Tray t(s, k, r);
        t.WaitMs(c.ms);
        // Unsigned subtraction keeps the difference right across the wrap: 0x54 - 0xFFFFFFF0 is
        // 100.
        EXPECT_EQ(k.now - c.start, c.waited) << c.ms << " ms";
        EXPECT_EQ(k.pumps, c.pumps) << c.ms << " ms";
    }
}

} // namespace

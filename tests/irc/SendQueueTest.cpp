// The send queue: bursts, the window of unacknowledged bytes, probes and their PONGs, a full queue, a drop.
#include "irc/SendQueue.h"

#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QByteArrayList>

namespace {

class SendQueueTest : public ::testing::Test {
protected:
    SendQueueTest()
    {
        queue.onWaitingChanged = [this](int waiting) { changes.push_back(waiting); };
    }
    static QByteArray Line(int n, qsizetype bytes = 40)
    {
        QByteArray line = "privmsg #c :" + QByteArray::number(n) + ' ';
        line += QByteArray(bytes - line.size() - 2, 'x');
        return line + "\r\n";
    }
    // Pushes lines 0..count-1, each recording itself in sent when it leaves.
    void PushLines(int count, qsizetype bytes = 40)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(queue.Push(Line(i, bytes), [this, i] { sent.push_back(i); }, now));
    }
    QByteArray LastProbeToken() const
    {
        for (auto it = wire.rbegin(); it != wire.rend(); ++it)
            if (it->startsWith("PING :"))
                return it->sliced(6).chopped(2);
        return {};
    }
    int ProbesOnWire() const
    {
        return int(std::count_if(wire.begin(), wire.end(), [](const QByteArray& l) { return l.startsWith("PING :"); }));
    }

    uint32_t now = 1000;
    QByteArrayList wire;
    std::vector<int> sent;
    std::vector<int> changes;
    SendQueue queue{[this](const QByteArray& line) { wire.append(line); }};
};

TEST_F(SendQueueTest, NothingLeavesBeforeTheQueueOpensThenABurstAndAProbe)
{
    PushLines(8);
    EXPECT_TRUE(wire.isEmpty());
    EXPECT_EQ(queue.Waiting(), 8);

    queue.Open(now);
    // A burst of five, then our PING: the rest waits for its PONG.
    ASSERT_EQ(wire.size(), SendQueue::BurstLines + 1);
    for (int i = 0; i < SendQueue::BurstLines; ++i)
        EXPECT_EQ(wire[i], Line(i));
    EXPECT_EQ(wire.back(), "PING :parlavo-1\r\n");
    EXPECT_EQ(sent, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(queue.Waiting(), 3);

    // Time alone lets nothing more out: only the server's answer does.
    now += 10000;
    queue.Pump(now);
    EXPECT_EQ(wire.size(), SendQueue::BurstLines + 1);

    EXPECT_TRUE(queue.Acknowledge(u"parlavo-1", now));
    EXPECT_EQ(sent, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(queue.Waiting(), 0);
    // Nothing waits, so no probe follows the last lines.
    EXPECT_EQ(ProbesOnWire(), 1);
}

TEST_F(SendQueueTest, LongLinesGoOneAtATimeAndEveryLineLeavesWholeAndInOrder)
{
    queue.Open(now);
    PushLines(6, 600);
    // One line longer than half the window goes alone; the server's receive queue never holds more.
    ASSERT_EQ(wire.size(), 2);
    EXPECT_EQ(wire[0], Line(0, 600));
    for (int round = 1; round < 6; ++round) {
        EXPECT_LE(queue.Unacknowledged(), SendQueue::WindowBytes);
        ASSERT_TRUE(queue.Acknowledge(QString::fromLatin1(LastProbeToken()), now));
    }
    EXPECT_EQ(sent, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    QByteArrayList lines;
    for (const QByteArray& l : wire)
        if (!l.startsWith("PING"))
            lines.append(l);
    ASSERT_EQ(lines.size(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(lines[i], Line(i, 600));
}

TEST_F(SendQueueTest, OnlyThePongOfTheProbeOnItsWayOpensTheWindow)
{
    queue.Open(now);
    PushLines(7);
    ASSERT_EQ(queue.Waiting(), 2);
    // Another client's PONG, an old probe's, a server's own token: they change nothing.
    EXPECT_FALSE(queue.Acknowledge(u"irc.test.local", now));
    EXPECT_TRUE(queue.Acknowledge(u"parlavo-0", now));
    EXPECT_EQ(queue.Waiting(), 2);
    // The receiver hands trailing texts over with their final U+0000.
    EXPECT_TRUE(queue.Acknowledge(QStringLiteral("parlavo-1") + QChar(0), now));
    EXPECT_EQ(queue.Waiting(), 0);
}

TEST_F(SendQueueTest, AServerThatNeverAnswersAProbeHoldsTheQueueOnlyForAWhile)
{
    queue.Open(now);
    PushLines(7);
    ASSERT_EQ(queue.Waiting(), 2);
    now += SendQueue::ProbePatienceMs - 1;
    queue.Pump(now);
    EXPECT_EQ(queue.Waiting(), 2);
    now += 1;
    queue.Pump(now);
    EXPECT_EQ(queue.Waiting(), 0);
}

TEST_F(SendQueueTest, LivenessProbeSharesTheOneOnItsWay)
{
    queue.Open(now);
    queue.Probe(now);
    queue.Probe(now);
    EXPECT_EQ(wire, (QByteArrayList{"PING :parlavo-1\r\n"}));
    // Lines go beside it within the window; what does not fit waits for its answer, and no
    // second probe is sent.
    PushLines(SendQueue::BurstLines + 1);
    EXPECT_EQ(queue.Waiting(), 1);
    EXPECT_EQ(ProbesOnWire(), 1);
    // Its answer covers only what was in front of it: the five lines behind it need a probe of their own.
    queue.Acknowledge(u"parlavo-1", now);
    EXPECT_EQ(queue.Waiting(), 1);
    EXPECT_EQ(wire.back(), "PING :parlavo-2\r\n");
    queue.Acknowledge(u"parlavo-2", now);
    EXPECT_EQ(queue.Waiting(), 0);
}

TEST_F(SendQueueTest, ClearDropsWhatWaitsAndSaysHowMuchAndTheNextLinkStartsAfresh)
{
    queue.Open(now);
    PushLines(8);
    EXPECT_EQ(queue.Clear(), 3);
    EXPECT_EQ(queue.Waiting(), 0);
    EXPECT_EQ(changes.back(), 0);
    EXPECT_EQ(queue.Clear(), 0);

    // A new link: closed until its welcome, then a fresh burst without waiting for the old probe.
    wire.clear();
    sent.clear();
    PushLines(2);
    EXPECT_TRUE(wire.isEmpty());
    queue.Open(now);
    EXPECT_EQ(sent, (std::vector<int>{0, 1}));
    EXPECT_FALSE(queue.ProbeOutstanding());
}

TEST_F(SendQueueTest, WaitingCountIsReportedWhenItChanges)
{
    queue.Open(now);
    PushLines(7); // 5 leave at once, then two wait
    EXPECT_EQ(changes, (std::vector<int>{1, 2}));
    queue.Acknowledge(QString::fromLatin1(LastProbeToken()), now);
    EXPECT_EQ(changes, (std::vector<int>{1, 2, 0}));
}

TEST_F(SendQueueTest, AFullQueueRefusesTheLineThatWouldOverfillIt)
{
    const qsizetype lineBytes = 500;
    const int fit = int(SendQueue::MaxQueuedBytes / lineBytes);
    PushLines(fit, lineBytes);
    EXPECT_FALSE(queue.Push(Line(fit, lineBytes), nullptr, now));
    EXPECT_EQ(queue.Waiting(), fit);
    // Once lines have left there is room again.
    queue.Open(now);
    EXPECT_TRUE(queue.Push(Line(fit, lineBytes), nullptr, now));
}

TEST_F(SendQueueTest, ACallbackThatPushesKeepsTheOrder)
{
    queue.Open(now);
    ASSERT_TRUE(queue.Push(Line(0), [this] {
        sent.push_back(0);
        queue.Push(Line(2), [this] { sent.push_back(2); }, now);
    }, now));
    ASSERT_TRUE(queue.Push(Line(1), [this] { sent.push_back(1); }, now));
    EXPECT_EQ(sent, (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(wire.mid(0, 3), (QByteArrayList{Line(0), Line(2), Line(1)}));
}

} // namespace

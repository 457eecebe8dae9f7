// The retry delay, the server list and the link watch, on plain numbers.
#include "irc/Backoff.h"
#include "irc/LinkWatch.h"
#include "irc/ServerList.h"

#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

// Checks retry delays, server list parsing and stepping, and link timeouts by calling the three
// classes directly, with no socket and no waiting. Time is passed in as plain millisecond numbers
// and randomness as a function, so each expected value is exact. Backoff, ServerList and LinkWatch
// are tested apart from one another, but each object keeps state between calls, so the order of
// calls inside a test is part of what it checks.
TEST(BackoffTest, FiveFailuresWaitThirtySecondsThenTheWaitDoublesUpToTenMinutes)
{
    Backoff backoff(nullptr);
    std::vector<uint32_t> delays;
    // Twelve failures in a row cover the whole curve: five at 30 s, then 60, 120, 240 and 480, and
    // 600 where the next doubling would give 960.
    for (int i = 0; i < 12; ++i)
        delays.push_back(backoff.Failed() / 1000);
    EXPECT_EQ(delays, (std::vector<uint32_t>{30, 30, 30, 30, 30, 60, 120, 240, 480, 600, 600, 600}));
    // One success forgets the whole run of failures, so the next wait is the base again and not
    // the ceiling.
    backoff.Succeeded();
    EXPECT_EQ(backoff.Failed(), 30000u);
    // A long outage must not overflow the doubling or the failure count: after 100000 further
    // failures the wait is still exactly the ceiling.
    for (int i = 0; i < 100000; ++i)
        backoff.Failed();
    EXPECT_EQ(backoff.Failed(), 600000u);
}

TEST(BackoffTest, EveryWaitGetsASpreadOfAFewSecondsOnTopAndNeverLess)
{
    uint32_t next = 0;
    // The generator is handed the bound and counts 0, 1, 2 and so on, which makes the spread
    // visible: the first wait is 30000 + 0, the second 30000 + 1.
    Backoff backoff([&](uint32_t bound) { return next++ % bound; });
    EXPECT_EQ(backoff.SpreadMs(), 5000u);
    EXPECT_EQ(backoff.Failed(), 30000u);
    EXPECT_EQ(backoff.Failed(), 30001u);
    // The planned wait leaves the spread out, so it stays 30000 although the last delay handed out
    // was 30001.
    EXPECT_EQ(backoff.PlannedMs(), 30000u);
    // A generator that strays out of its range still keeps the spread below its bound.
    Backoff wild([](uint32_t) { return 123456u; });
    const uint32_t delay = wild.Failed();
    EXPECT_GE(delay, 30000u);
    EXPECT_LT(delay, 35000u);
}

TEST(BackoffTest, AShorterBaseScalesTheCeilingAndTheSpread)
{
    // Ceiling and spread are proportions of the base: 600 * 20 = 12000 and 600 / 6 = 100, just as
    // 30000 gives 600000 and 5000.
    Backoff backoff(nullptr, 600);
    for (int i = 0; i < 20; ++i)
        backoff.Failed();
    EXPECT_EQ(backoff.Failed(), 12000u);
    EXPECT_EQ(backoff.SpreadMs(), 100u);
}

TEST(ServerListTest, ParsesHostsWithAndWithoutPorts)
{
    const struct {
        QString text;
        std::vector<ServerAddress> servers;
        int problems;
    } cases[] = {
        {"127.0.0.1", {{"127.0.0.1", 6667}}, 0},
        {"127.0.0.1,127.0.0.2", {{"127.0.0.1", 6667}, {"127.0.0.2", 6667}}, 0},
        {" irc.example.net:7000 , 10.0.0.1 ", {{"irc.example.net", 7000}, {"10.0.0.1", 6667}}, 0},
        {"::1", {{"::1", 6667}}, 0},
        {"[::1]:7001,[fe80::2]", {{"::1", 7001}, {"fe80::2", 6667}}, 0},
        {"a,,b,", {{"a", 6667}, {"b", 6667}}, 0},
        {"a:0,b:65536,c:x,d:,:5,[::1,[::1]x,e f,::zz", {{"127.0.0.1", 6667}}, 9},
        {"good:1,bad:99999", {{"good", 1}}, 1},
        {"", {{"127.0.0.1", 6667}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QStringList problems;
        const ServerList list = ServerList::Parse(c.text, 6667, &problems);
        EXPECT_EQ(list.Servers(), c.servers);
        EXPECT_EQ(problems.size(), c.problems) << problems.join("; ").toStdString();
    }
}

TEST(ServerListTest, TakesTheServersInTurnAndANamesAddressesBecomeServersOfTheirOwn)
{
    ServerList list = ServerList::Parse("irc.example.net:7000,10.0.0.9", 6667);
    EXPECT_EQ(list.Current(), (ServerAddress{"irc.example.net", 7000}));
    // The addresses take the name's place in the list and inherit its port 7000. The name was
    // current, so its first address becomes current.
    list.Expand("irc.example.net", {"10.0.0.1", "10.0.0.2"});
    EXPECT_EQ(list.Current(), (ServerAddress{"10.0.0.1", 7000}));
    list.Next();
    EXPECT_EQ(list.Current(), (ServerAddress{"10.0.0.2", 7000}));
    list.Next();
    EXPECT_EQ(list.Current(), (ServerAddress{"10.0.0.9", 6667}));
    list.Next();
    EXPECT_EQ(list.Current(), (ServerAddress{"10.0.0.1", 7000}));
    // An empty answer or a name that is not in the list changes nothing; otherwise a failed lookup
    // would lose a server.
    list.Expand("10.0.0.1", {});
    list.Expand("unknown", {"10.9.9.9"});
    EXPECT_EQ(list.Size(), 3);
    EXPECT_EQ(list.Text(), "10.0.0.1:7000,10.0.0.2:7000,10.0.0.9:6667");
    // A name behind the current server: the current one stays where it is.
    ServerList later = ServerList::Parse("10.0.0.9,irc.example.net", 6667);
    // Two steps through two entries wrap round to the first, so the name being expanded lies
    // behind the current server.
    later.Next();
    later.Next();
    later.Expand("irc.example.net", {"10.0.0.1", "10.0.0.2"});
    EXPECT_EQ(later.Current(), (ServerAddress{"10.0.0.9", 6667}));
    ServerList before = ServerList::Parse("irc.example.net,10.0.0.9", 6667);
    before.Next();
    before.Expand("irc.example.net", {"10.0.0.1", "10.0.0.2"});
    EXPECT_EQ(before.Current(), (ServerAddress{"10.0.0.9", 6667}));
}

TEST(LinkWatchTest, AServerThatNeverWelcomesIsGivenUpOnce)
{
    LinkWatch watch({.welcomeMs = 90000, .silenceMs = 60000, .answerMs = 60000});
    EXPECT_EQ(watch.Check(0), LinkWatch::Verdict::Fine); // not connected: nothing to watch
    watch.Connected(1000);
    watch.Heard(50000); // a NOTICE AUTH is no welcome
    // The limit counts from Connected(): 1000 + 90000 = 91000, and the line heard at 50000 does
    // not extend it. The verdict comes once, so the check at 200000 is Fine again.
    EXPECT_EQ(watch.Check(90999), LinkWatch::Verdict::Fine);
    EXPECT_EQ(watch.Check(91000), LinkWatch::Verdict::NoWelcome);
    EXPECT_EQ(watch.Check(200000), LinkWatch::Verdict::Fine);
}

TEST(LinkWatchTest, SilenceAsksOnceAndNoAnswerEndsTheLinkAndAnythingHeardCounts)
{
    LinkWatch watch({.welcomeMs = 90000, .silenceMs = 60000, .answerMs = 60000});
    // The counter wraps 65536 ms after this start, between the first probe at +62000 and the
    // answer at +70000. Times must therefore be compared by unsigned difference, not by which is
    // larger.
    const uint32_t start = 0xFFFF0000u; // across the counter's wrap
    watch.Connected(start);
    watch.Welcomed(start + 2000);
    EXPECT_EQ(watch.Check(start + 61999), LinkWatch::Verdict::Fine);
    // Silence counts from the welcome: 2000 + 60000 = 62000. The check half a second later is Fine
    // because the question is already out.
    EXPECT_EQ(watch.Check(start + 62000), LinkWatch::Verdict::Probe);
    EXPECT_EQ(watch.Check(start + 62500), LinkWatch::Verdict::Fine);
    // The answer came: the next silence asks again.
    watch.Heard(start + 70000);
    EXPECT_EQ(watch.Check(start + 130000), LinkWatch::Verdict::Probe);
    EXPECT_EQ(watch.Check(start + 189999), LinkWatch::Verdict::Fine);
    // The answer is due 60000 after the probe at +130000, hence exactly +190000; after that the
    // watch has nothing more to report.
    EXPECT_EQ(watch.Check(start + 190000), LinkWatch::Verdict::NoAnswer);
    EXPECT_EQ(watch.Check(start + 190500), LinkWatch::Verdict::Fine);
    watch.Stopped();
}

TEST(LinkWatchTest, AStoppedWatchSaysNothing)
{
    LinkWatch watch;
    watch.Connected(0);
    watch.Stopped();
    EXPECT_EQ(watch.Check(1000000), LinkWatch::Verdict::Fine);
}

} // namespace

// The whole program on networks as they run: a long paste to InspIRCd with its shipped flood rule,
// a frozen link, a silent server, a ban, and two linked servers of which the first goes away.
#include "NetworkServers.h"
#include "ProgramFixture.h"

#include <QElapsedTimer>

namespace {

const QString System = QStringLiteral("SYSTEMMSG");
const QString LoggedInStatus = QStringLiteral("[状態]ログインしました。");

class NetworkProgramTest : public ProgramFixture {
protected:
    void SetUp() override { ASSERT_TRUE(host.Listen()); }
    void TearDown() override
    {
        window.reset();
        qunsetenv("PARLAVO_IRC_SERVER");
        qunsetenv("PARLAVO_TEST_TIMINGS");
    }
    static void UseServers(const char* list) { qputenv("PARLAVO_IRC_SERVER", list); }
    // Shortened waits for the link watch and the retry, which only tests set.
    static void UseTimings(const char* timings) { qputenv("PARLAVO_TEST_TIMINGS", timings); }

    int CountErrors() const { return CountKind(LogKindError); }
};

// InspIRCd as Debian ships it closes a client that sends more than 8 KiB before it is read
// ("RecvQ exceeded") and reads one line a second once ten have come fast: the paste must arrive
// whole and in order, with the program still connected.
TEST_F(NetworkProgramTest, LongJapanesePasteReachesInspircdWholeAndInOrder)
{
    Inspircd inspircd(dir.path());
    ASSERT_TRUE(inspircd.Start());
    auto bob = JoinedPeer("bob");
    StartProgram(QStringLiteral("alice"));
    ASSERT_TRUE(WaitStatus(LoggedInStatus)) << Dump();
    ASSERT_TRUE(bob->WaitContaining(":alice!", 5000));

    QString paste;
    const QString sentence = QStringLiteral("長い文章を貼り付けても、全部が順番どおりに届きます。");
    while (paste.size() < 20000)
        paste += sentence;
    paste.truncate(20000);
    QElapsedTimer took;
    took.start();
    TypeLine(paste);
    EXPECT_TRUE(window->lStatus->text().contains(QStringLiteral("送信待ち"))) << Dump();

    const QString arrived = Heard(*bob, "PRIVMSG #Ostrova :", paste.size(), 280000);
    const qint64 ms = took.elapsed();
    std::printf("[ figure ] 20000 Japanese characters to InspIRCd in %.1f s\n", ms / 1000.0);
    EXPECT_EQ(arrived.size(), paste.size());
    EXPECT_TRUE(arrived == paste) << "whole and in order";
    EXPECT_EQ(window->lStatus->text(), LoggedInStatus) << Dump();
    EXPECT_EQ(CountErrors(), 0) << Dump();
    EXPECT_FALSE(inspircd.Log().contains("RecvQ exceeded"));
    // Still there: a line after the paste gets through too.
    TypeLine(QStringLiteral("おわり"));
    EXPECT_EQ(Heard(*bob, "PRIVMSG #Ostrova :", 3, 10000), QStringLiteral("おわり"));
}

// A relay that stops forwarding: no error, no close, only silence. The program asks, gets no
// answer, says so in one line and comes back through a fresh connection.
TEST_F(NetworkProgramTest, FrozenLinkIsNoticedAndReconnected)
{
    Ngircd ngircd(dir.path());
    ASSERT_TRUE(ngircd.Start());
    FreezingProxy proxy;
    ASSERT_TRUE(proxy.Listen(QHostAddress("127.0.0.2"), NgircdPort, "127.0.0.1", NgircdPort));
    UseServers("127.0.0.2");
    // PARLAVO_MEASURE_REAL_TIMINGS=1 runs it with the program's own waits, for the figure.
    const bool real = qEnvironmentVariableIsSet("PARLAVO_MEASURE_REAL_TIMINGS");
    if (!real)
        UseTimings("silence=1500,answer=1500,retry=1000");
    auto bob = JoinedPeer("bob");
    StartProgram(QStringLiteral("alice"));
    ASSERT_TRUE(WaitStatus(LoggedInStatus)) << Dump();

    QElapsedTimer frozen;
    frozen.start();
    proxy.Freeze();
    const QString noAnswer = QStringLiteral("エラー:サーバが%1秒間応答しません。接続を切ります。").arg(real ? 120 : 3);
    ASSERT_TRUE(WaitLog(System, noAnswer, real ? 240000 : 10000)) << Dump();
    std::printf("[ figure ] frozen link noticed after %.1f s\n", frozen.elapsed() / 1000.0);
    EXPECT_EQ(CountLog(System, noAnswer), 1);
    ASSERT_TRUE(WaitStatus(LoggedInStatus, real ? 45000 : 15000)) << Dump();
    EXPECT_EQ(proxy.Accepted(), 2);
    TypeLine(QStringLiteral("戻りました"));
    EXPECT_EQ(Heard(*bob, "PRIVMSG #Ostrova :", 5, 10000), QStringLiteral("戻りました")) << Dump();
}

// A server that accepts and never says a word is left after the welcome's time limit and tried again.
TEST_F(NetworkProgramTest, SilentServerIsLeftAndRetried)
{
    SilentServer silent;
    ASSERT_TRUE(silent.Listen(QHostAddress::LocalHost, NgircdPort));
    UseTimings("welcome=1500,retry=1000");
    StartProgram(QStringLiteral("alice"));
    const QString noWelcome = QStringLiteral("エラー:サーバが2秒たってもログインを受け付けません。接続を切ります。");
    ASSERT_TRUE(WaitLog(System, noWelcome, 5000)) << Dump();
    EXPECT_TRUE(window->lStatus->text().startsWith(QStringLiteral("[状態]切断されました("))) << Dump();
    EXPECT_TRUE(WaitUntil([&] { return silent.Accepted() >= 2; }, 5000)) << Dump();
    EXPECT_TRUE(silent.Received().contains("NICK alice\r\n"));
}

// Banned by the channel's operator: one line that says so, outside the channel, no JOIN loop.
TEST_F(NetworkProgramTest, BanIsShownAndTheProgramStaysOutWithoutRejoining)
{
    Ngircd ngircd(dir.path());
    ASSERT_TRUE(ngircd.Start());
    auto bob = JoinedPeer("bob"); // the first in the channel: its operator
    bob->Send("MODE #Ostrova +b alice!*@*");
    ASSERT_TRUE(bob->WaitContaining(" MODE #Ostrova +b "));
    StartProgram(QStringLiteral("alice"));
    ASSERT_TRUE(WaitUntil([&] { return window->lStatus->text().contains(QStringLiteral("参加を禁止されています")); }, 5000))
        << Dump();
    EXPECT_TRUE(window->lStatus->text().startsWith(QStringLiteral("[状態]エラー:#Ostrovaに参加できません(")));
    EXPECT_EQ(window->windowTitle(), MainCaption);
    EXPECT_EQ(CountErrors(), 1) << Dump();
    TypeLine(QStringLiteral("聞こえますか"));
    EXPECT_EQ(CountLog(System, QStringLiteral("エラー:チャンネルに参加していません!")), 1) << Dump();
    PumpFor(2000);
    int joins = 0;
    for (const QByteArray& l : bob->Lines())
        joins += l.startsWith(":alice!") && l.contains(" JOIN ");
    EXPECT_EQ(joins, 0);
    EXPECT_EQ(CountErrors(), 2) << "no JOIN loop: " << Dump();
    EXPECT_FALSE(window->tRetry->Enabled());
}

// Two linked servers, the first stopped: the program is back in the channel through the second
// within 45 s, and a peer there hears it.
TEST_F(NetworkProgramTest, WhenTheFirstServerGoesTheProgramIsBackThroughTheSecond)
{
    LinkedNgircd network(dir.path());
    ASSERT_TRUE(network.Start());
    UseServers("127.0.0.1,127.0.0.2");
    RawPeer bob;
    ASSERT_TRUE(bob.Connect(NgircdPort, "127.0.0.2"));
    ASSERT_TRUE(bob.Login("bob"));
    ASSERT_TRUE(bob.Join("#Ostrova"));
    StartProgram(QStringLiteral("alice"));
    ASSERT_TRUE(WaitStatus(LoggedInStatus)) << Dump();
    ASSERT_TRUE(bob.WaitContaining(":alice!", 5000));

    QElapsedTimer gone;
    gone.start();
    network.Stop(1);
    ASSERT_TRUE(WaitUntil([&] { return window->lStatus->text() != LoggedInStatus; }, 5000)) << Dump();
    ASSERT_TRUE(WaitStatus(LoggedInStatus, 45000)) << Dump();
    EXPECT_TRUE(WaitLog(System, QStringLiteral("WELCOME TO 127.0.0.2 SERVER! - ログインしました。"))) << Dump();
    // bob saw the split take alice, then alice join again through his own server.
    ASSERT_TRUE(bob.WaitLine([](const QByteArray& l) { return l.startsWith(":alice!") && l.contains(" JOIN "); }, 45000));
    std::printf("[ figure ] back in #Ostrova through the second server %.3f s after the first went\n",
                gone.elapsed() / 1000.0);
    EXPECT_LT(gone.elapsed(), 45000);
    TypeLine(QStringLiteral("こちらは二台目です"));
    EXPECT_EQ(Heard(bob, "PRIVMSG #Ostrova :", 9, 5000), QStringLiteral("こちらは二台目です")) << Dump();
}

} // namespace

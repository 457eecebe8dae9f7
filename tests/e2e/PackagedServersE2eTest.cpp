// The whole program on ircd-hybrid and ircd-irc2 as Debian ships them: a long paste under their
// flood rules, irc2's names list, hybrid's cut nickname, irc2's refusal of a nickname after a split.
#include "PackagedServers.h"
#include "ProgramFixture.h"

#include <QElapsedTimer>

namespace {

const QString System = QStringLiteral("SYSTEMMSG");
const QString LoggedInStatus = QStringLiteral("[状態]ログインしました。");
const QString Nul(1, QChar(0));
// Peers come from here; the program from 127.0.0.1 (hybrid throttles a second connection from one address).
const QString PeerSource = QStringLiteral("127.0.0.2");

class PackagedServerTest : public ProgramFixture {
protected:
    void SetUp() override
    {
        const QString missing = PackagedServersMissing();
        ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
        ASSERT_TRUE(host.Listen());
    }
    void TearDown() override { window.reset(); }

    std::unique_ptr<RawPeer> PeerInChannel(const QByteArray& nick, const QString& server = QStringLiteral("127.0.0.1"))
    {
        auto peer = std::make_unique<RawPeer>();
        EXPECT_TRUE(peer->Connect(NgircdPort, server, PeerSource));
        EXPECT_TRUE(peer->Login(nick));
        EXPECT_TRUE(peer->Join("#Ostrova"));
        return peer;
    }

    static QString JapanesePaste(qsizetype length)
    {
        QString paste;
        const QString sentence = QStringLiteral("長い文章を貼り付けても、全部が順番どおりに届きます。");
        while (paste.size() < length)
            paste += sentence;
        paste.truncate(length);
        return paste;
    }

    // A long Japanese paste typed in one go: whole, in order, the program still connected after it.
    void ExpectPasteArrives(qsizetype length, int timeoutMs)
    {
        auto bob = PeerInChannel("bob");
        StartLoggedIn(QStringLiteral("alice"), 2);

        const QString paste = JapanesePaste(length);
        QElapsedTimer took;
        took.start();
        TypeLine(paste);
        const QString arrived = Heard(*bob, "PRIVMSG #Ostrova :", paste.size(), timeoutMs);
        std::printf("[ figure ] %lld Japanese characters in %.1f s\n", static_cast<long long>(length),
                    took.elapsed() / 1000.0);
        EXPECT_EQ(arrived.size(), paste.size()) << Dump();
        EXPECT_TRUE(arrived == paste) << "whole and in order";
        EXPECT_EQ(window->lStatus->text(), LoggedInStatus) << Dump();
        EXPECT_EQ(CountKind(LogKindError), 0) << Dump();
        TypeLine(QStringLiteral("おわり"));
        EXPECT_EQ(Heard(*bob, "PRIVMSG #Ostrova :", 3, 10000), QStringLiteral("おわり")) << Dump();
    }
};

// hybrid closes a client whose unread lines pass 2560 bytes ("Excess Flood"); sent at once, five
// pieces got through. At hybrid's pace (about 160 characters a second here) 20,000 take two
// minutes, so the paste is 4,000, past what was lost before.
TEST_F(PackagedServerTest, LongJapanesePasteReachesHybridWholeAndInOrder)
{
    Hybrid hybrid(dir.path());
    ASSERT_TRUE(hybrid.Start()) << hybrid.Output().toStdString();
    ExpectPasteArrives(4000, 60000);
}

// irc2 charges each line by its length and closes a client that runs too far ahead: sent at once,
// 20,000 characters got two pieces through and "Excess Flood" after 10 s. It reads a full piece
// about every 7 s, so the whole paste takes minutes; 25 s show it going out in order, the program
// still connected and the rest waiting.
TEST_F(PackagedServerTest, LongJapanesePasteGoesToIrc2InOrderAtItsPace)
{
    LoneIrc2 irc2(dir.path());
    ASSERT_TRUE(irc2.Start());
    auto bob = PeerInChannel("bob");
    StartLoggedIn(QStringLiteral("alice"), 2);

    const QString paste = JapanesePaste(20000);
    TypeLine(paste);
    const QString arrived = Heard(*bob, "PRIVMSG #Ostrova :", paste.size(), 25000);
    std::printf("[ figure ] irc2 took %lld of 20000 Japanese characters in 25 s\n", static_cast<long long>(arrived.size()));
    EXPECT_GE(arrived.size(), 3 * 200) << Dump();
    EXPECT_TRUE(paste.startsWith(arrived)) << "in order, nothing lost in between";
    EXPECT_TRUE(window->lStatus->text().startsWith(LoggedInStatus + QStringLiteral("(送信待ち "))) << Dump();
    EXPECT_EQ(CountKind(LogKindError), 0) << Dump();
    EXPECT_TRUE(bob->Connected());
}

// irc2 ends its 353 with a space: "ivan alice " is two members.
TEST_F(PackagedServerTest, Irc2NamesWithItsTrailingSpaceCountTwoMembers)
{
    LoneIrc2 irc2(dir.path());
    ASSERT_TRUE(irc2.Start());
    auto ivan = PeerInChannel("ivan");
    StartLoggedIn(QStringLiteral("alice"), 2);
    ASSERT_TRUE(DebugLinesContain(QStringLiteral(" 353 alice = #Ostrova :alice ivan ")) ||
                DebugLinesContain(QStringLiteral(" 353 alice = #Ostrova :ivan alice ")))
        << "irc2's own form, trailing space and all";
    EXPECT_EQ(window->windowTitle(), Caption(2)) << Dump();
    EXPECT_EQ(window->irc().members().Count(), 2);
    EXPECT_TRUE(window->irc().members().Contains(QStringLiteral("ivan")));
    EXPECT_FALSE(window->irc().members().Contains(QString()));
}

// hybrid cuts an 11-character nickname to its NICKLEN 9 without a word: 001 says which one is in force.
TEST_F(PackagedServerTest, HybridCutsTheNicknameAndTheProgramGoesByTheServersWord)
{
    Hybrid hybrid(dir.path());
    ASSERT_TRUE(hybrid.Start()) << hybrid.Output().toStdString();
    auto bob = PeerInChannel("bob");
    StartLoggedIn(QStringLiteral("alexandria1"), 2);
    EXPECT_EQ(window->irc().MyNick, "alexandri");
    EXPECT_TRUE(ReadFileBytes(dir.file("Parlavo.ini")).contains("Nick=alexandria1")) << "the stored one stays";

    bob->Send("PRIVMSG #Ostrova :alexandri: are you there?");
    ASSERT_TRUE(WaitLog("bob", "alexandri: are you there?" + Nul)) << Dump();
    ASSERT_FALSE(notifications.shown.empty());
    EXPECT_TRUE(notifications.shown.back().mention);
    TypeLine(QStringLiteral("here"));
    EXPECT_TRUE(bob->WaitContaining(":alexandri!"));
    EXPECT_EQ(CountLog("alexandri", "here"), 1) << Dump();
}

// ivan and ivan_ were on the second server when it went: the first keeps both nicknames for a
// while and answers each with 437 during login. The second nickname is tried once, then the login
// ends with the reason, and no loop of tries follows.
TEST_F(PackagedServerTest, Irc2RefusingBothNicknamesAfterASplitEndsTheLoginOnce)
{
    LinkedIrc2 network(dir.path());
    ASSERT_TRUE(network.Start()) << network.Output().toStdString();
    auto ivan = PeerInChannel("ivan", QStringLiteral("127.0.0.2"));
    auto second = PeerInChannel("ivan_", QStringLiteral("127.0.0.2"));
    network.Stop(2);
    PumpFor(500);

    StartProgram(QStringLiteral("ivan"));
    ASSERT_TRUE(WaitStatus(QStringLiteral("[状態]接続に失敗しました。"))) << Dump();
    const QString unavailable = QStringLiteral("エラー:指定した名前は今は使えません(Nick/channel is temporarily unavailable)。");
    EXPECT_EQ(CountLog(System, unavailable + QStringLiteral("代わりにivan_で接続します。")), 1) << Dump();
    EXPECT_EQ(CountLog(System, unavailable), 1) << Dump();
    EXPECT_TRUE(DebugLinesContain(QStringLiteral(" 437 * ivan_ :Nick/channel is temporarily unavailable")));
    PumpFor(3000);
    EXPECT_EQ(CountKind(LogKindError), 2) << Dump();
    EXPECT_FALSE(window->tRetry->Enabled()) << "no retry of the refused nicknames";
    EXPECT_TRUE(ReadFileBytes(dir.file("Parlavo.ini")).contains("\r\nNick=ivan\r\n"));
}

// The second server goes with two members on it: irc2 sends a QUIT for each, with the two servers'
// names as the reason. One line with the count, and the caption counts the one left.
TEST_F(PackagedServerTest, Irc2SplitIsOneLineWithTheCount)
{
    LinkedIrc2 network(dir.path());
    ASSERT_TRUE(network.Start()) << network.Output().toStdString();
    auto ivan = PeerInChannel("ivan", QStringLiteral("127.0.0.2"));
    auto olga = PeerInChannel("olga", QStringLiteral("127.0.0.2"));
    StartLoggedIn(QStringLiteral("alice"), 3);
    network.Stop(2);
    ASSERT_TRUE(WaitCaption(Caption(1))) << Dump();
    PumpFor(1500);
    QStringList split;
    for (int i = 0; i < ChatLog::LogEntriesCount; ++i)
        if (window->chatLog().Entry(i).text.contains(QStringLiteral("irc2.test.local irc2b.test.local")))
            split << window->chatLog().Entry(i).nick.trimmed() + u'|' + window->chatLog().Entry(i).text;
    ASSERT_EQ(split.size(), 1) << Dump();
    // The names in the order the QUITs came.
    const QString head = QStringLiteral("<--|ネットスプリット(irc2.test.local irc2b.test.local)で 2人が切断しました: ");
    EXPECT_TRUE(split[0] == head + "olga ivan" || split[0] == head + "ivan olga") << split[0].toStdString();
}

} // namespace

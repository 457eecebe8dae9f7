// The whole program with two raw peers on ngircd: private lines, commands, who is here, the channel's events, the server's nickname.
#include "E2eSupport.h"
#include "ProgramFixture.h"
#include "support/FakeNotificationService.h"
#include "support/FakeTrayService.h"

#include "app/fMain.h"
#include "platform/CodePage932.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Runs the program against a real ngircd with raw peers in the channel, and checks both ends of
// each exchange: the bytes a peer receives and the line the program's log shows. Input goes in
// through Type() or a peer's Send(); WaitLog() and the peers' waits pump events until the effect
// arrives. Tests first wait for the caption's member count, so that the program knows the peers
// before anything is said. That something did not happen is checked by order, with a later line
// that must come first, or by pumping for a while and then looking.
const QString System = QStringLiteral("SYSTEMMSG");
const QString LoggedIn = QStringLiteral("[状態]ログインしました。");
// Message and notice text received from others is logged with this at its end; the program's own
// copy of a line it sent has none, so the expected texts differ.
const QString Nul(1, QChar(0));

// The program fixture on one ngircd, with the log read by line kind as well.
class ChannelTest : public ProgramFixture {
protected:
    // A fatal failure here makes the test framework skip the test body, so no test runs without
    // both servers.
    void SetUp() override
    {
        ASSERT_TRUE(host.Listen());
        ASSERT_TRUE(ngircd.Start());
    }

    void Type(const QString& text) { TypeLine(text); }

    // How often the log holds this line; kind -1 takes any kind.
    int Count(const QString& nick, const QString& text, int kind = -1) const
    {
        int n = 0;
        for (int i = 0; i < ChatLog::LogEntriesCount; ++i) {
            const LogEntry& e = window->chatLog().Entry(i);
            // The log pads nicknames to a fixed width, hence the trim. The comparison adds 0 or 1,
            // and the text has to match in full.
            n += e.nick.trimmed() == nick && e.text == text && (kind < 0 || e.kind == kind);
        }
        return n;
    }

    // Returns at once if the line is already in the log, so a test has to wait for text that did
    // not occur earlier in it.
    bool WaitLog(const QString& nick, const QString& text, int kind = -1)
    {
        return WaitUntil([&] { return Count(nick, text, kind) > 0; }, 5000);
    }

    // Destroyed before the base class's members, so the server is killed while its folder still
    // exists.
    Ngircd ngircd{dir.path()};
};

TEST_F(ChannelTest, PrivateLinesAreShownMarkedTellTheTrayAndAreNeverAnswered)
{
    StartLoggedIn();
    auto bob = JoinedPeer("bob");
    auto carol = JoinedPeer("carol");
    ASSERT_TRUE(WaitCaption(Caption(3)));
    // The tray and notification checks below are about a hidden window.
    ASSERT_FALSE(window->isVisible());

    bob->Send("PRIVMSG alice :just for you");
    ASSERT_TRUE(WaitLog("*bob*", "just for you" + Nul, LogKindMessage)) << Dump();
    EXPECT_EQ(tray.currentIndex, 1);
    ASSERT_FALSE(notifications.shown.empty());
    // The last field is true although the text does not name alice: being addressed privately is
    // enough.
    EXPECT_EQ(notifications.shown.back(), (FakeNotificationService::Shown{"bob（あなた宛て）", "just for you", true}));

    bob->Send("NOTICE alice :a private notice");
    EXPECT_TRUE(WaitLog("-bob-", "a private notice" + Nul, LogKindNotice)) << Dump();

    // Gives a wrong line time to arrive; the zero timeouts below then only look at what has been
    // received. Bob joined after alice, so not even her JOIN is among his lines.
    PumpFor(300);
    EXPECT_FALSE(carol->WaitContaining("just for you", 0));
    EXPECT_FALSE(bob->WaitLine([](const QByteArray& l) { return l.startsWith(":alice!"); }, 0)) << "no answer of any kind";
}

TEST_F(ChannelTest, SlashMsgReachesOnePeerOnlyAndIsLoggedAsSentToThem)
{
    StartLoggedIn();
    auto bob = JoinedPeer("bob");
    auto carol = JoinedPeer("carol");
    ASSERT_TRUE(WaitCaption(Caption(3)));

    Type("/msg bob this was meant to be private");
    ASSERT_TRUE(bob->WaitContaining("PRIVMSG bob :this was meant to be private"));
    // No waiting: the line is logged as it is sent, and the peer already has it.
    EXPECT_EQ(Count("→*bob*", "this was meant to be private", LogKindMessage), 1) << Dump();
    Type("/notice bob 小声で");
    EXPECT_TRUE(bob->WaitContaining("NOTICE bob :"));
    EXPECT_EQ(Count("→-bob-", "小声で", LogKindNotice), 1) << Dump();

    // Then a channel line: the first carol hears is that one.
    Type("for everyone");
    // The server passes the program's lines on in order, so a leaked private line would be found
    // here before "for everyone".
    const auto first = carol->WaitLine([](const QByteArray& l) { return l.contains("PRIVMSG") || l.contains("NOTICE"); });
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->endsWith("PRIVMSG #Ostrova :for everyone")) << first->constData();
}

TEST_F(ChannelTest, UnknownCommandReachesNobodyAndGetsOneErrorLine)
{
    StartLoggedIn();
    auto bob = JoinedPeer("bob");
    ASSERT_TRUE(WaitCaption(Caption(2)));

    Type("/frobnicate the widget");
    Type("after");
    // "after" was typed second; had the unknown command gone out as chat, it would be the first
    // PRIVMSG bob sees.
    const auto first = bob->WaitLine([](const QByteArray& l) { return l.contains("PRIVMSG"); });
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->endsWith("PRIVMSG #Ostrova :after")) << first->constData();
    EXPECT_EQ(Count(System, "エラー:/frobnicate というコマンドはありません(/help で一覧を表示します)。", LogKindError), 1)
        << Dump();
    // 421 is the server's reply to a command it does not know.
    EXPECT_FALSE(DebugLinesContain(" 421 ")) << "the server never saw it";
    EXPECT_EQ(Count("alice", "/frobnicate the widget"), 0);
}

TEST_F(ChannelTest, JoinsPartsQuitsNickChangesAndTopicsEachGetOneLine)
{
    auto bob = JoinedPeer("bob");
    // Set before the program joins, so the topic and its setter are shown as part of joining.
    bob->Send("TOPIC #Ostrova :猫の日");
    ASSERT_TRUE(bob->WaitContaining(" TOPIC #Ostrova :"));
    StartLoggedIn(QStringLiteral("alice"), 2);
    EXPECT_TRUE(WaitLog("---", "話題: 猫の日", LogKindNotice)) << Dump();
    EXPECT_TRUE(WaitUntil([&] {
        for (int i = 0; i < ChatLog::LogEntriesCount; ++i)
            if (window->chatLog().Entry(i).text.startsWith("話題を設定した人: bob ("))
                return true;
        return false;
    }, 2000)) << Dump();

    auto carol = JoinedPeer("carol");
    EXPECT_TRUE(WaitLog("-->", "carol が参加しました。", LogKindNotice)) << Dump();
    carol->Send("NICK carol2");
    EXPECT_TRUE(WaitLog("---", "carol は名前を carol2 に変えました。", LogKindNotice)) << Dump();
    bob->Send("TOPIC #Ostrova :新しい話題");
    EXPECT_TRUE(WaitLog("---", "bob が話題を変えました: 新しい話題", LogKindNotice)) << Dump();
    carol->Send("PART #Ostrova :see you");
    // The part is reported under carol2, which shows that the member list followed the rename.
    EXPECT_TRUE(WaitLog("<--", "carol2 が退出しました(see you)。", LogKindNotice)) << Dump();
    EXPECT_TRUE(WaitCaption(Caption(2)));
    bob->Send("QUIT :bye");
    // Only the start and the reason are matched, leaving the text around the reason open.
    EXPECT_TRUE(WaitUntil([&] {
        for (int i = 0; i < ChatLog::LogEntriesCount; ++i) {
            const LogEntry& e = window->chatLog().Entry(i);
            if (e.nick.trimmed() == "<--" && e.text.startsWith("bob が切断しました(") && e.text.contains("bye"))
                return true;
        }
        return false;
    }, 5000)) << Dump();
    EXPECT_TRUE(WaitCaption(Caption(1)));
}

TEST_F(ChannelTest, NamesListsEveryMember)
{
    StartLoggedIn();
    auto bob = JoinedPeer("bob");
    auto carol = JoinedPeer("carol");
    ASSERT_TRUE(WaitCaption(Caption(3)));
    EXPECT_EQ(window->irc().members().Members(), (QStringList{"alice", "bob", "carol"}));

    Type("/names");
    // The @ marks alice as channel operator: she joined first and so created the channel.
    // Members() above gives the names without it.
    EXPECT_TRUE(WaitLog(System, "#Ostrova にいる人(3人): @alice bob carol", LogKindSystem)) << Dump();
}

TEST_F(ChannelTest, TheServersNicknameIsTakenOverForTheSessionAndMentionsFollowIt)
{
    // ngircd refuses a nickname longer than its 9 characters; the program tries the first 9.
    StartLoggedIn(QStringLiteral("alexandria12"));
    // "alexandria12" has 12 characters; its first 9 are "alexandri".
    EXPECT_EQ(window->irc().MyNick, "alexandri");
    EXPECT_TRUE(ReadFileBytes(dir.file("Parlavo.ini")).contains("Nick=alexandria12")) << "the stored one stays";

    auto bob = JoinedPeer("bob");
    ASSERT_TRUE(WaitCaption(Caption(2)));
    // Mentions the shortened name, which has to count as a mention although the settings file
    // holds the longer one.
    bob->Send("PRIVMSG #Ostrova :alexandri: are you there?");
    ASSERT_TRUE(WaitLog("bob", "alexandri: are you there?" + Nul)) << Dump();
    ASSERT_FALSE(notifications.shown.empty());
    EXPECT_TRUE(notifications.shown.back().mention);

    Type("mine");
    EXPECT_TRUE(bob->WaitContaining(":alexandri!"));
    EXPECT_EQ(Count("alexandri", "mine"), 1) << Dump();
}

TEST_F(ChannelTest, SlashNickChangesTheNameOnTheServerAndTheStoredOne)
{
    StartLoggedIn();
    auto bob = JoinedPeer("bob");
    ASSERT_TRUE(WaitCaption(Caption(2)));

    Type("/nick alice2");
    ASSERT_TRUE(bob->WaitContaining("NICK :alice2"));
    EXPECT_TRUE(WaitLog("---", "あなたの名前は alice2 になりました。", LogKindNotice)) << Dump();
    EXPECT_EQ(window->irc().MyNick, "alice2");
    // The file may be written after the log line appears, so it is polled.
    EXPECT_TRUE(WaitUntil([&] { return ReadFileBytes(dir.file("Parlavo.ini")).contains("Nick=alice2"); }, 2000));
    EXPECT_TRUE(WaitCaption(Caption(2)));

    // A name in use is refused without losing the link.
    Type("/nick bob");
    EXPECT_TRUE(WaitLog(System, "エラー:指定した名前 bob は既に使われています。", LogKindError)) << Dump();
    Type("still here");
    // Shows both that the link survived and that the name is still alice2 after the refusal.
    EXPECT_TRUE(bob->WaitContaining(":alice2!"));
}

TEST_F(ChannelTest, AwayRepliesAndWhoisAreShown)
{
    StartLoggedIn();
    auto bob = JoinedPeer("bob");
    ASSERT_TRUE(WaitCaption(Caption(2)));
    bob->Send("AWAY :lunch");
    // 306 confirms that the server has marked bob as away; without this wait the first /msg could
    // overtake it and get no away reply.
    ASSERT_TRUE(bob->WaitContaining(" 306 "));

    Type("/msg bob one");
    Type("/msg bob two");
    ASSERT_TRUE(bob->WaitContaining("PRIVMSG bob :two"));
    // Leaves time for the second away reply, which must not add another line.
    PumpFor(300);
    EXPECT_EQ(Count(System, "bob は離席中です(lunch)。"), 1) << "once, not for every line\n" << Dump();

    Type("/whois bob");
    // The user name and real name are the ones RawPeer::Login() registers with.
    EXPECT_TRUE(WaitLog(System, "bob (~peer@127.0.0.1): raw peer", LogKindSystem)) << Dump();
    EXPECT_TRUE(WaitLog(System, "bob のチャンネル: #Ostrova", LogKindSystem)) << Dump();
    Type("/whois nobody");
    EXPECT_TRUE(WaitLog(System, "エラー:nobody という名前の人はいません。", LogKindError)) << Dump();

    Type("/away brb");
    EXPECT_TRUE(WaitLog(System, "離席中にしました。", LogKindSystem)) << Dump();
    Type("/back");
    EXPECT_TRUE(WaitLog(System, "離席中をやめました。", LogKindSystem)) << Dump();
}

TEST_F(ChannelTest, PartAndJoinOnlyForTheChannel)
{
    StartLoggedIn();
    auto bob = JoinedPeer("bob");
    ASSERT_TRUE(WaitCaption(Caption(2)));
    Type("/join #elsewhere");
    // Counted without waiting, because the refusal comes from the program itself and not from the
    // server.
    EXPECT_EQ(Count(System, "エラー:参加できるチャンネルは #Ostrova だけです(#elsewhere)。", LogKindError), 1) << Dump();
    Type("/part gone for a while");
    ASSERT_TRUE(bob->WaitContaining("PART #Ostrova :gone for a while"));
    EXPECT_TRUE(WaitLog("<--", "#Ostrova から退出しました。", LogKindNotice)) << Dump();
    // Outside the channel the caption carries no member count.
    EXPECT_TRUE(WaitCaption(MainCaption));
    // Without a name the command means #Ostrova, the one channel that can be joined.
    Type("/join");
    ASSERT_TRUE(bob->WaitContaining(" JOIN :#Ostrova"));
    EXPECT_TRUE(WaitCaption(Caption(2)));
    Type("back again");
    EXPECT_TRUE(bob->WaitContaining("PRIVMSG #Ostrova :back again"));
}

} // namespace

// The channel through the receiver and the presenter: each event's line, Events=0, a netsplit, the
// server's word on our nickname, away and whois replies, and the message box's commands on the wire.
#include "IrcFixture.h"

#include "irc/IrcChannel.h"

#include <QDateTime>

namespace {

// Feeds server lines to the receiver through a fake socket and compares what the presenter hands
// to a recording user interface: log lines, captions, notifications and stored nicknames. In the
// other direction, typed lines go through SendTypedLine() and are compared with the bytes written
// to the socket. Most tests begin with InChannel(), which logs in, joins and then forgets what was
// recorded on the way. Member list, nickname and away messages persist from one line to the next,
// so the rows of several tables depend on those before them.
class ChannelTest : public IrcFixture {
protected:
    // In the channel with bob, carol and an operator.
    void InChannel()
    {
        // The order follows a real login: the end of the MOTD, our own JOIN, the name list and its
        // end. That leaves four members, me, bob, carol and op, whom later lines can rename or
        // remove.
        ConnectAndLogIn();
        Receive(":srv 376 me :End");
        Receive(":me!~USERNAME@h JOIN #Ostrova");
        Receive(":srv 353 me = #Ostrova :me bob carol @op");
        Receive(":srv 366 me #Ostrova :End of NAMES list");
        Forget();
    }
    // The log lines one received line gives.
    std::vector<LogLine> LinesOf(const QByteArray& line)
    {
        // Clearing first makes the result belong to this one line; channel state from earlier
        // lines stays.
        ui.logs.clear();
        Receive(line);
        return ui.logs;
    }
};

// The rows form one story and must keep their order. dave has to join before his second JOIN can
// be silent, bob's second PART is silent because the first removed him, and erin must be present
// to be kicked.
TEST_F(ChannelTest, WhatHappensInTheChannelIsOneLineEachInTheNoticeColour)
{
    InChannel();
    // Formatted at run time because the log shows local time; a fixed string would hold in one
    // time zone only.
    const QString setAt = QDateTime::fromSecsSinceEpoch(1700000000).toString("yyyy/MM/dd hh:mm");
    const struct {
        QByteArray line;
        QString sender; // "" when nothing is logged
        QString text;
        bool event = true; // hidden by Events=0
    } cases[] = {
        {":dave!u@h JOIN #Ostrova", "-->", "dave が参加しました。"},
        {":dave!u@h JOIN :#Ostrova", "", ""}, // already here
        {":dave!u@h PART #Ostrova :bye now", "<--", "dave が退出しました(bye now)。"},
        {":bob!u@h PART #Ostrova", "<--", "bob が退出しました。"},
        {":bob!u@h PART #Ostrova", "", ""}, // gone already
        {":carol!u@h NICK :caroline", "---", "carol は名前を caroline に変えました。"},
        {":caroline!u@h QUIT :Quit: bye", "<--", "caroline が切断しました(Quit: bye)。"},
        {":erin!u@h JOIN #Ostrova", "-->", "erin が参加しました。"},
        {":op!u@h KICK #Ostrova erin :flood", "<--", "op が erin を追い出しました(flood)。"},
        {":op!u@h TOPIC #Ostrova :new topic", "---", "op が話題を変えました: new topic"},
        {":op!u@h TOPIC #Ostrova :", "---", "op が話題を消しました。"},
        {":srv 332 me #Ostrova :the topic", "---", "話題: the topic"},
        {":srv 333 me #Ostrova op!u@h 1700000000", "---", "話題を設定した人: op (" + setAt + ")"},
        {":srv 333 me #Ostrova op", "---", "話題を設定した人: op"},
        {":srv 331 me #Ostrova :No topic is set", "---", "話題はありません。"},
        {":op!u@h MODE #Ostrova +v me", "", ""},
        // Other channels are not ours to show.
        {":x!u@h JOIN #other", "", ""},
        {":op!u@h TOPIC #other :x", "", ""},
        {":srv 332 me #other :x", "", ""},
        // Our own doings show whatever Events says.
        {":me!u@h NICK :me2", "---", "あなたの名前は me2 になりました。", false},
        {":me2!u@h PART #Ostrova :later", "<--", "#Ostrova から退出しました。", false},
        {":me2!u@h JOIN #Ostrova", "-->", "#Ostrova に参加しました。", false},
    };
    for (const bool shown : {true, false}) {
        presenter.SetEventsShown(shown);
        // The table ends with us renamed to me2 and with bob and carol gone, so each pass takes
        // the old nickname back and receives the name list anew.
        irc.MyNick = QStringLiteral("me");
        Receive(":me!~USERNAME@h JOIN #Ostrova");
        Receive(":srv 353 me = #Ostrova :me bob carol @op");
        Receive(":srv 366 me #Ostrova :End of NAMES list");
        for (const auto& c : cases) {
            SCOPED_TRACE(c.line.toStdString() + (shown ? "" : " (Events=0)"));
            const std::vector<LogLine> lines = LinesOf(c.line);
            // With Events=0 the rows marked as events must log nothing, but the last three, which
            // concern ourselves, must still appear.
            if (c.sender.isEmpty() || (!shown && c.event))
                EXPECT_TRUE(lines.empty()) << ::testing::PrintToString(lines);
            else
                EXPECT_EQ(lines, (std::vector<LogLine>{{c.sender, c.text, LogKindNotice, 0}}));
        }
    }
    // The table renames us by a NICK line that no /nick had asked for; that changes the name in
    // use and leaves the setting alone.
    EXPECT_TRUE(ui.storedNicks.empty()) << "only /nick changes the stored nickname";
}

// Quits with the same split message are counted together as long as they follow one another within
// one arrival; any other line ends the run.
TEST_F(ChannelTest, ANetsplitsQuitsAreOneLineWithTheCount)
{
    InChannel();
    Receive(":srv 353 me = #Ostrova :a b c d e");
    Forget();
    // All five lines come in a single arrival. a, b and c form one burst of three, d's timeout
    // ends it, and e is then alone, so it gets the ordinary wording for a quit although its
    // message is a split message.
    socket.Receive(":a!u@h QUIT :irc.one.net irc.two.net\r\n:b!u@h QUIT :irc.one.net irc.two.net\r\n"
                   ":c!u@h QUIT :irc.one.net irc.two.net\r\n:d!u@h QUIT :Ping timeout\r\n"
                   ":e!u@h QUIT :irc.one.net irc.two.net\r\n");
    EXPECT_EQ(ui.logs, (std::vector<LogLine>{
                           {"<--", "ネットスプリット(irc.one.net irc.two.net)で 3人が切断しました: a b c", LogKindNotice, 0},
                           {"<--", "d が切断しました(Ping timeout)。", LogKindNotice, 0},
                           {"<--", "e が切断しました(irc.one.net irc.two.net)。", LogKindNotice, 0}}));
    // A 353 that comes after a finished list starts a new one. Were a to e added to the four
    // members from InChannel(), four would remain after five quits, not one.
    EXPECT_EQ(ui.captions.back(), "Quivera 雑談プラグイン(1人)");

    // A burst spread over arrivals ends with the arrival it came in.
    Receive(":srv 353 me = #Ostrova :x y");
    Forget();
    Receive(":x!u@h QUIT :*.net *.split");
    Receive(":y!u@h QUIT :*.net *.split");
    // The same message in two arrivals gives two lines: the burst is closed when its arrival has
    // been handled and does not wait for more.
    EXPECT_EQ(ui.logs.size(), 2u);

    // A split message is exactly two words, each with a dot that is not its last character. That
    // keeps out a single host name, three words, and ordinary sentences such as "a. b.".
    const struct {
        const char* message;
        bool split;
    } messages[] = {{"irc.one.net irc.two.net", true}, {"*.net *.split", true},  {"a.b c.d", true},
                    {"Quit: bye", false},              {"irc.one.net", false},  {"irc.one.net irc.two.net x", false},
                    {"see you. later.", false},        {"a. b.", false}};
    for (const auto& m : messages)
        EXPECT_EQ(IsSplitMessage(QString::fromUtf8(m.message)), m.split) << m.message;
}

TEST_F(ChannelTest, TheServersWordOnOurNickname)
{
    // 001 names the nickname in force: it is ours for the session, the stored one stays.
    socket.onConnectCalled = [this] { clock.At(clock.now + 5, [this] { socket.Accept(); }); };
    // Twelve characters, three more than the server in this test accepts, so that the first
    // attempt is refused.
    irc.MyNick = QStringLiteral("alexandria12");
    irc.connection().ConnectIrc();
    socket.onConnectCalled = nullptr;
    Forget();
    // ngircd refuses a nickname beyond 9 characters instead of cutting it: it is tried cut, once.
    Receive(":srv 432 * alexandria12 :Nickname too long, max. 9 characters");
    // The name is cut to its first 9 characters and sent again on the same connection, without
    // bothering the user with an error.
    EXPECT_EQ(socket.sent, "NICK alexandri\r\n");
    EXPECT_EQ(socket.State(), Socket::StateConnected);
    EXPECT_TRUE(ui.logs.empty());
    Forget();
    Receive(":srv 001 alexandri :Welcome");
    // The welcome confirms the cut name, and only now does MyNick change. The user is told, but
    // the stored name stays the long one, which another server may accept.
    EXPECT_EQ(irc.MyNick, "alexandri");
    EXPECT_EQ(ui.logs, (std::vector<LogLine>{{"---", "あなたの名前は alexandri になりました。", LogKindNotice, 0}}));
    EXPECT_TRUE(ui.storedNicks.empty());

    // A line that names it is a mention, ours go out under it.
    Receive(":srv 376 alexandri :End");
    Receive(":alexandri!u@h JOIN #Ostrova");
    EXPECT_TRUE(irc.members().Contains(u"alexandri"));
    // Notifications are looked at with the window hidden; the line from bob has to match the
    // nickname now in force, not the configured one.
    ui.visible = false;
    Receive(":bob!u@h PRIVMSG #Ostrova :alexandri: hi");
    // Stops the test when the list is empty, since back() on an empty vector is undefined.
    ASSERT_FALSE(notifications.shown.empty());
    EXPECT_TRUE(notifications.shown.back().mention);

    // A NICK the server sends for us (services, a collision) is ours for the session only.
    Forget();
    Receive(":alexandri!u@h NICK :Guest42");
    EXPECT_EQ(irc.MyNick, "Guest42");
    EXPECT_TRUE(ui.storedNicks.empty());
    // Our entry in the member list is renamed in place: the old name must not stay beside the new
    // one.
    EXPECT_EQ(irc.members().Members(), QStringList{"Guest42"});

    // /nick: the server's answer makes it the stored one too; a refusal keeps the link.
    irc.connection().SendTypedLine("/nick taken");
    Receive(":srv 433 Guest42 taken :Nickname already in use");
    // After login a refused name is just an error line. Unlike the refusal during login it
    // triggers no second attempt, because the old nickname still holds.
    EXPECT_EQ(ui.logs.back(), (LogLine{SystemSender, "エラー:指定した名前 taken は既に使われています。", LogKindError, 0}));
    EXPECT_EQ(socket.State(), Socket::StateConnected);
    irc.connection().SendTypedLine("/nick #bad");
    Receive(":srv 432 Guest42 #bad :Erroneous nickname");
    EXPECT_EQ(ui.logs.back(), (LogLine{SystemSender, "エラー:指定した名前 #bad は使えません(Erroneous nickname)。", LogKindError, 0}));
    // Once 005 has said NICKLEN, a longer /nick is not sent.
    Receive(":srv 005 Guest42 NICKLEN=9 PREFIX=(ov)@+ :are supported by this server");
    ClearSent();
    // The name has 15 characters against the announced 9. It is refused here, before anything is
    // sent, and false tells the caller that the line was not accepted.
    EXPECT_FALSE(irc.connection().SendTypedLine("/nick muchtoolongname"));
    EXPECT_TRUE(SentWithoutProbes().isEmpty());
    EXPECT_EQ(ui.logs.back(), (LogLine{SystemSender, "エラー:このサーバの名前は9文字までです(muchtoolongname)。", LogKindError, 0}));
    irc.connection().SendTypedLine("/nick alex");
    Receive(":Guest42!u@h NICK :alex");
    EXPECT_EQ(irc.MyNick, "alex");
    // Holds alex alone, so the refused names were not stored. Storing waits for the server's NICK
    // line, and it happens this time because a /nick had asked for the change.
    EXPECT_EQ(ui.storedNicks, QStringList{"alex"});
    EXPECT_EQ(socket.State(), Socket::StateConnected);
}

TEST_F(ChannelTest, AwayAndWhoisRepliesAreShownAnAwayMessageOnce)
{
    InChannel();
    // The steps share the memory of away messages. The second "lunch" is silent, and so is the one
    // from BOB, because nicknames compare without regard to case; a changed text is shown again.
    const struct {
        QByteArray line;
        std::vector<LogLine> logs;
    } steps[] = {
        {":srv 301 me bob :lunch", {{SystemSender, "bob は離席中です(lunch)。", LogKindSystem, 0}}},
        {":srv 301 me bob :lunch", {}},
        {":srv 301 me BOB :lunch", {}},
        {":srv 301 me bob :back at 2", {{SystemSender, "bob は離席中です(back at 2)。", LogKindSystem, 0}}},
        {":srv 306 me :You have been marked as being away", {{SystemSender, "離席中にしました。", LogKindSystem, 0}}},
        {":srv 305 me :You are no longer marked as being away", {{SystemSender, "離席中をやめました。", LogKindSystem, 0}}},
        {":srv 311 me bob ~u example.org * :Bob Example", {{SystemSender, "bob (~u@example.org): Bob Example", LogKindSystem, 0}}},
        {":srv 312 me bob irc.test :Test server", {{SystemSender, "bob のサーバ: irc.test (Test server)", LogKindSystem, 0}}},
        {":srv 313 me bob :is an IRC operator", {{SystemSender, "bob はIRCオペレータです。", LogKindSystem, 0}}},
        {":srv 317 me bob 42 1700000000 :seconds idle, signon time", {{SystemSender, "bob の無操作時間: 42秒", LogKindSystem, 0}}},
        {":srv 319 me bob :@#Ostrova #other ", {{SystemSender, "bob のチャンネル: @#Ostrova #other", LogKindSystem, 0}}},
        {":srv 330 me bob bobby :is logged in as", {{SystemSender, "bob: bobby is logged in as", LogKindSystem, 0}}},
        {":srv 318 me bob :End of WHOIS list", {}},
        {":srv 401 me nobody :No such nick or channel name", {{SystemSender, "エラー:nobody という名前の人はいません。", LogKindError, 0}}},
        {":srv 482 me #Ostrova :You are not channel operator", {{SystemSender, "エラー:#Ostrova: You are not channel operator", LogKindError, 0}}},
        {":srv 421 me FROB :Unknown command", {{SystemSender, "エラー:FROB: Unknown command", LogKindError, 0}}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.line.toStdString());
        EXPECT_EQ(LinesOf(s.line), s.logs);
    }
    // A whois asked for shows the away message however often it was seen.
    irc.connection().SendTypedLine("/whois bob");
    // While the whois is open, its away reply belongs to the answer and is shown; the 318 closes
    // it, and the same message is then silent again.
    EXPECT_EQ(LinesOf(":srv 301 me bob :lunch").size(), 1u);
    Receive(":srv 318 me bob :End of WHOIS list");
    EXPECT_TRUE(LinesOf(":srv 301 me bob :lunch").empty());
}

// Name lists also arrive without a request, after a join for instance, so a 366 prints the list
// only when /names was typed before it.
TEST_F(ChannelTest, NamesAskedForAreListedAtTheirEnd)
{
    InChannel();
    EXPECT_TRUE(LinesOf(":srv 366 me #Ostrova :End of NAMES list").empty()) << "not asked";
    irc.connection().SendTypedLine("/names");
    EXPECT_EQ(SentWithoutProbes(), "NAMES #Ostrova\r\n");
    // The names come in two replies and are gathered until the 366. The output is sorted, not in
    // order of arrival: the operator, then the voiced bob, then the rest by name, which moves me
    // from second place to last.
    Receive(":srv 353 me = #Ostrova :@op me");
    Receive(":srv 353 me = #Ostrova :+bob carol dave");
    EXPECT_EQ(LinesOf(":srv 366 me #Ostrova :End of NAMES list"),
              (std::vector<LogLine>{{SystemSender, "#Ostrova にいる人(5人): @op +bob carol dave me", LogKindSystem, 0}}));
    EXPECT_EQ(ui.captions.back(), "Quivera 雑談プラグイン(5人)");
}

// What we say is logged at once, because an IRC server does not send our own messages back to us.
// Commands such as /nick, /topic or /part log nothing here, as their line appears when the server
// answers.
TEST_F(ChannelTest, EachCommandWithItsWireLineAndItsLogLine)
{
    InChannel();
    // A refused line sends nothing, logs an error and stays in the box for correction. "/query
    // bob" sends nothing either but was understood, so it is not kept. In the /raw row the
    // carriage return goes out as a space, so the text after it cannot become a command of its
    // own.
    const struct {
        QString typed;
        QByteArray wire;
        std::vector<LogLine> logs;
        bool kept = false; // the box keeps it
    } cases[] = {
        {"hello", "privmsg #Ostrova :hello\r\n", {{"me", "hello", LogKindMessage, 0}}},
        {"//etc", "privmsg #Ostrova :/etc\r\n", {{"me", "/etc", LogKindMessage, 0}}},
        {"/me waves", "privmsg #Ostrova :\x01" "ACTION waves\x01\r\n", {{"me", "＊waves", LogKindMessage, 0}}},
        {"/msg bob just you", "privmsg bob :just you\r\n", {{"→*bob*", "just you", LogKindMessage, 0}}},
        {"/query bob hi", "privmsg bob :hi\r\n", {{"→*bob*", "hi", LogKindMessage, 0}}},
        {"/notice bob psst", "notice bob :psst\r\n", {{"→-bob-", "psst", LogKindNotice, 0}}},
        {"/notice #Ostrova all", "notice #Ostrova :all\r\n", {{"me", "all", LogKindNotice, 0}}},
        {"/nick me2", "NICK me2\r\n", {}},
        {"/names", "NAMES #Ostrova\r\n", {}},
        {"/topic", "TOPIC #Ostrova\r\n", {}},
        {"/topic cats", "TOPIC #Ostrova :cats\r\n", {}},
        {"/away lunch", "AWAY :lunch\r\n", {}},
        {"/back", "AWAY\r\n", {}},
        {"/whois bob", "WHOIS bob\r\n", {}},
        {"/join", "join #Ostrova\r\n", {}},
        {"/part bye", "PART #Ostrova :bye\r\n", {}},
        {"/quote MODE #Ostrova +t", "MODE #Ostrova +t\r\n", {}},
        {"/raw PRIVMSG #Ostrova :a\rQUIT", "PRIVMSG #Ostrova :a QUIT\r\n", {}}, // one line, as every line
        {"/query bob", "", {{SystemSender, "個人宛ての窓はありません。bob 宛ての発言は /msg bob 本文 で送ります。", LogKindSystem, 0}}},
        {"/frobnicate now", "", {{SystemSender, "エラー:/frobnicate というコマンドはありません(/help で一覧を表示します)。", LogKindError, 0}}, true},
        {"/msg", "", {{SystemSender, "エラー:使い方: /msg 名前 本文", LogKindError, 0}}, true},
        {"/nick a\rQUIT", "", {{SystemSender, "エラー:/nick の「a QUIT」は名前に使えません。", LogKindError, 0}}, true},
        {"/join #other", "", {{SystemSender, "エラー:参加できるチャンネルは #Ostrova だけです(#other)。", LogKindError, 0}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        ClearSent();
        ui.logs.clear();
        // SendTypedLine() returns true when the box may be emptied, the opposite of kept.
        EXPECT_EQ(irc.connection().SendTypedLine(c.typed), !c.kept);
        Drain();
        EXPECT_EQ(SentWithoutProbes(), c.wire);
        EXPECT_EQ(ui.logs, c.logs);
    }
    ui.logs.clear();
    irc.connection().SendTypedLine("/help");
    // The size is asserted first because the next line indexes into the list. The number changes
    // with the help text, so a new command has to be counted here as well.
    ASSERT_EQ(ui.logs.size(), 16u);
    EXPECT_EQ(ui.logs[1], (LogLine{SystemSender, "/msg 名前 本文 … その人だけに送ります", LogKindSystem, 0}));
    EXPECT_EQ(ui.logs.back(), (LogLine{SystemSender, "//本文 … / で始まる本文を送ります", LogKindSystem, 0}));
}

TEST_F(ChannelTest, ALineToUsWhileHiddenIsNotifiedLikeAMentionAServersNoticeIsNot)
{
    InChannel();
    ui.visible = false;
    Receive(":bob!u@h NOTICE me :psst");
    // Received text ends with a NUL in the log, which the notification text lacks; lines we send
    // ourselves are logged without one.
    EXPECT_EQ(ui.logs, (std::vector<LogLine>{{"-bob-", "psst" + Nul, LogKindNotice, 0}}));
    EXPECT_EQ(notifications.shown, (std::vector<FakeNotificationService::Shown>{{"bob（あなた宛て）", "psst", true}}));
    EXPECT_EQ(ui.trayCalls.size(), 1u) << "a notice to us touches the tray like a PRIVMSG";
    Forget();
    // Moves the clock on by the notification interval, so that the silence checked below cannot be
    // put down to a notification shown a moment ago.
    clock.now += NotifyIntervalMs;
    // The sender has no user and host part, it is the server itself. Its notice is logged but must
    // neither notify nor touch the tray, or each login greeting would do so.
    Receive(":irc.test.local NOTICE me :*** Your host is irc.test.local");
    EXPECT_EQ(ui.logs.size(), 1u);
    EXPECT_TRUE(notifications.shown.empty());
    EXPECT_TRUE(ui.trayCalls.empty());
    // IRC forbids automatic replies to a NOTICE, which keeps two programs from answering each
    // other without end.
    EXPECT_TRUE(socket.sent.isEmpty()) << "never answered";
}

TEST_F(ChannelTest, ReceivedFieldsReachTheLogWithoutLineBreaksOrHiddenCharacters)
{
    InChannel();
    Receive(":b\rx!u@h PRIVMSG #Ostrova :a\rb\nc\x01" "d\x07");
    // The nickname is cleaned as well as the text: a lone carriage return in it becomes a space.
    // The 0x01 inside the text is shown as U+2401, since it does not frame a CTCP message there.
    EXPECT_EQ(ui.logs, (std::vector<LogLine>{{"b x", QString::fromUtf16(u"a b c\u2401d\u2407") + Nul, LogKindMessage, 0}}));
    // A PING's token goes back as it came.
    ClearSent();
    Receive("PING :tok\x07" "en");
    // Cleaning is for display only. The server compares the token with what it sent, so the 0x07
    // has to go back unchanged.
    EXPECT_EQ(socket.sent, "PONG :tok\x07" "en\r\n");
}

} // namespace

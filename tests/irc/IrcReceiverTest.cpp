// The receiver: framing, the line rules as a table of cases, the member count, 433 and the bounded buffer.
#include "IrcFixture.h"

#include "irc/IrcLine.h"

namespace {

using ReceiverTest = IrcFixture;

// ParseIrcLine needs no fixture: it is checked as a plain function from one text to head words,
// trailing text and a flag. The U+0000 that ends each received line stays on whichever part comes
// last, the trailing text when there is one and otherwise the last head word.
TEST(IrcLineTest, HeadWordsAndTrailingText)
{
    // The head starts at character 1 and is split at single spaces, so the space in front of the
    // trailing ":" leaves an empty last word. ":bob!u@h PRIVMSG #Ostrova :hi there" gives four
    // words, the fourth empty. Code that counts words must allow for that one. An empty line still
    // gives one empty word, so the list has a first element even then.
    const struct {
        QString line;
        QStringList words;
        QString trailing;
        bool hasTrailing;
    } cases[] = {
        {":bob!u@h PRIVMSG #Ostrova :hi there" + Nul, {"bob!u@h", "PRIVMSG", "#Ostrova", ""}, "hi there" + Nul, true},
        {"PING :abc" + Nul, {"ING", ""}, "abc" + Nul, true},      // character 1 is never part of the head
        {"PING abc" + Nul, {"ING", "abc" + Nul}, "", false},
        {"NOTICE AUTH :hi" + Nul, {"OTICE", "AUTH", ""}, "hi" + Nul, true},
        {":a  b :c" + Nul, {"a", "", "b", ""}, "c" + Nul, true}, // two spaces give an empty word
        {":srv 001 me :a:b" + Nul, {"srv", "001", "me", ""}, "a:b" + Nul, true},
        {"::x" + Nul, {":x" + Nul}, "", false},                 // a prefix without a space has no trailing part
        {":srv ::x" + Nul, {"srv", ""}, ":x" + Nul, true},
        // A prefix ends at its first space: colons in an IPv6 host are part of it.
        {":carol!~carol@[0::1] PRIVMSG #Ostrova :hello" + Nul, {"carol!~carol@[0::1]", "PRIVMSG", "#Ostrova", ""},
         "hello" + Nul, true},
        {":d!u@2001:db8::1 JOIN #Ostrova" + Nul, {"d!u@2001:db8::1", "JOIN", "#Ostrova" + Nul}, "", false},
        {":2001:db8::2 NOTICE * :a:b" + Nul, {"2001:db8::2", "NOTICE", "*", ""}, "a:b" + Nul, true},
        {":d!u@[::1]" + Nul, {"d!u@[::1]" + Nul}, "", false},
        {"ERROR :Closing link: x[::1] (bye)" + Nul, {"RROR", ""}, "Closing link: x[::1] (bye)" + Nul, true},
        {"", {""}, "", false},
        {"P", {""}, "", false},
        {":bob QUIT" + Nul, {"bob", "QUIT" + Nul}, "", false},
        {":a b :x\r\ny\r\n" + Nul, {"a", "b", ""}, "xy" + Nul, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const IrcLine parsed = ParseIrcLine(c.line);
        EXPECT_EQ(parsed.words, c.words);
        EXPECT_EQ(parsed.trailing, c.trailing);
        EXPECT_EQ(parsed.hasTrailing, c.hasTrailing);
    }
}

// Framing is read from the debug lines, which record whole lines before their meaning matters; no
// login is needed for that. A line ends at the two bytes CR LF together, even when they arrive in
// different chunks, and a CR or LF alone is part of the text.
TEST_F(ReceiverTest, FramesLinesOnCrLfOnlyWhateverTheChunks)
{
    const struct {
        const char* name;
        std::vector<QByteArray> chunks;
        QStringList lines;
    } cases[] = {
        {"pieces", {":a J", "OIN #x", "\r\n"}, {":a JOIN #x" + Nul}},
        {"between CR and LF", {":a JOIN #x\r", "\n"}, {":a JOIN #x" + Nul}},
        {"together, in order", {"one\r\ntwo\r\nthree\r\n"}, {"one" + Nul, "two" + Nul, "three" + Nul}},
        {"lone LF stays inside", {"a\nb\r\n"}, {"a\nb" + Nul}},
        {"lone CR stays inside", {"a\rb\r\n"}, {"a\rb" + Nul}},
        {"incomplete line waits", {"done\r\nhalf"}, {"done" + Nul}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Through the fixture's own receiver, the one bound to the socket.
        irc.receiver().DropPendingBytes();
        // Each case compares the whole list, so the records of the case before must go as well as
        // its unfinished bytes.
        ui.debugLines.clear();
        for (const QByteArray& chunk : c.chunks)
            socket.Receive(chunk);
        EXPECT_EQ(ui.debugLines, c.lines);
    }
}

TEST_F(ReceiverTest, EachLineHasItsEffect)
{
    // Logged in but not yet in the channel: this is why the JOIN of bob and the 353 names in the
    // table leave the caption alone.
    ConnectAndLogIn();
    const struct {
        QByteArray line;
        QByteArray wire;       // what goes back to the server
        QString caption;       // the count after the line, "" when untouched
    } cases[] = {
        {"PING :abc", "PONG :abc\r\n", ""},
        {"PING abc", "PONG :\r\n", ""},          // no ":": an empty token
        {"PING :a\rQUIT", "PONG :a QUIT\r\n", ""}, // a lone CR never splits our reply
        {":srv PING :abc", "", ""},               // its command word is "ping"
        {"NOTICE AUTH :hi", "", ""},              // command "auth"
        {":bob JOIN #Ostrova", "", ""},           // not counted before our own JOIN
        {":srv 353 me = #Ostrova :a b c", "", ""},
        {":srv 001 me :Welcome", "", ""},
        {":srv 461 * PASS :Syntax error", "", ""}, // the answer to our bare PASS
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // The number of captions is taken before the line, so "untouched" means that none was
        // shown at all, not merely that the last text stayed the same.
        const qsizetype captions = qsizetype(ui.captions.size());
        ClearSent();
        Receive(c.line);
        EXPECT_EQ(socket.sent, c.wire);
        if (c.caption.isEmpty())
            EXPECT_EQ(ui.captions.size(), captions);
        else
            EXPECT_EQ(ui.captions.back(), "Quivera 雑談プラグイン(" + c.caption + "人)");
        EXPECT_TRUE(ui.logs.empty());
    }

    // Letter case as QString::toLower sees it: the Kelvin sign is a k, a dotted capital I is no i.
    Receive(":me!u@h JOIN #Ostrova");
    // The rows build on each other. Our own JOIN makes the count 1, bob's makes it 2, and the KICK
    // spelt with the Kelvin sign takes him out again. The last row must then stay at 1, because
    // its word does not become "join" in lower case.
    const struct {
        QByteArray line;
        qsizetype members;
    } words[] = {
        {":bob jOiN #Ostrova", 2},
        {":op \xe2\x84\xaaICK #Ostrova bob :out", 1},
        {":bob JO\xc4\xb0N #Ostrova", 1},
    };
    for (const auto& w : words) {
        SCOPED_TRACE(w.line.toStdString());
        Receive(w.line);
        EXPECT_EQ(irc.members().Count(), w.members);
    }
}

// The same lines from a host with colons in it (IPv6) have the same effect as from any other.
TEST_F(ReceiverTest, ColonsInThePrefixHostChangeNothing)
{
    // The log lines name carol alone and the CTCP answer goes to carol alone, so the nickname is
    // what stands before "!" and nothing of the host may leak into either.
    ConnectAndLogIn();
    Receive(":me!~USERNAME@h JOIN :#Ostrova");
    const struct {
        QByteArray rest; // what follows the prefix
        int delta;       // the change of the count, 0 when untouched
        std::vector<LogLine> logs;
        QByteArray wire;
    } cases[] = {
        {"PRIVMSG #Ostrova :hello", 0, {{"carol", "hello" + Nul, LogKindMessage, 0}}, ""},
        {"NOTICE #Ostrova :a:b", 0, {{"carol", "a:b" + Nul, LogKindNotice, 0}}, ""},
        {"PRIVMSG me :\x01PING 5\x01", 0, {}, "notice carol :\x01PING 5\x01\r\n"},
        {"PART #Ostrova :gone", -1, {{"<--", "carol が退出しました(gone)。", LogKindNotice, 0}}, ""},
        {"PART #Ostrova", -1, {{"<--", "carol が退出しました。", LogKindNotice, 0}}, ""},
        {"QUIT :Client closed", -1, {{"<--", "carol が切断しました(Client closed)。", LogKindNotice, 0}}, ""},
        {"KICK #Ostrova bob :spam", -1, {{"<--", "carol が bob を追い出しました(spam)。", LogKindNotice, 0}}, ""},
        {"NICK :carol2", 0, {{"---", "carol は名前を carol2 に変えました。", LogKindNotice, 0}}, ""},
    };
    // Each host brings one CTCP PING that must be answered, and the router gives at most five
    // answers in ten seconds. Five hosts just fit; a sixth would go unanswered unless the clock
    // moved on in between.
    for (const QByteArray host : {"h", "[0::1]", "0::1", "2001:db8::1", "[2001:db8::1]"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE((host + " " + c.rest).toStdString());
            Receive(":srv 366 me #Ostrova :End of NAMES list");
            // Puts carol and bob back after a case that removed or renamed one of them. PART, QUIT
            // and KICK can lower the count only if the nickname is in the list.
            Receive(":srv 353 me = #Ostrova :me carol bob");
            // Read after the names have arrived, so a case checks its own change and does not
            // depend on what earlier cases left in the list.
            const qsizetype before = irc.members().Count();
            // The two setup lines leave records of their own. They are dropped here so that the
            // exact comparisons below see the effect of one line.
            Forget();
            Receive(":carol!~carol@" + host + " " + c.rest);
            EXPECT_EQ(ui.logs, c.logs);
            EXPECT_EQ(socket.sent, c.wire);
            EXPECT_EQ(irc.members().Count(), before + c.delta);
            // A change of who is here (a nickname too) shows the count again.
            const bool changed = c.delta != 0 || c.rest.startsWith("NICK");
            EXPECT_EQ(ui.captions.size(), changed ? 1u : 0u);
            if (changed) {
                EXPECT_EQ(ui.captions.back(), QStringLiteral("Quivera 雑談プラグイン(%1人)").arg(before + c.delta));
            }
        }
    }
}

// The reason in brackets is the trailing text. A 404 without one still gives its line, with empty
// brackets, unlike a KICK without a reason, which leaves the brackets out.
TEST_F(ReceiverTest, ServerRepliesTheUserMustSeeGiveOneErrorLine)
{
    ConnectAndLogIn();
    const struct {
        QByteArray line;
        QString log; // in the error colour
    } cases[] = {
        {":srv 404 me #Ostrova :Cannot send to channel", "エラー:#Ostrovaに発言できませんでした(Cannot send to channel)。"},
        {":srv 404 me #Ostrova", "エラー:#Ostrovaに発言できませんでした()。"},
        {"ERROR :Closing connection: me[~USERNAME@[0::1]] (Killed by op: flood)",
         "エラー:サーバが接続を閉じました(Closing connection: me[~USERNAME@[0::1]] (Killed by op: flood))。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // The session shows a closing reason once per connection. Resetting the flag keeps the
        // ERROR case independent of the rows before it and of their order.
        irc.connection().Session.closingReasonShown = false;
        Forget();
        Receive(c.line);
        EXPECT_EQ(ui.logs, (std::vector<LogLine>{{SystemSender, c.log, LogKindError, 0}}));
        EXPECT_TRUE(ui.statuses.empty());
        EXPECT_EQ(socket.State(), Socket::StateConnected) << "the server closes, not we";
    }
}

TEST_F(ReceiverTest, ServerClosingReasonComesOnceBeforeTheDisconnection)
{
    ConnectAndLogIn();
    // Both ERROR lines come in one burst before the peer closes. Only the first is logged, and the
    // line about the disconnection follows it.
    socket.Receive("ERROR :Closing connection: me (Ping timeout: 120 seconds)\r\nERROR :again\r\n");
    socket.PeerClose();
    EXPECT_EQ(ui.logs, (std::vector<LogLine>{
                           {SystemSender, "エラー:サーバが接続を閉じました(Closing connection: me (Ping timeout: 120 seconds))。", LogKindError, 0},
                           {SystemSender, "切断されました。", LogKindSystem, 0}}));
    // A closing by the server leaves the retry timer running, unlike a refused nickname, which
    // closes without retry.
    EXPECT_TRUE(tRetry.Enabled());
    // The next connection shows its own reason again.
    clock.RunFor(30000);
    ConnectAndLogIn();
    Receive("ERROR :Closing connection: me (K-lined)");
    EXPECT_EQ(ui.logs.size(), 1u);
}

// A server without a message of the day sends 422 in place of 376. Status, log line and join must
// be the same for both, or the program would stay outside the channel on such servers.
TEST_F(ReceiverTest, WelcomeWithoutMotdEndsAt422AsAt376)
{
    ConnectAndLogIn();
    Receive(":srv 422 me :MOTD file is missing");
    EXPECT_EQ(ui.statuses, QStringList{"ログインしました。"});
    EXPECT_EQ(ui.logs, (std::vector<LogLine>{{SystemSender, "WELCOME TO irc.test SERVER! - ログインしました。", LogKindSystem, 0}}));
    EXPECT_EQ(socket.sent, "join #Ostrova\r\n");
    EXPECT_TRUE(ui.captions.empty()) << "no count until we are in the channel";
}

TEST_F(ReceiverTest, KickOfAnotherUserIsOneLineAndLeavesTheList)
{
    ConnectAndLogIn();
    Receive(":srv 376 me :End");
    Receive(":me!~USERNAME@h JOIN :#Ostrova");
    // The "@" in front of op marks an operator and is not part of the nickname: the list below
    // holds "op". With me and bob this makes three, so the KICK of bob shows the count 2.
    Receive(":srv 353 me = #Ostrova :@op me bob");
    Forget();
    Receive(":op!u@h KICK #Ostrova bob :spam");
    // Nicknames are compared whole. If a common beginning were enough, "meme" or "me2" would be
    // taken for "me" and the program would think itself out of the channel. As neither is in the
    // list, neither gives a log line or a caption.
    Receive(":op!u@h KICK #Ostrova meme");        // another nickname that starts like ours, not here
    Receive(":op!u@h KICK #Ostrova me2");
    EXPECT_EQ(ui.captions, (QStringList{"Quivera 雑談プラグイン(2人)"}));
    EXPECT_EQ(ui.logs, (std::vector<LogLine>{{"<--", "op が bob を追い出しました(spam)。", LogKindNotice, 0}}));
    EXPECT_EQ(irc.members().Members(), (QStringList{"op", "me"}));
    // This flag is what tells a KICK of another user from one of the program itself; while it is
    // false, typed lines still go out.
    EXPECT_FALSE(irc.connection().Session.outsideChannel);
}

TEST_F(ReceiverTest, KickOfTheProgramSaysWhoAndWhyAndDropsTheCount)
{
    // The reason is foreign text and must come out as it was sent. The last row holds an escape
    // sequence to decode and a literal "%1", which would be lost or replaced if the reason were
    // treated as part of a message pattern.
    const struct {
        QByteArray line;
        QString text;
    } cases[] = {
        {":op!u@[0::1] KICK #Ostrova me :spam & eggs", "エラー:opによって#Ostrovaから追い出されました(spam & eggs)。"},
        {":op!u@h KICK #Ostrova me", "エラー:opによって#Ostrovaから追い出されました。"}, // no empty brackets
        {":op!u@h KICK #Ostrova me :\x1b$B$5$h$&$J$i\x1b(B %1", "エラー:opによって#Ostrovaから追い出されました(さようなら %1)。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // The KICK of the case before left the program outside the channel, so each case logs in
        // and joins afresh.
        ConnectAndLogIn();
        Receive(":srv 376 me :End");
        Receive(":me!~USERNAME@h JOIN :#Ostrova");
        Forget();
        Receive(c.line);
        EXPECT_EQ(ui.logs, (std::vector<LogLine>{{SystemSender, c.text, LogKindError, 0}}));
        EXPECT_EQ(ui.statuses, QStringList{c.text});
        // The caption goes back to the bare title. A count would be wrong here, since the member
        // list is no longer kept up to date from outside.
        EXPECT_EQ(ui.captions, QStringList{"Quivera 雑談プラグイン"});
        EXPECT_TRUE(socket.sent.isEmpty()) << "no rejoin of our own";
        EXPECT_EQ(socket.State(), Socket::StateConnected);

        // A typed line now gets one error line, goes nowhere and is not logged as said.
        Forget();
        EXPECT_FALSE(irc.connection().SendTypedLine("anyone?"));
        EXPECT_EQ(ui.logs, (std::vector<LogLine>{{SystemSender, "エラー:チャンネルに参加していません!", LogKindError, 0}}));
        EXPECT_TRUE(socket.sent.isEmpty());
    }
    // Logging in again (the connect button) joins again; then typed lines go out.
    clock.RunFor(60000);
    EXPECT_FALSE(tRetry.Enabled());
    ConnectAndLogIn();
    Receive(":srv 376 me :End");
    // The join is sent at the 376 of the new login, so having been kicked before does not hold it
    // back.
    EXPECT_EQ(socket.sent, "join #Ostrova\r\n");
    Receive(":me!~USERNAME@h JOIN :#Ostrova");
    Forget();
    EXPECT_TRUE(irc.connection().SendTypedLine("back"));
    EXPECT_EQ(socket.sent, "privmsg #Ostrova :back\r\n");
    EXPECT_EQ(ui.logs, (std::vector<LogLine>{{"me", "back", LogKindMessage, 0}}));
}

TEST_F(ReceiverTest, JoiningAgainAfterAKickOrARefusalSaysLoggedInAgain)
{
    // The two ways out of the channel differ in whether the program was ever in it: a KICK comes
    // after our own JOIN, while 474 refuses the join, so that row has no JOIN line.
    const struct {
        QByteArray joined; // how the login's JOIN went
        QByteArray out;    // what put the program out of the channel
    } cases[] = {
        {":me!~USERNAME@h JOIN :#Ostrova", ":op!u@h KICK #Ostrova me :spam"},
        {"", ":srv 474 me #Ostrova :Cannot join channel (+b)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out.toStdString());
        ConnectAndLogIn();
        Receive(":srv 376 me :End");
        if (!c.joined.isEmpty())
            Receive(c.joined);
        Receive(c.out);
        // The last status must be another one first. Otherwise the check after the new JOIN would
        // pass on the status left from the login.
        ASSERT_NE(ui.statuses.back(), "ログインしました。");

        // The user's /join: in the channel again, and the status says so.
        EXPECT_TRUE(irc.connection().SendTypedLine("/join #Ostrova"));
        // Sending "/join" alone is not enough: the server's JOIN with our own nickname is what
        // puts the program back into the channel.
        Receive(":me!~USERNAME@h JOIN :#Ostrova");
        EXPECT_EQ(ui.statuses.back(), "ログインしました。");
        Forget();
        EXPECT_TRUE(irc.connection().SendTypedLine("back"));
        EXPECT_EQ(socket.sent, "privmsg #Ostrova :back\r\n");
    }
}

TEST_F(ReceiverTest, RefusedNicknameDuringLoginClosesWithoutRetry)
{
    // 461 is a general reply, so the command named in it decides: with NICK it counts as a missing
    // nickname like 431, while the 461 for our bare PASS is ignored in EachLineHasItsEffect. The
    // bracketed text is the server's own, empty when it sends none.
    const struct {
        QByteArray line;
        QString text;
    } cases[] = {
        {":irc.test.local 432 * \x1b$BF|K\\8l\x1b(B :Erroneous nickname", "エラー:指定した名前は使えません(Erroneous nickname)。"},
        {":irc.test.local 432 * abcdefghijk :Nickname too long, max. 9 characters",
         "エラー:指定した名前は使えません(Nickname too long, max. 9 characters)。"},
        {":irc.test.local 431 * :No nickname given", "エラー:名前が指定されていません(No nickname given)。"},
        {":irc.test.local 432 *", "エラー:指定した名前は使えません()。"},
        {":irc.test.local 461 * NICK :Syntax error", "エラー:名前が指定されていません(Syntax error)。"}, // an empty NICK
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        ConnectAndLogIn();
        // Taken after the login, so that any further connection attempt during the minute below
        // would show as a difference.
        const int connects = socket.connectCalls;
        Receive(c.line);
        EXPECT_EQ(ui.logs, (std::vector<LogLine>{{SystemSender, c.text, LogKindError, 0}}));
        EXPECT_EQ(socket.State(), Socket::StateClosed);
        EXPECT_EQ(ui.statuses, QStringList{"接続に失敗しました。"});
        clock.RunFor(60000, 100);
        EXPECT_FALSE(tRetry.Enabled());
        EXPECT_EQ(socket.connectCalls, connects);
        EXPECT_EQ(ui.logs.size(), 1u);
    }
}

TEST_F(ReceiverTest, RefusedNicknameAfterTheWelcomeChangesNothing)
{
    ConnectAndLogIn();
    // The end of the welcome is the dividing line. The same three replies that close the
    // connection during the login must leave it open afterwards, as the program has a working
    // nickname by then.
    Receive(":srv 376 me :End");
    Forget();
    Receive(":srv 432 me x :Erroneous nickname");
    Receive(":srv 431 me :No nickname given");
    Receive(":srv 461 me NICK :Syntax error");
    EXPECT_TRUE(ui.logs.empty());
    EXPECT_EQ(socket.State(), Socket::StateConnected);
}

TEST_F(ReceiverTest, MalformedLinesAreRecordedAndOtherwiseIgnored)
{
    ConnectAndLogIn();
    // The tray is told of a PRIVMSG only while the window is hidden, so with a visible window the
    // tray check below would have nothing to count.
    ui.visible = false;
    const QByteArray lines[] = {
        "", "x", "PING", ":", "::", ":srv", ":srv 353", ":srv 353 me =", ":bob PRIVMSG",
        ":bob PRIVMSG #Ostrova", ":bob NOTICE #Ostrova", ":bob privmsg #Ostrova :\x01", ":bob PRIVMSG #Ostrova :\x01\x01",
        "\x1b$B", ":bob PRIVMSG #Ostrova :\x1b$B\x7f\x7f", ":\x01 \x01 \x01 :\x01",
        ":op KICK", ":op KICK #Ostrova", "ERROR", ":srv 404 me", ":srv 404 me #Ostrova\x1b",
    };
    for (const QByteArray& line : lines)
        Receive(line);
    // One record for each line, the empty one included: recording does not depend on whether a
    // line can be understood.
    EXPECT_EQ(ui.debugLines.size(), std::size(lines));
    EXPECT_TRUE(socket.sent.isEmpty());
    EXPECT_TRUE(ui.captions.empty());
    // Only the PRIVMSG lines with a target and a text reach the tray (two of them CTCP
    // requests too short to answer).
    EXPECT_EQ(ui.trayCalls.size(), 3u);
    // The log may hold lines here, since a PRIVMSG with a broken escape sequence is still a
    // message. What must not appear is text that begins with U+0001, which would be a CTCP request
    // shown as speech.
    for (const LogLine& log : ui.logs)
        EXPECT_FALSE(log.text.startsWith(QChar(1)));
}

// Each command's fewest head words after the command word: with them the line has its effect,
// with one fewer it is only recorded.
TEST_F(ReceiverTest, EachCommandTakesEffectFromItsFewestWords)
{
    const struct {
        QByteArray enough;
        QByteArray fewer;
    } cases[] = {
        {":srv 353 me = #Ostrova", ":srv 353 me ="},
        {":srv 404 me #Ostrova", ":srv 404 me"},
        {":srv 461 me NICK", ":srv 461 me"},
        {":op KICK #Ostrova me", ":op KICK #Ostrova"},
        {":bob PRIVMSG :hi", ":bob PRIVMSG"}, // the space in front of ":" makes a word
        {":bob NOTICE :hi", ":bob NOTICE"},
    };
    // Each received line raises LineReceived, even one that is otherwise ignored. Leaving that
    // event out of the count makes 0 mean "only recorded".
    const auto effects = [this] {
        return std::count_if(events.all.begin(), events.all.end(),
                             [](const IrcEvent::Any& e) { return !std::holds_alternative<IrcEvent::LineReceived>(e); });
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.enough.toStdString());
        // A fresh login and JOIN for each case, because a row can change the session: the KICK of
        // "me" puts the program out of the channel.
        ConnectAndLogIn();
        Receive(":me!~USERNAME@h JOIN #Ostrova");
        events.all.clear();
        // The short line goes first, on a clean list of events, so what the complete line raises
        // cannot be mistaken for its effect.
        Receive(c.fewer);
        EXPECT_EQ(effects(), 0);
        EXPECT_TRUE(socket.sent.isEmpty());
        Receive(c.enough);
        EXPECT_GT(effects(), 0);
    }
}

TEST_F(ReceiverTest, EndOfWelcomeJoinsAndTheCountIsTheMemberList)
{
    ConnectAndLogIn();
    Receive(":srv 376 me :End of MOTD");
    EXPECT_EQ(ui.statuses, QStringList{"ログインしました。"});
    EXPECT_EQ(ui.logs, (std::vector<LogLine>{{SystemSender, "WELCOME TO irc.test SERVER! - ログインしました。", LogKindSystem, 0}}));
    EXPECT_EQ(socket.sent, "join #Ostrova\r\n");

    Receive(":me!~USERNAME@h JOIN :#Ostrova");
    Receive(":srv 353 me = #Ostrova :me a b c");
    Receive(":d!u@h JOIN :#Ostrova");
    Receive(":a!u@h PART #Ostrova");
    const QString caption = QStringLiteral("Quivera 雑談プラグイン(%1人)");
    // Traced: our own JOIN gives 1; the names me, a, b and c give 4 and not 5, because "me" is
    // already there; d joins for 5; a leaves for 4.
    EXPECT_EQ(ui.captions, (QStringList{caption.arg(1), caption.arg(4), caption.arg(5), caption.arg(4)}));
    EXPECT_EQ(irc.members().Members(), (QStringList{"b", "c", "d", "me"}));
}

TEST_F(ReceiverTest, OnlyTheChannelsNamesAndChangesCountNeverBelowOne)
{
    ConnectAndLogIn();
    Receive(":me!~USERNAME@h JOIN :#Ostrova");
    // The steps run in order on one list, so each count rests on the rows above it. A second 353
    // before the 366 adds to the first, which is why "c" takes 3 to 4. Lines about other channels
    // and repeated departures leave the number as it is.
    const struct {
        QByteArray line;
        int count; // the caption's after the line
    } steps[] = {
        {":srv 353 me = #one :a b", 1},
        {":srv 353 me = #Ostrova :" + QByteArray(3000, ' '), 1},  // empty words, and we are still here
        {":srv 366 me #Ostrova :End", 1},
        {":srv 353 me = #Ostrova :@me +a b ", 3},                  // irc2's trailing space
        {":srv 353 me @ #Ostrova :c", 4},
        {":srv 366 me #Ostrova :End", 4},
        {":x!u@h JOIN #other", 4},
        {":x!u@h PART #other", 4},
        {":a!u@h PART #other", 4},
        {":a!u@h KICK #other b", 4},
        {":nobody!u@h PART #Ostrova", 4},                          // never seen: changes nothing
        {":nobody!u@h QUIT :bye", 4},
        {":a!u@h PART #Ostrova", 3},
        {":a!u@h PART #Ostrova", 3},
        {":b!u@h QUIT :bye", 2},
        {":c!u@h QUIT :bye", 1},
        {":c!u@h QUIT :bye", 1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.line.toStdString());
        ui.captions.clear();
        Receive(s.line);
        EXPECT_EQ(irc.members().Count(), s.count);
        // A step that changes nothing may show no caption, so its text is checked only when there
        // is one. The count itself is checked either way.
        if (!ui.captions.isEmpty()) {
            EXPECT_EQ(ui.captions.back(), QStringLiteral("Quivera 雑談プラグイン(%1人)").arg(s.count));
        }
    }
    // A flood of lines about others never takes the count below 1 or past the list.
    QByteArray flood;
    // Each nickname joins, leaves by PART when i is odd or QUIT when it is even, and then leaves
    // twice more. If a departure lowered a plain counter instead of removing a name, these 20000
    // lines would drive it below 1.
    for (int i = 0; i < 5000; ++i) {
        const QByteArray prefix = ":n" + QByteArray::number(i) + "!u@h ";
        flood += prefix + "JOIN #Ostrova\r\n" + prefix + (i % 2 ? "PART #Ostrova" : "QUIT :x") + "\r\n";
        flood += prefix + "PART #Ostrova\r\n" + prefix + "QUIT :again\r\n";
    }
    socket.Receive(flood);
    EXPECT_EQ(irc.members().Count(), 1);
    ASSERT_FALSE(ui.captions.isEmpty());
    EXPECT_EQ(ui.captions.back(), "Quivera 雑談プラグイン(1人)");
    // Looks at all captions of the flood, since a wrong count halfway through would not show in
    // the last one.
    EXPECT_FALSE(ui.captions.contains("Quivera 雑談プラグイン(0人)"));
}

TEST_F(ReceiverTest, NicknameInUseClosesWithoutRetry)
{
    ConnectAndLogIn();
    const int connects = socket.connectCalls;
    Receive(":irc.test.local 433 * me :Nickname already in use");
    EXPECT_EQ(socket.State(), Socket::StateConnected) << "a second nickname is tried first";
    // The second refusal names "me_", the nickname tried after "me". There is no third attempt:
    // the connection closes and the retry timer stays off, as retrying would meet the same
    // refusal.
    Receive(":irc.test.local 433 * me_ :Nickname already in use");
    EXPECT_EQ(ui.logs.back(), (LogLine{SystemSender, "エラー:指定した名前は既に使われています。", LogKindError, 0}));
    EXPECT_EQ(socket.State(), Socket::StateClosed);
    EXPECT_EQ(ui.statuses, QStringList{"接続に失敗しました。"});
    clock.RunFor(120000, 100);
    EXPECT_FALSE(tRetry.Enabled());
    EXPECT_EQ(socket.connectCalls, connects);
    EXPECT_EQ(ui.logs.size(), 2u);
}

TEST_F(ReceiverTest, PrivmsgTouchesTheTrayWhileHiddenNoticeNever)
{
    // One line to the channel, one to us, a CTCP request and one to another channel with the
    // command in mixed case. The tray hears of all four, though not all of them are shown in the
    // log.
    ConnectAndLogIn();
    const QByteArray privmsgs[] = {":bob!u@h PRIVMSG #Ostrova :hi", ":bob!u@h PRIVMSG me :private",
                                   ":bob!u@h PRIVMSG me :\x01VERSION\x01", ":bob!u@h Privmsg #elsewhere :x"};
    for (const bool visible : {true, false}) {
        ui.visible = visible;
        ui.trayCalls.clear();
        for (const QByteArray& line : privmsgs)
            Receive(line);
        Receive(":bob!u@h NOTICE #Ostrova :note");
        Receive(":bob!u@h NOTICE me :\x01PING 1\x01");
        // With the window visible nothing is expected. Hidden, it is one call for each of the four
        // PRIVMSG lines and none for the two notices.
        const size_t expected = visible ? 0 : std::size(privmsgs);
        ASSERT_EQ(ui.trayCalls.size(), expected);
        for (const auto& call : ui.trayCalls)
            EXPECT_EQ(call, (std::pair<int, QString>{1, QString()}));
    }
}

TEST_F(ReceiverTest, ChannelMessageReachesTheLogDecoded)
{
    ConnectAndLogIn();
    ReceiveText(":bob!u@h PRIVMSG #Ostrova :こんにちは");
    // A received text keeps its closing U+0000 in the log, while a typed one has none; compare the
    // "back" lines above.
    EXPECT_EQ(ui.logs, (std::vector<LogLine>{{"bob", "こんにちは" + Nul, LogKindMessage, 0}}));
}

// A line handled inside the pump of a SendLine that an earlier line caused.
TEST_F(ReceiverTest, NestedArrivalsKeepEveryLineInOrderOnce)
{
    ConnectAndLogIn();
    bool injected = false;
    socket.onConnectCalled = nullptr;
    // Due at once, this runs while the answer to "PING :1" is being sent, with "PING :3" still
    // waiting. The new bytes must queue behind it: handling them on the spot would answer 2 before
    // 3, and the loose "PI" would end up in the middle of the stream.
    clock.At(clock.now, [&] {
        injected = true;
        socket.Receive("PING :2\r\n:bob PRIVMSG #Ostrova :x\r\nPI");
    });
    socket.Receive("PING :1\r\nPING :3\r\n");
    ASSERT_TRUE(injected);
    socket.Receive("NG :4\r\n");
    EXPECT_EQ(ui.debugLines, (QStringList{"PING :1" + Nul, "PING :3" + Nul, "PING :2" + Nul,
                                          ":bob PRIVMSG #Ostrova :x" + Nul, "PING :4" + Nul}));
    EXPECT_EQ(socket.sent, "PONG :1\r\nPONG :3\r\nPONG :2\r\nPONG :4\r\n");
    EXPECT_EQ(ui.logs.size(), 1u);
}

TEST_F(ReceiverTest, FloodInOneBurstIsProcessedWholeAndInOrder)
{
    ConnectAndLogIn();
    constexpr int Lines = 20000;
    QByteArray burst;
    for (int i = 0; i < Lines; ++i)
        burst += ":bob!u@h PRIVMSG #Ostrova :" + QByteArray::number(i) + "\r\n";
    // The PING at the end shows that the flood was read through to its last line, and its PONG is
    // the only thing sent.
    socket.Receive(burst + "PING :bench\r\n");
    ASSERT_EQ(ui.logs.size(), size_t(Lines));
    // A sample of 21 lines, from 0 to 19940, is enough to notice a lost or swapped line, since
    // each text is its own index.
    for (int i = 0; i < Lines; i += 997)
        EXPECT_EQ(ui.logs[size_t(i)].text, QString::number(i) + Nul);
    EXPECT_EQ(socket.sent, "PONG :bench\r\n");
    EXPECT_TRUE(irc.receiver().PendingBytesForTests().isEmpty());
}

TEST_F(ReceiverTest, OverlongLineIsDroppedUpToItsCrLfAndTheBufferStaysBounded)
{
    ConnectAndLogIn();
    const QByteArray kib(1024, 'z');
    qsizetype largest = 0;
    for (int i = 0; i < 1024; ++i) { // a megabyte without CR LF
        socket.Receive(kib);
        largest = std::max(largest, irc.receiver().PendingBytesForTests().size());
    }
    // CR and LF come apart on purpose: the end of the line has to be found even while its bytes
    // are being thrown away, or the next message would be lost with it.
    socket.Receive("\r");
    socket.Receive("\n:bob PRIVMSG #Ostrova :after\r\n");
    // The one byte above the limit leaves room for the CR behind a line of exactly the greatest
    // length, which must wait there for its LF.
    EXPECT_LE(largest, MaxReceivedLineBytes + 1);
    // The megabyte leaves a single record, however many chunks it came in.
    EXPECT_EQ(ui.debugLines, (QStringList{"[dropped: a line longer than 65536 bytes]", ":bob PRIVMSG #Ostrova :after" + Nul}));
    EXPECT_EQ(ui.logs, (std::vector<LogLine>{{"bob", "after" + Nul, LogKindMessage, 0}}));
}

TEST_F(ReceiverTest, LineLengthLimitHoldsWhateverTheChunks)
{
    ConnectAndLogIn();
    const QByteArray head = ":bob PRIVMSG #Ostrova :";
    // The limit counts the line with its head but without CR LF. The head is 23 bytes, so with a
    // limit of 65536 there are 65513 letters, and the logged text is 65514 characters long with
    // its U+0000. One more letter is too long.
    const QByteArray fits = head + QByteArray(MaxReceivedLineBytes - head.size(), 'a');
    const QByteArray tooLong = fits + "b";
    for (const bool oneChunk : {true, false}) {
        SCOPED_TRACE(oneChunk);
        ui.logs.clear();
        for (const QByteArray& line : {fits, tooLong}) {
            const QByteArray bytes = line + "\r\n";
            // In pieces of 4096 the fitting line fills exactly 16 and its CR LF comes alone in the
            // 17th. The receiver must not give up on a line that has just reached the limit
            // without an end in sight.
            if (oneChunk)
                socket.Receive(bytes);
            else
                for (qsizetype at = 0; at < bytes.size(); at += 4096)
                    socket.Receive(bytes.mid(at, 4096));
        }
        ASSERT_EQ(ui.logs.size(), 1u);
        EXPECT_EQ(ui.logs[0].text.size(), MaxReceivedLineBytes - head.size() + 1);
        EXPECT_TRUE(irc.receiver().PendingBytesForTests().isEmpty());
    }
}

TEST_F(ReceiverTest, WhatIsLeftOfALineDiesWithItsConnection)
{
    // If the rest were kept, the first row would be answered with "PONG :halfPING :first". In the
    // last row it is a state and not bytes that must go: still skipping the overlong line, the
    // receiver would swallow the new server's first line up to its CR LF.
    const struct {
        const char* name;
        QByteArray left;       // the end of the dead connection
        QByteArray first;      // the new server's first bytes
        QByteArray wire;       // what goes back to it
    } cases[] = {
        {"half a PING", "PING :half", "PING :first\r\n", "PONG :first\r\n"},
        {"a line up to its CR", "PING :half\r", "PING :first\r\n", "PONG :first\r\n"},
        {"inside an overlong line", "PING :" + QByteArray(MaxReceivedLineBytes + 10, 'x'), "PING :first\r\n",
         "PONG :first\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectAndLogIn();
        socket.Receive(c.left);
        socket.PeerClose();
        ConnectAndLogIn();
        // Checked before the new server sends anything, so the buffer is known to be empty because
        // of the new connection and not because a line was completed.
        EXPECT_TRUE(irc.receiver().PendingBytesForTests().isEmpty());
        socket.Receive(c.first);
        EXPECT_EQ(socket.sent, c.wire);
    }
}

// A pass takes a bounded share of what the socket holds; the socket announces the rest again,
// so a flood is processed whole and in order all the same.
TEST_F(ReceiverTest, EachArrivalTakesABoundedShare)
{
    ConnectAndLogIn();
    QByteArray flood;
    QByteArray expected;
    // The flood comes to 58890 bytes. It has to be larger than MaxReceivePassBytes, or one pass
    // could take it all; if that constant grows past this size, the flood must grow with it.
    for (int i = 0; i < 5000; ++i) {
        flood += "PING :" + QByteArray::number(i) + "\r\n";
        expected += "PONG :" + QByteArray::number(i) + "\r\n";
    }
    socket.Receive(flood);
    EXPECT_EQ(socket.sent, expected);
    const std::vector<qsizetype>& takes = socket.taken;
    // More than one take shows that the flood really was divided; the largest of them is then held
    // against the limit for a pass.
    ASSERT_GT(takes.size(), 1u);
    EXPECT_LE(*std::max_element(takes.begin(), takes.end()), MaxReceivePassBytes);
}

} // namespace

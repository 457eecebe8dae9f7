// The connection on networks as they run: the send queue's pace, a dead link, refusals, a list of
// servers and the retries, through the presenter's words.
#include "IrcFixture.h"

#include "base/Program.h"
#include "irc/ChannelList.h"

namespace {

// Runs the IRC client over a fake socket and a clock that the tests move themselves, then reads
// the outcome from the bytes sent, the log lines, the statuses and the timers. A test sets
// onConnectCalled to accept or refuse a few milliseconds later, feeds server lines with Receive
// and lets time pass with clock.RunFor, so waits of minutes take no real time. Clearing onSent
// keeps our PINGs unanswered. The server list tests build clients of their own on the fixture's
// clock and events, so their words arrive in the same ui.
const LogLine NotInChannel{SystemSender, "エラー:チャンネルに参加していません!", LogKindError, 0};

using NetworkTest = IrcFixture;

// Splits at LF and drops the piece after the last one, which is empty when the data ends with a
// whole line: "a\r\nb\r\n" gives a and b, and empty input gives no lines. The chop takes the last
// byte of each line whatever it is, so the lines must end with CR LF.
QByteArrayList WireLines(const QByteArray& sent)
{
    QByteArrayList lines = sent.split('\n');
    lines.removeLast();
    for (QByteArray& l : lines)
        l.chop(1);
    return lines;
}

// The comparison is case-sensitive, so the head has to be spelled as the client writes it,
// "privmsg " in lower case.
int Count(const QByteArrayList& lines, const QByteArray& head)
{
    return int(std::count_if(lines.begin(), lines.end(), [&](const QByteArray& l) { return l.startsWith(head); }));
}

TEST_F(NetworkTest, APasteLeavesAtTheServersPaceEachPieceLoggedAsItLeaves)
{
    ConnectAndLogIn();
    socket.onSent = nullptr; // the server reads, and answers our PINGs, only when the test says
    const QString paste = QStringLiteral("日本語の文章です。").repeated(300); // 2700 characters, 17 pieces
    irc.connection().SendTypedLine(paste);

    // A burst within the window, then our PING; the rest waits and the status says how much.
    QByteArrayList lines = WireLines(socket.sent);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), "PING :parlavo-1");
    // Kept for the later checks: the log must hold this many lines now, and the wire still this
    // many after ten seconds without a PONG.
    const int first = Count(lines, "privmsg ");
    EXPECT_GE(first, 1);
    // Joined with CR LF as on the wire, so line ends count towards the window, and so does our
    // PING.
    EXPECT_LE(lines.join("\r\n").size(), SendQueue::WindowBytes);
    const int waiting = irc.connection().queue().Waiting();
    // Makes sure the paste is far larger than one window; otherwise nothing below would test the
    // waiting.
    EXPECT_GT(waiting, 10);
    EXPECT_TRUE(ui.statuses.back().endsWith("(送信待ち " + QString::number(waiting) + " 行)")) << ui.statuses.back().toStdString();
    // Only what left is in the log.
    EXPECT_EQ(int(ui.logs.size()), first);

    // Time alone sends nothing more: the server has not said it read the first lines.
    clock.RunFor(10000);
    EXPECT_EQ(Count(WireLines(socket.sent), "privmsg "), first);

    // Each PONG lets the next lines out, until all have gone, in order.
    for (int n = 1; irc.connection().queue().Waiting() > 0 && n < 100; ++n)
        Receive(":srv PONG srv :parlavo-" + QByteArray::number(n));
    // The loop above answers the PINGs by number, each PONG freeing the next lines. Its limit of
    // 100 only stops a queue that no longer empties; the text put together here would then be too
    // short and fail the comparison.
    lines = WireLines(socket.sent);
    // "privmsg #Ostrova :" is 18 bytes long, hence sliced(18). Each piece is decoded by itself, so
    // a character cut in two between pieces would show up as a difference.
    QString arrived;
    for (const QByteArray& l : lines)
        if (l.startsWith("privmsg #Ostrova :"))
            arrived += JisToUnicode(l.sliced(18)).chopped(1);
    EXPECT_EQ(arrived, paste);
    QString logged;
    for (const LogLine& l : ui.logs)
        logged += l.text;
    // Equal as a whole, so no piece was logged twice, left out or put in the wrong order.
    EXPECT_EQ(logged, paste);
    EXPECT_FALSE(ui.statuses.back().contains("送信待ち"));
}

TEST_F(NetworkTest, PongToTheServerNeverWaitsBehindAPaste)
{
    ConnectAndLogIn();
    socket.onSent = nullptr;
    irc.connection().SendTypedLine(QString(u'x').repeated(20000));
    ASSERT_GT(irc.connection().queue().Waiting(), 10);
    // The waiting lines must stay: the test is about a PONG that finds a full queue in front of
    // it.
    ClearSentKeepingQueue();
    Receive("PING :irc.test");
    // An exact match: the PONG went out at once, and the server's PING did not release any line of
    // the paste.
    EXPECT_EQ(socket.sent, "PONG :irc.test\r\n");
}

TEST_F(NetworkTest, ALostLinkDropsWhatWaitedWithOneLineAndTheNextLinkStartsEmpty)
{
    ConnectAndLogIn();
    socket.onSent = nullptr;
    irc.connection().SendTypedLine(QString(u'x').repeated(8000));
    // Read before the link closes, because the error line has to name this number and the queue is
    // empty afterwards.
    const int waiting = irc.connection().queue().Waiting();
    ASSERT_GT(waiting, 5);
    const size_t logged = ui.logs.size();
    socket.PeerClose();
    // Exactly two lines more, however many were waiting: the lost link and the count of what was
    // not sent.
    ASSERT_EQ(ui.logs.size(), logged + 2);
    EXPECT_EQ(ui.logs[logged].text, "切断されました。");
    EXPECT_EQ(ui.logs[logged + 1],
              (LogLine{SystemSender, "エラー:送信待ちの" + QString::number(waiting) + "行は送信されませんでした。", LogKindError, 0}));
    EXPECT_EQ(irc.connection().queue().Waiting(), 0);
    EXPECT_EQ(ui.statuses.back(), "切断されました(30秒後に再試行します)。");

    // The retry's link sends nothing of the old paste.
    ClearSentKeepingQueue();
    // The retry comes after 30 s and is accepted 5 ms later, so the 30100 ms below cover both. The
    // welcome then opens the way for typed lines, the moment when leftovers of the paste would
    // leave.
    socket.onConnectCalled = [this] { clock.At(clock.now + 5, [this] { socket.Accept(); }); };
    clock.RunFor(30100);
    Receive(":srv 001 me :Welcome");
    EXPECT_FALSE(socket.sent.contains("xxxxxxxxxx"));
}

TEST_F(NetworkTest, LinesTypedDuringTheLoginWaitForTheWelcome)
{
    socket.onConnectCalled = [this] { clock.At(clock.now + 5, [this] { socket.Accept(); }); };
    irc.MyNick = "me";
    irc.connection().ConnectIrc();
    // Clears the record, so that anything found in it before the welcome is a line that should
    // have waited.
    ClearSent();
    // A CTCP query, its text framed by character 1. It makes the client want to send a reply by
    // itself, beside the line the user types.
    irc.router().OnPrivmsg("bob!u@h", "bob", "me", QChar(1) + QStringLiteral("VERSION") + QChar(1) + Nul);
    irc.connection().SendTypedLine("early");
    EXPECT_TRUE(socket.sent.isEmpty()) << "the server answers nothing but the login before 001";
    Receive(":srv 001 me :Welcome");
    // Both waited and leave in the order in which they came up, the automatic reply first.
    EXPECT_EQ(WireLines(socket.sent), (QByteArrayList{"notice bob :\x01VERSION PARLAVO PLUGIN(OSTROVA)\x01",
                                                      "privmsg #Ostrova :early"}));
}

TEST_F(NetworkTest, ASilentServerIsAskedAndAFrozenOneLeftWithOneLineAndRetried)
{
    ConnectAndLogIn();
    socket.onSent = nullptr;
    // The start for the overall bound checked at the end of the test.
    const uint32_t lastHeard = clock.now;
    // 60 s of silence: one PING of our own, past any queue.
    clock.RunFor(59000);
    // Checked on both sides of the limit: nothing after 59 s, the PING by 60.5 s.
    EXPECT_TRUE(socket.sent.isEmpty());
    clock.RunFor(1500);
    EXPECT_EQ(socket.sent, "PING :parlavo-1\r\n");
    // Anything the server says is an answer.
    Receive(":srv NOTICE me :still here");
    // The NOTICE is no PONG but starts the silence over, so the second PING and the 120 s count
    // from here.
    const uint32_t heard = clock.now;
    clock.RunFor(61000);
    EXPECT_EQ(socket.sent, "PING :parlavo-1\r\nPING :parlavo-2\r\n");
    // Then nothing for another 60 s: the link is given up and the retry armed.
    clock.RunFor(heard + 120000 - clock.now - 600);
    EXPECT_EQ(socket.State(), Socket::StateConnected);
    clock.RunFor(1200);
    EXPECT_EQ(socket.State(), Socket::StateClosed);
    EXPECT_EQ(ui.logs.back(), (LogLine{SystemSender, "エラー:サーバが120秒間応答しません。接続を切ります。", LogKindError, 0}));
    EXPECT_EQ(ui.statuses.back(), "切断されました(30秒後に再試行します)。");
    EXPECT_TRUE(tRetry.Enabled());
    // About 60.5 s up to the NOTICE and 120.6 s after it, some 181 s in all, well within the
    // bound.
    EXPECT_LE(clock.now - lastHeard, 240000u);
}

TEST_F(NetworkTest, AServerThatAcceptsAndNeverWelcomesIsLeftAfterNinetySeconds)
{
    socket.onConnectCalled = [this] { clock.At(clock.now + 5, [this] { socket.Accept(); }); };
    irc.MyNick = "me";
    irc.connection().ConnectIrc();
    // From here on a new attempt gets no answer, so the retry cannot bring up a second link during
    // the test.
    socket.onConnectCalled = nullptr;
    // The server talks but does not welcome; a line like this must not count as the end of the
    // login.
    Receive(":srv NOTICE * :*** Looking up your hostname");
    // The limit is tested from both sides, at 89 s and at 90.5 s. That the link is still up at 89
    // s also shows that the 60 s of silence do not end it sooner.
    clock.RunFor(89000);
    EXPECT_EQ(socket.State(), Socket::StateConnected);
    clock.RunFor(1500);
    EXPECT_EQ(socket.State(), Socket::StateClosed);
    EXPECT_EQ(ui.logs.back(),
              (LogLine{SystemSender, "エラー:サーバが90秒たってもログインを受け付けません。接続を切ります。", LogKindError, 0}));
    EXPECT_TRUE(tRetry.Enabled());
}

TEST_F(NetworkTest, RefusedJoinIsOneLineThatSaysWhyAndLeavesUsOutsideWithoutAnotherJoin)
{
    const struct {
        QByteArray reply;
        QString line;
    } cases[] = {
        {":srv 471 me #Ostrova :Cannot join channel (+l)", "エラー:#Ostrovaに参加できません(満員です: Cannot join channel (+l))。"},
        {":srv 473 me #Ostrova :Cannot join channel (+i)",
         "エラー:#Ostrovaに参加できません(招待された人だけが参加できます: Cannot join channel (+i))。"},
        {":srv 474 me #Ostrova :Cannot join channel (+b)",
         "エラー:#Ostrovaに参加できません(参加を禁止されています: Cannot join channel (+b))。"},
        {":srv 475 me #Ostrova :Cannot join channel (+k)",
         "エラー:#Ostrovaに参加できません(キーが必要です: Cannot join channel (+k))。"},
        {":srv 437 me #Ostrova :Nick/channel is temporarily unavailable",
         "エラー:#Ostrovaに参加できません(一時的に使えません: Nick/channel is temporarily unavailable)。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        // Every row logs in anew on the same fixture, so a refusal must leave nothing behind that
        // hinders the next login.
        ConnectAndLogIn();
        // The end of the MOTD is what brings out the JOIN that the row then refuses.
        Receive(":srv 376 me :End of MOTD");
        EXPECT_TRUE(socket.sent.contains("join #Ostrova\r\n"));
        // Drops what the login recorded, including its JOIN; the exact log below and the search
        // for another "join" depend on it.
        Forget();
        Receive(c.reply);
        const LogLine refused{SystemSender, c.line, LogKindError, 0};
        EXPECT_EQ(ui.logs, (std::vector<LogLine>{refused}));
        EXPECT_EQ(ui.statuses.back(), c.line);
        // The caption is the bare program name again, as we are in no channel.
        EXPECT_EQ(ui.captions.back(), ProgramCaption);
        // Typed lines are refused as after a kick, and no JOIN of our own follows.
        ui.logs.clear();
        EXPECT_FALSE(irc.connection().SendTypedLine("anyone?"));
        EXPECT_EQ(ui.logs, (std::vector<LogLine>{NotInChannel}));
        // Twice the 30 s of the retry wait. The link itself is still up, so the retry timer must
        // stay off as well.
        clock.RunFor(60000);
        EXPECT_FALSE(socket.sent.contains("join")) << socket.sent.toStdString();
        EXPECT_FALSE(tRetry.Enabled());
    }
}

TEST_F(NetworkTest, UnavailableOrCollidingNicknameEndsTheLoginLikeAClashWithoutRetry)
{
    const struct {
        QByteArray reply;
        QString line;
    } cases[] = {
        {":srv 437 * alice :Nick/channel is temporarily unavailable", "エラー:指定した名前は今は使えません(Nick/channel is temporarily unavailable)。"},
        {":srv 436 * alice :Nickname collision KILL", "エラー:指定した名前は使えません(Nickname collision KILL)。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        Forget();
        // Each row starts with the retry off, so that finding it off at the end says something
        // about this row.
        tRetry.SetEnabled(false);
        socket.onConnectCalled = [this] { clock.At(clock.now + 5, [this] { socket.Accept(); }); };
        irc.MyNick = "alice";
        irc.connection().ConnectIrc();
        Receive(c.reply);
        // A second nickname first; refused the same way, the login ends.
        EXPECT_EQ(socket.State(), Socket::StateConnected);
        EXPECT_TRUE(socket.sent.endsWith("NICK alice_\r\n"));
        // A copy, because replace() changes the array in place and the row is const. The spaces
        // around the name limit the change to the nickname parameter.
        QByteArray again = c.reply;
        Receive(again.replace(" alice ", " alice_ "));
        EXPECT_EQ(socket.State(), Socket::StateClosed);
        EXPECT_EQ(ui.logs.back(), (LogLine{SystemSender, c.line, LogKindError, 0}));
        EXPECT_EQ(ui.statuses.back(), "接続に失敗しました。");
        // The server's own time-out would have closed the link: no retry loops on the same nickname.
        const int connects = socket.connectCalls;
        // More than six waits of 30 s, enough for any armed retry to have connected again.
        clock.RunFor(200000);
        EXPECT_EQ(socket.connectCalls, connects);
        EXPECT_FALSE(tRetry.Enabled());
    }
}

// A second client on two servers, the first on the default port 6667 and the second with a port of
// its own. Every attempt is noted with its target and time and then refused after 1 ms; a test
// that needs a working link replaces onConnectCalled.
class ServerListConnectionTest : public IrcFixture {
protected:
    FakeSocket listSocket;
    FakeTimer listError{clock, 500};
    FakeTimer listRetry{clock, 30000};
    IrcClient listed{listSocket, listError, listRetry, clock, events, QStringLiteral("127.0.0.1,127.0.0.2:7000"),
                     QLocale::c()};
    // Where each attempt went, and the clock's reading in milliseconds at that moment.
    std::vector<std::pair<QString, uint32_t>> tries;

    void SetUp() override
    {
        listError.SetEnabled(true);
        // A fixed value in place of chance, so the waits between attempts are the same in every
        // run and can be compared exactly.
        listed.connection().SetRandom([](uint32_t) { return 0u; });
        listed.MyNick = "me";
        listSocket.onConnectCalled = [this] {
            tries.push_back({listSocket.lastHost + ":" + QString::number(listSocket.lastPort), clock.now});
            clock.At(clock.now + 1, [this] { listSocket.Fail({}, SocketFailure::Refused); });
        };
    }
};

TEST_F(ServerListConnectionTest, AFailedServerIsFollowedAtOnceByTheNextThenTheRetriesWaitAndBackOff)
{
    listed.connection().ConnectIrc();
    clock.RunFor(30 * 60 * 1000, 100);
    // An ASSERT, since the gaps below read the first nine entries and would run past a shorter
    // list.
    ASSERT_GE(tries.size(), 10u);
    // Each server in turn; the first move is at once, the next ones wait 30 s, after five
    // failures in a row twice as long each time.
    const std::vector<QString> hosts{"127.0.0.1:6667", "127.0.0.2:7000"};
    for (size_t i = 0; i < tries.size(); ++i)
        EXPECT_EQ(tries[i].first, hosts[i % 2]) << i;
    // Rounded to whole seconds: the 1 ms until the refusal becomes 0 and a wait of 30001 ms
    // becomes 30. Nine attempts give eight gaps.
    std::vector<uint32_t> gaps;
    for (size_t i = 1; i < 9; ++i)
        gaps.push_back((tries[i].second - tries[i - 1].second + 500) / 1000);
    EXPECT_EQ(gaps, (std::vector<uint32_t>{0, 30, 30, 30, 30, 60, 120, 240}));
    // One line for the first failure; the repeats, on either server, only count in the status.
    int failedLines = 0;
    for (const LogLine& l : ui.logs)
        failedLines += l.text.startsWith("接続できませんでした(127.0.0.");
    EXPECT_EQ(failedLines, 1);
    EXPECT_TRUE(ui.statuses.back().startsWith("接続できませんでした(")) << ui.statuses.back().toStdString();
    // By now the wait has grown past a minute, so the status gives it in minutes.
    EXPECT_TRUE(ui.statuses.back().contains("分後に再試行します")) << ui.statuses.back().toStdString();
}

TEST_F(ServerListConnectionTest, ALostLinkMovesToTheNextServerAtOnceAndAWelcomeStartsTheWaitsOver)
{
    // Replaces the refusing handler of SetUp: here both servers accept, and only PeerClose ends a
    // link.
    listSocket.onConnectCalled = [this] {
        tries.push_back({listSocket.lastHost, clock.now});
        clock.At(clock.now + 5, [this] { listSocket.Accept(); });
    };
    listed.connection().ConnectIrc();
    listSocket.Receive(":srv 001 me :Welcome\r\n");
    ui.statuses.clear();
    listSocket.PeerClose();
    // With another server left to try, the status names it instead of a waiting time.
    EXPECT_EQ(ui.statuses.back(), "切断されました(127.0.0.2:7000に接続します)。");
    clock.RunFor(100);
    ASSERT_EQ(tries.size(), 2u);
    EXPECT_EQ(tries[1].first, "127.0.0.2");
    // Both attempts are on the same clock, so this holds only if no 30 s wait lay between them.
    EXPECT_LE(tries[1].second - tries[0].second, 100u);
    // Welcomed there and lost again: at once to the first one, not 30 s later.
    listSocket.Receive(":srv 001 me :Welcome\r\n");
    listSocket.PeerClose();
    clock.RunFor(100);
    ASSERT_EQ(tries.size(), 3u);
    // After the last server the list starts again at the first.
    EXPECT_EQ(tries[2].first, "127.0.0.1");
}

TEST_F(NetworkTest, ARunOfTheSameFailureEndsWithOneLineThatCountsIt)
{
    socket.onConnectCalled = [this] { clock.At(clock.now + 1, [this] { socket.Fail({}, SocketFailure::Refused); }); };
    irc.connection().ConnectIrc();
    // Attempts at about 0, 30, 60 and 90 s make four failures, the number in the status.
    clock.RunFor(3 * 30000 + 1000);
    EXPECT_EQ(ui.statuses.back(), "接続できませんでした(4回目: 接続を拒否されました、30秒後に再試行します)。");
    // The fifth attempt is accepted; the welcome that follows is what ends the run and brings the
    // counting line.
    socket.onConnectCalled = [this] { clock.At(clock.now + 5, [this] { socket.Accept(); }); };
    clock.RunFor(30000);
    Receive(":srv 001 me :Welcome");
    int refusedLines = 0, counted = 0;
    for (const LogLine& l : ui.logs) {
        // Adds 1 for each match. The whole text is compared, so the counting line, which begins
        // the same way, does not slip in here.
        refusedLines += l.text == "接続できませんでした(irc.test:6667: 接続を拒否されました)。";
        counted += l.text == "接続できませんでした(同じ失敗が4回続きました)。";
    }
    EXPECT_EQ(refusedLines, 1);
    EXPECT_EQ(counted, 1);
}

TEST_F(NetworkTest, TestTimingsComeFromTheEnvironmentAndNonsenseKeepsTheDefaults)
{
    // Two good values, one after a space, then three to be ignored: no number, zero, and a word
    // without a value. Each is judged by itself, so the bad ones do not spoil the good ones.
    qputenv("PARLAVO_TEST_TIMINGS", "welcome=3000, silence=1500,answer=x,retry=0,bogus");
    const IrcTimings t = IrcTimingsFromEnvironment();
    // Unset at once, as the environment belongs to the whole process: the last check and later
    // tests need the defaults.
    qunsetenv("PARLAVO_TEST_TIMINGS");
    EXPECT_EQ(t.link.welcomeMs, 3000u);
    EXPECT_EQ(t.link.silenceMs, 1500u);
    EXPECT_EQ(t.link.answerMs, 60000u);
    EXPECT_EQ(t.retryMs, 30000u);
    EXPECT_EQ(IrcTimingsFromEnvironment().link.silenceMs, 60000u);
}

} // namespace

namespace {

// A client of its own on a server list whose every attempt is refused, counting where it went.
struct RefusedClient {
    // The client takes the socket and the timers by name here, and members are built in the order
    // of their declaration, not of this list.
    RefusedClient(FakeClock& clock, IrcEvents& events, const QString& servers)
        : error(clock, 500), retry(clock, 30000), client(socket, error, retry, clock, events, servers, QLocale::c())
    {
        error.SetEnabled(true);
        client.connection().SetRandom([](uint32_t) { return 0u; });
        // The handler keeps this, so the object must stay where it was built, and the clock has to
        // outlive it.
        socket.onConnectCalled = [this, &clock] {
            hosts << socket.lastHost;
            clock.At(clock.now + 10, [this] { socket.Fail({}, SocketFailure::Refused); });
        };
    }
    // Must stay ahead of client, like the two timers: they are built before it and destroyed after
    // it.
    FakeSocket socket;
    FakeTimer error;
    FakeTimer retry;
    IrcClient client;
    QStringList hosts;
};

TEST_F(ServerListConnectionTest, AHostNamesAddressesAreServersOfTheirOwn)
{
    RefusedClient named(clock, events, QStringLiteral("irc.example.net,10.0.0.9"));
    QStringList asked;
    // The answer comes after 2 ms and the first refusal after 10 ms, so the addresses are known
    // before the client has to choose its next server.
    named.client.connection().SetHostLookup([&](const QString& name, std::function<void(const QStringList&)> done) {
        asked << name;
        clock.At(clock.now + 2, [done] { done({"10.0.0.1", "10.0.0.2"}); });
    });
    named.client.connection().ConnectIrc();
    clock.RunFor(4 * 36000, 100);
    // Guards the comparison of the first five hosts below.
    ASSERT_GE(named.hosts.size(), 5);
    // The first attempt goes to the name (the socket resolves it); after it, each address in turn.
    EXPECT_EQ(named.hosts.mid(0, 5), (QStringList{"irc.example.net", "10.0.0.2", "10.0.0.9", "10.0.0.1", "10.0.0.2"}));
    EXPECT_EQ(asked, QStringList{"irc.example.net"}) << "looked up once";
}

TEST_F(ServerListConnectionTest, WithoutExpansionANameStaysOneServer)
{
    RefusedClient named(clock, events, QStringLiteral("irc.example.net"));
    named.client.connection().SetExpandNames(false);
    int lookups = 0;
    // Never answers; it only counts, so a lookup made in spite of the setting is noticed.
    named.client.connection().SetHostLookup([&](const QString&, std::function<void(const QStringList&)>) { ++lookups; });
    named.client.connection().ConnectIrc();
    // 108 s hold the attempts at about 0, 30, 60 and 90 s.
    clock.RunFor(3 * 36000, 100);
    EXPECT_EQ(lookups, 0);
    // Compares the whole list, so the number of attempts is checked too: with a single server
    // there is no move at once, and each retry waits its 30 s.
    EXPECT_EQ(named.hosts, (QStringList{"irc.example.net", "irc.example.net", "irc.example.net", "irc.example.net"}));
}

} // namespace

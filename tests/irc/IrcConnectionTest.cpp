// The connection: the wait, the login, the error poll, the retries and sending, row by row of the state table.
#include "IrcFixture.h"

namespace {

// The tick is 0 in these expected lines because LogLine's operator== leaves the tick out; a test
// that cares about the time reads the tick by itself.
const LogLine Connecting{SystemSender, "接続しています...", LogKindSystem, 0};
const LogLine LoggingIn{SystemSender, "ログインしています...", LogKindSystem, 0};
// A failed attempt is one line that says why.
LogLine FailedBecause(const QString& why, const QString& server = "irc.test:6667")
{
    // The text carries host and port, so the default server must match the fixture's client: host
    // irc.test, and 6667, the port it connects to when none is given. A change to either breaks
    // each comparison built on this.
    return {SystemSender, "接続できませんでした(" + server + ": " + why + ")。", LogKindError, 0};
}
// Running out the wait and a socket that reports TimedOut give the same reason text, so this line
// stands for both.
const LogLine Failed = FailedBecause("応答がありません");
const LogLine Error{SystemSender, "エラーが発生しました。", LogKindError, 0};
const LogLine Disconnected{SystemSender, "切断されました。", LogKindSystem, 0};
const LogLine NotConnected{SystemSender, "エラー:接続されていません!", LogKindError, 0};

using ConnectionTest = IrcFixture;

TEST_F(ConnectionTest, AcceptedConnectionLogsInInsideTheWait)
{
    // The wait looks at the socket every 20 ms of fake time: an accept at 45 is missed by the look
    // at 40 and found by the one at 60.
    socket.onConnectCalled = [this] { clock.At(clock.now + 45, [this] { socket.Accept(); }); };
    irc.MyNick = "alice";
    irc.connection().ConnectIrc();

    EXPECT_EQ(socket.lastHost, "irc.test");
    EXPECT_EQ(socket.lastPort, 6667);
    EXPECT_EQ(irc.connection().Connected, 1);
    EXPECT_EQ(clock.now, 60u); // the first poll after the accept ends the wait
    EXPECT_EQ(ui.logs, (std::vector<LogLine>{Connecting, LoggingIn}));
    EXPECT_EQ(ui.statuses, (QStringList{"接続しています...", "ログインしています..."}));
    // Each line reaches the socket as its text, then CR LF.
    EXPECT_EQ(socket.sends, (std::vector<QByteArray>{"PASS", "\r\n", "NICK alice", "\r\n",
                                                     "USER USERNAME 0 * :REALNAME", "\r\n"}));
    EXPECT_FALSE(tRetry.Enabled());
}

TEST_F(ConnectionTest, ClashAnsweredInsideTheFirstPumpIsNoFailedAttempt)
{
    // Login and the server's 433 both run in the wait's first pump, so the socket is closed
    // again before the wait reads its state.
    socket.onConnectCalled = [this] {
        // Due at the current tick, so the whole exchange runs in the first pump and the clock
        // stands at 20, one step of the wait, when ConnectIrc returns.
        clock.At(clock.now, [this] {
            socket.Accept();
            // Both nicknames taken: the stored one and the second one tried after it.
            socket.Receive(":srv 433 * alice :Nickname already in use\r\n");
            socket.Receive(":srv 433 * alice_ :Nickname already in use\r\n");
        });
    };
    irc.MyNick = "alice";
    irc.connection().ConnectIrc();
    EXPECT_EQ(socket.State(), Socket::StateClosed);
    EXPECT_EQ(clock.now, 20u);
    EXPECT_EQ(ui.statuses.back(), "接続に失敗しました。");
    // The refusal has already been reported, so the wait must not take the closed socket for an
    // unanswered connect and add its own line. The retry stays off as well.
    EXPECT_EQ(std::count(ui.logs.begin(), ui.logs.end(), Failed), 0);
    EXPECT_FALSE(tRetry.Enabled());
}

// The server answers NICK before we send USER; its refusal ends the login with one error line,
// after a second nickname where the first was taken.
TEST_F(ConnectionTest, NicknameRefusedInsideTheLoginEndsItWithOneLine)
{
    const LogLine inUse{SystemSender, "エラー:指定した名前は既に使われています。", LogKindError, 0};
    // The expected bytes stop before USER in each case: a refusal that comes in while NICK is
    // being sent closes the link, and the rest of the login must not follow.
    const struct {
        QByteArray reply;
        std::vector<LogLine> errors;
        QByteArray sent;
    } cases[] = {
        {":srv 433 * alice :Nickname already in use",
         {{SystemSender, "エラー:指定した名前は既に使われています。代わりにalice_で接続します。", LogKindError, 0}, inUse},
         "PASS\r\nNICK alice\r\nNICK alice_\r\n"},
        {":srv 432 * alice :Erroneous nickname", {{SystemSender, "エラー:指定した名前は使えません(Erroneous nickname)。", LogKindError, 0}},
         "PASS\r\nNICK alice\r\n"},
        {":srv 431 * :No nickname given", {{SystemSender, "エラー:名前が指定されていません(No nickname given)。", LogKindError, 0}},
         "PASS\r\nNICK alice\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        ui.logs.clear();
        ClearSent();
        socket.onConnectCalled = [this] { clock.At(clock.now + 5, [this] { socket.Accept(); }); };
        // This replaces the fixture's hook that answers probes. It answers every NICK, so in the
        // 433 case the second nickname is refused by the same reply, which gives the second error
        // line and ends the login.
        socket.onSent = [&](const QByteArray& data) {
            if (data.startsWith("NICK "))
                clock.At(clock.now, [&] { socket.Receive(c.reply + "\r\n"); });
        };
        irc.MyNick = "alice";
        irc.connection().ConnectIrc();
        // The hook holds a reference to this round's case, so it must be gone before the round
        // ends. It also keeps later sends from being answered with a refusal.
        socket.onSent = nullptr;
        std::vector<LogLine> expected{Connecting, LoggingIn};
        expected.insert(expected.end(), c.errors.begin(), c.errors.end());
        EXPECT_EQ(ui.logs, expected);
        EXPECT_EQ(socket.sent, c.sent);
        EXPECT_EQ(ui.statuses.back(), "接続に失敗しました。");
        EXPECT_FALSE(tRetry.Enabled());
    }
}

TEST_F(ConnectionTest, ATakenNicknameIsFollowedByASecondOneWithinNineCharacters)
{
    // With a limit of nine, "alice" has room for an underscore, while "user_1234" is full and
    // gives up its last character for it. "abcdefgh_" treated the same way gives "abcdefgh_"
    // again, so the link is closed instead of repeating the refused name.
    const struct {
        QString nick;
        QByteArray second;
    } cases[] = {
        {"alice", "alice_"},
        {"user_1234", "user_123_"},
        {"abcdefgh_", ""}, // its second one would be itself
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nick.toStdString());
        Forget();
        socket.onConnectCalled = [this] { clock.At(clock.now + 5, [this] { socket.Accept(); }); };
        irc.MyNick = c.nick;
        irc.connection().ConnectIrc();
        // The login has already sent a NICK; clearing it here leaves the second nickname as the
        // one line to compare.
        ClearSent();
        Receive(":srv 433 * " + c.nick.toUtf8() + " :Nickname already in use");
        if (c.second.isEmpty()) {
            EXPECT_EQ(socket.State(), Socket::StateClosed);
            continue;
        }
        EXPECT_EQ(socket.sent, "NICK " + c.second + "\r\n");
        // The server now addresses us by the second name. Login must go on to the join under it as
        // it would under the first.
        Receive(":srv 001 " + c.second + " :Welcome");
        Receive(":srv 376 " + c.second + " :End of MOTD");
        EXPECT_EQ(ui.statuses.back(), "ログインしました。");
        EXPECT_TRUE(socket.sent.contains("join #Ostrova\r\n"));
        socket.Close();
    }
}

TEST_F(ConnectionTest, NickIsReadWhenTheSocketConnects)
{
    // The name changes between the connect call and the accept. Had ConnectIrc taken a copy at the
    // start, "early" would go out instead of the empty name.
    socket.onConnectCalled = [this] {
        clock.At(clock.now + 30, [this] {
            irc.MyNick = "";
            socket.Accept();
        });
    };
    irc.MyNick = "early";
    irc.connection().ConnectIrc();
    EXPECT_TRUE(socket.sent.contains("\r\nNICK \r\n")); // the trailing blank stays
}

TEST_F(ConnectionTest, WaitWithoutConnectionFailsAfter5000MsEvenAcrossTheCounterWrap)
{
    // The second start lies 2001 ms before the 32-bit counter returns to 0, so the wrap falls
    // inside the 5000 ms wait. Elapsed time has to be an unsigned difference, now minus start;
    // comparing against a computed end tick would go wrong here.
    for (const uint32_t start : {0u, 0xFFFFFFFFu - 2000u}) {
        SCOPED_TRACE(start);
        clock.now = start;
        // The clock has just been moved by hand, so the error timer is switched off and on to
        // count from the new time and not from the old one.
        tError.SetEnabled(false);
        tError.SetEnabled(true);
        tRetry.SetEnabled(false);
        ui.logs.clear();
        irc.connection().ConnectIrc(); // the server never answers: state stays 6

        EXPECT_EQ(clock.now - start, 5000u);
        EXPECT_EQ(irc.connection().Connected, 0);
        // The same failure again is no new line: the status counts it.
        if (start == 0) {
            EXPECT_EQ(ui.logs, (std::vector<LogLine>{Connecting, Failed}));
            EXPECT_EQ(ui.statuses.back(), "接続できませんでした(30秒後に再試行します)。");
        } else {
            EXPECT_EQ(ui.logs, (std::vector<LogLine>{Connecting}));
            EXPECT_EQ(ui.statuses.back(), "接続できませんでした(2回目: 応答がありません、30秒後に再試行します)。");
        }
        EXPECT_EQ(socket.State(), Socket::StateClosed);
        EXPECT_TRUE(tRetry.Enabled());
        // The retry is armed when the wait ends: 5000 ms of waiting plus the 30000 ms interval,
        // with no spread because the fixture's random source returns 0. In the second round the
        // sum wraps as well, to 32999.
        EXPECT_EQ(tRetry.Due(), start + 35000u);
    }
}

TEST_F(ConnectionTest, RefusedAtOnceIsOneLineThatSaysWhyThenOneRetry)
{
    const struct {
        SocketFailure why;
        QString text;
    } cases[] = {
        {SocketFailure::Refused, "接続を拒否されました"},
        {SocketFailure::TimedOut, "応答がありません"},
        {SocketFailure::NoRoute, "サーバへの経路がありません"},
        {SocketFailure::HostNotFound, "ホスト名が見つかりません"},
        {SocketFailure::Other, "エラーが発生しました"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        Forget();
        tRetry.SetEnabled(false);
        const uint32_t start = clock.now;
        // Ticks are recorded at each connect call, which shows when the retry came and that there
        // was no extra attempt in between.
        std::vector<uint32_t> connectTicks;
        socket.onConnectCalled = [&] {
            connectTicks.push_back(clock.now);
            // Failing 1 ms after the connect call, not inside it, makes the wait itself discover
            // the failure, at its first look 20 ms in.
            clock.At(clock.now + 1, [&] { socket.Fail({}, c.why); });
        };
        irc.connection().ConnectIrc();

        // The wait ends at its first look, with one line; no second line when the wait would have ended.
        ASSERT_EQ(ui.logs, (std::vector<LogLine>{Connecting, FailedBecause(c.text)}));
        // Comparing log lines says nothing about time, so the tick is checked here: the line must
        // come at the first look and not after 5000 ms.
        EXPECT_EQ(ui.logs[1].tick, start + 20);
        // Runs past the 5000 ms at which an unanswered wait would have given up, so a second
        // report of the same attempt would show up in the count.
        clock.RunFor(6000);
        EXPECT_EQ(ui.logs.size(), 2u);
        EXPECT_EQ(ui.statuses.back(), "接続できませんでした(30秒後に再試行します)。");
        EXPECT_EQ(tRetry.Due(), start + 20 + 30000);

        // The retry gets through: the next case starts without a run of failures.
        socket.onConnectCalled = [&] {
            connectTicks.push_back(clock.now);
            clock.At(clock.now + 5, [this] { socket.Accept(); });
        };
        // Stops 10 ms short of the retry, due at start + 30020, to prove it doesn't come early.
        // The 40 ms after that cover the retry, its accept 5 ms later and the look that ends the
        // wait.
        clock.RunFor(start + 30010 - clock.now);
        EXPECT_EQ(connectTicks.size(), 1u);
        clock.RunFor(40);
        EXPECT_EQ(connectTicks, (std::vector<uint32_t>{start, start + 30020}));
        // Registration by the server ends the run of failures. Without it the next case would show
        // a counted status in place of the plain one.
        Receive(":srv 001 me :Welcome");
        // The hook refers to connectTicks and start, which end with this round.
        socket.onConnectCalled = nullptr;
    }
}

TEST_F(ConnectionTest, RefusedSecureConnectionIsOneErrorLineThatSaysWhyAndIsRetriedLikeAnyFailure)
{
    // The reasons are flags and can be combined: two of them give one line with both texts, host
    // name first. A handshake failure has no certificate to blame and gets a sentence of its own.
    const struct {
        TlsProblems why;
        QString line;
    } cases[] = {
        {TlsProblem::WrongHost, "エラー:サーバの証明書を受け入れられません(ホスト名がirc.testと一致しません)。"},
        {TlsProblem::Expired, "エラー:サーバの証明書を受け入れられません(有効期限が切れています)。"},
        {TlsProblem::NotYetValid, "エラー:サーバの証明書を受け入れられません(まだ有効期間に入っていません)。"},
        {TlsProblem::UnknownIssuer, "エラー:サーバの証明書を受け入れられません(発行者を信頼できません)。"},
        {TlsProblem::OtherCertificate, "エラー:サーバの証明書を受け入れられません(検証に失敗しました)。"},
        {TlsProblem::WrongHost | TlsProblem::UnknownIssuer,
         "エラー:サーバの証明書を受け入れられません(ホスト名がirc.testと一致しません、発行者を信頼できません)。"},
        {TlsProblem::Handshake, "エラー:TLSで接続できませんでした。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        Forget();
        tRetry.SetEnabled(false);
        // The failure comes 30 ms in, well inside the wait, so the attempt itself reports it and
        // the error poll has nothing left to add.
        socket.onConnectCalled = [&] { clock.At(clock.now + 30, [&] { socket.Fail(c.why); }); };
        irc.connection().ConnectIrc();
        const LogLine refused{SystemSender, c.line, LogKindError, 0};
        // The certificate line takes the place of the usual failure line. No login succeeds
        // between these cases, yet each is logged, because its text differs from that of the
        // failure before it.
        EXPECT_EQ(ui.logs, (std::vector<LogLine>{Connecting, refused}));
        EXPECT_TRUE(tRetry.Enabled()) << "retried as any failed attempt";
        EXPECT_EQ(socket.State(), Socket::StateClosed);
    }
}

TEST_F(ConnectionTest, ConnectsToTheGivenPort)
{
    FakeSocket other;
    FakeTimer otherError{clock, 500};
    FakeTimer otherRetry{clock, 30000};
    // The client uses the socket and timers given to it by reference, so it is declared after them
    // and destroyed first. It shares the fixture's clock and events but has its own link, which
    // keeps the two ports apart.
    IrcClient tls{other, otherError, otherRetry, clock, events, QStringLiteral("irc.test"), QLocale::c(), 6697};
    tls.connection().SetHostLookup(nullptr);
    // Accepts inside the connect call, so the socket is already connected when the wait begins.
    // The fixture's own client gets no answer and runs out its wait, which doesn't matter here
    // since the port is recorded at the call.
    other.onConnectCalled = [&] { other.Accept(); };
    irc.connection().ConnectIrc();
    tls.connection().ConnectIrc();
    EXPECT_EQ(socket.lastPort, 6667);
    EXPECT_EQ(other.lastPort, 6697);
    EXPECT_EQ(other.lastHost, "irc.test");
}

TEST_F(ConnectionTest, ServerAcceptingAfterTheWaitIsAbandoned)
{
    // The accept is due 100 ms after the wait has given up at 5000. By then the attempt must have
    // closed its socket, so that a late answer finds no attempt still open, and the retry must be
    // armed.
    socket.onConnectCalled = [this] { clock.At(clock.now + 5100, [this] { socket.Accept(); }); };
    irc.connection().ConnectIrc();
    EXPECT_EQ(ui.logs.back(), Failed);
    EXPECT_EQ(socket.closeCalls, 1);
    EXPECT_TRUE(tRetry.Enabled());
}

TEST_F(ConnectionTest, FailureAfterAnEarlierSuccessIsReportedLikeAnyOther)
{
    // ConnectAndLogIn leaves no connect hook behind, so the second attempt is never answered and
    // fails after the full wait. The login in between makes this a first failure again, with a log
    // line of its own.
    ConnectAndLogIn();
    socket.Close(); // as a connect button press would before the next attempt
    irc.connection().ConnectIrc();
    EXPECT_EQ(ui.logs, (std::vector<LogLine>{Connecting, Failed}));
    EXPECT_EQ(socket.State(), Socket::StateClosed);
    EXPECT_TRUE(tRetry.Enabled());
}

TEST_F(ConnectionTest, ErrorPollClosesLogsAndArmsWithinHalfASecond)
{
    ConnectAndLogIn();
    const uint32_t failedAt = clock.now;
    // Puts the socket into its error state without anyone asking about it; the 500 ms error timer
    // has to find it. The delay up to the log line is therefore at most one period.
    socket.Fail();
    clock.RunFor(500);
    EXPECT_EQ(ui.logs, std::vector<LogLine>{Error});
    EXPECT_LE(ui.logs[0].tick - failedAt, 500u);
    EXPECT_EQ(ui.statuses, QStringList{"エラーが発生しました(30秒後に再試行します)。"});
    EXPECT_EQ(socket.State(), Socket::StateClosed);
    EXPECT_TRUE(tRetry.Enabled());
}

TEST_F(ConnectionTest, ErrorEventAloneDoesNothing)
{
    ConnectAndLogIn();
    // Calls the handler while the state is still connected. Errors are taken from the state by the
    // poll, so the event by itself must not log, close or arm the retry; otherwise one failure
    // could be handled twice.
    socket.onError();
    EXPECT_TRUE(ui.logs.empty());
    EXPECT_FALSE(tRetry.Enabled());
}

TEST_F(ConnectionTest, PeerCloseLogsDisconnectionAndReconnects30SecondsLater)
{
    ConnectAndLogIn();
    const int connects = socket.connectCalls;
    const uint32_t closedAt = clock.now;
    // Unlike an error, a close by the peer is handled in the event itself: the log line, the
    // status and the armed retry are checked before the clock moves.
    socket.PeerClose();
    EXPECT_EQ(socket.State(), Socket::StateClosed);
    EXPECT_EQ(ui.logs, std::vector<LogLine>{Disconnected});
    EXPECT_EQ(ui.statuses, QStringList{"切断されました(30秒後に再試行します)。"});
    EXPECT_EQ(tRetry.Due(), closedAt + 30000);

    socket.onConnectCalled = [this] { clock.At(clock.now + 5, [this] { socket.Accept(); }); };
    // The extra 100 ms leave room for the retry's own connect: the accept 5 ms later and the
    // wait's next look.
    clock.RunFor(30000 + 100);
    EXPECT_EQ(socket.connectCalls, connects + 1);
    EXPECT_FALSE(tRetry.Enabled()); // one retry per arming
    EXPECT_TRUE(socket.sent.startsWith("PASS\r\nNICK me\r\n"));
}

TEST_F(ConnectionTest, ConnectWhileConnectedClosesFirstWithoutDisconnectionOrRetry)
{
    ConnectAndLogIn();
    // Counted from here because the login may have closed the socket already. One more close is
    // expected, and as it is our own it must not go through the path for a lost link, which would
    // log a disconnection and arm the retry.
    const int closes = socket.closeCalls;
    socket.onConnectCalled = [this] { clock.At(clock.now + 5, [this] { socket.Accept(); }); };
    irc.connection().ConnectIrc();
    EXPECT_EQ(socket.closeCalls, closes + 1);
    EXPECT_EQ(ui.logs, (std::vector<LogLine>{Connecting, LoggingIn}));
    EXPECT_FALSE(tRetry.Enabled());
    EXPECT_FALSE(socket.sent.contains("QUIT"));
}

TEST_F(ConnectionTest, ArmedRetryStillFiresWhenTheUserConnectedMeanwhile)
{
    ConnectAndLogIn();
    socket.PeerClose();
    const uint32_t armedAt = clock.now;
    clock.RunFor(10000);
    socket.onConnectCalled = [this] { clock.At(clock.now + 5, [this] { socket.Accept(); }); };
    irc.connection().ConnectIrc(); // the connect button
    const int connects = socket.connectCalls;
    // ConnectIrc has used up some fake time, so the rest is computed from armedAt. This stops 10
    // ms before the retry is due, and the next 20 ms carry the clock across it.
    clock.RunFor(armedAt + 30000 - clock.now - 10);
    EXPECT_EQ(socket.connectCalls, connects);
    clock.RunFor(20);
    // A manual connect does not disarm the timer: when it fires, it replaces the working link with
    // a new one, which is connected again by the time RunFor returns.
    EXPECT_EQ(socket.connectCalls, connects + 1);
    EXPECT_EQ(socket.State(), Socket::StateConnected);
}

TEST_F(ConnectionTest, SendWhileDisconnectedLogsAndDropsTheLine)
{
    // A send normally pumps the event loop once. A dropped line must not, so the count stays where
    // it was.
    const int pumps = clock.pumps;
    irc.connection().SendLine("PONG :x");
    EXPECT_EQ(ui.logs, std::vector<LogLine>{NotConnected});
    EXPECT_TRUE(socket.sent.isEmpty());
    EXPECT_FALSE(tRetry.Enabled());
    EXPECT_EQ(clock.pumps, pumps);
}

// A link that failed (a server that stopped reading) meets a burst of replies: one line says
// so, the error poll says why; once it has closed the link, every send says so again.
TEST_F(ConnectionTest, AFailedLinkSaysNotConnectedOnceUntilItIsClosed)
{
    ConnectAndLogIn();
    // Set directly, so the link has failed but the poll has not yet run: this is the gap in which
    // a burst of replies must give one line and not fifty.
    socket.state = Socket::StateError;
    for (int i = 0; i < 50; ++i)
        irc.connection().SendLine("PONG :x");
    EXPECT_EQ(ui.logs, std::vector<LogLine>{NotConnected});
    clock.RunFor(500);
    ASSERT_EQ(ui.logs.size(), 2u);
    EXPECT_EQ(ui.logs[1].text, "エラーが発生しました。");
    // The link is now closed and no longer merely failed, so these two sends add a line each: two
    // from before plus two make four.
    irc.connection().SendLine("PONG :y");
    irc.connection().SendLine("PONG :z");
    EXPECT_EQ(ui.logs.size(), 4u);
    EXPECT_TRUE(socket.sent.isEmpty());
}

TEST_F(ConnectionTest, SendLineConvertsAddsCrLfAndPumpsOnce)
{
    ConnectAndLogIn();
    // Both states count as connected for sending, and a line must go out the same way in either.
    for (const int state : {Socket::StateConnected, Socket::StateOpen}) {
        socket.state = state;
        ClearSent();
        const int pumps = clock.pumps;
        irc.connection().SendPrivmsg("#Ostrova", "あ");
        // The character is the two bytes $" between ESC $ B, which switches to Japanese, and ESC (
        // B, which switches back, so the line end is read as ASCII. Text and CR LF are two sends
        // but one pump.
        EXPECT_EQ(socket.sends, (std::vector<QByteArray>{"privmsg #Ostrova :\x1b$B$\"\x1b(B", "\r\n"}));
        EXPECT_EQ(clock.pumps, pumps + 1);
    }
    ClearSent();
    // The text ends at the first U+0000, and the CR LF follows directly after "hi".
    irc.connection().SendNotice("bob", QStringLiteral("hi") + Nul + "never sent");
    EXPECT_EQ(socket.sent, "notice bob :hi\r\n");
    // What ISO-2022-JP cannot carry goes as UTF-8, the whole line; what it can, as before.
    socket.sent.clear();
    irc.connection().SendPrivmsg("#Ostrova", QStringLiteral("絵文字😀とשלום"));
    irc.connection().SendPrivmsg("#Ostrova", QStringLiteral("絵文字と"));
    EXPECT_EQ(socket.sent, "privmsg #Ostrova :" + QStringLiteral("絵文字😀とשלום").toUtf8() +
                               "\r\nprivmsg #Ostrova :\x1b$B3(J8;z$H\x1b(B\r\n");
}

TEST_F(ConnectionTest, LineBreaksNeverReachTheWireInsideALine)
{
    ConnectAndLogIn();
    // Each run of CR and LF turns into one blank, so "\r\n" and "\n\n" give one each. If a break
    // got through, the server would read what follows it as a command of its own, here a QUIT.
    irc.connection().SendLine("PONG :a\r\nQUIT :bye\rJOIN #x\n\nPART #y");
    EXPECT_EQ(socket.sent, "PONG :a QUIT :bye JOIN #x PART #y\r\n");
}

// Whatever the line, the server gets at most 512 bytes with the CR LF, cut between characters.
TEST_F(ConnectionTest, EveryLineSentFitsTheLineLimit)
{
    ConnectAndLogIn();
    // "PONG :" takes 6 bytes and leaves 504 of the 510 before CR LF. The "just fits" row fills
    // that exactly and must come through whole; the others are cut, since SendLine drops the
    // excess where SendTypedLine would split it.
    const struct {
        const char* name;
        QString line;
        QByteArray sent;
    } cases[] = {
        {"ascii", "PONG :" + QString(1000, u'x'), "PONG :" + QByteArray(504, 'x') + "\r\n"},
        {"just fits", "PONG :" + QString(504, u'x'), "PONG :" + QByteArray(504, 'x') + "\r\n"},
        // "PONG :", ESC $ B, 249 characters of two bytes, ESC ( B: 510 bytes.
        {"japanese", "PONG :" + QString(400, QChar(0x3042)), "PONG :\x1b$B" + QByteArray("$\"").repeated(249) + "\x1b(B\r\n"},
        // UTF-8: 126 emoji of four bytes after "PONG :" make 510.
        {"emoji", "PONG :" + QStringLiteral("😀").repeated(200), "PONG :" + QStringLiteral("😀").repeated(126).toUtf8() + "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearSent();
        irc.connection().SendLine(c.line);
        EXPECT_EQ(socket.sent, c.sent);
    }
}

TEST_F(ConnectionTest, TypedLineGoesToTheChannelAndIntoTheLogOnce)
{
    ConnectAndLogIn();
    // An empty line is not skipped: it is sent with empty text and logged under our own nickname.
    irc.connection().SendTypedLine("");
    EXPECT_EQ(socket.sent, "privmsg #Ostrova :\r\n");
    EXPECT_EQ(ui.logs, (std::vector<LogLine>{{"me", "", LogKindMessage, 0}}));
}

TEST_F(ConnectionTest, TypedSlashMeIsSentAsAnActionAndDoubleSlashAsText)
{
    ConnectAndLogIn();
    // The command counts at the very start of the line, in either case, and takes one blank with
    // it, so a second blank belongs to the text. A doubled slash loses one and is sent as text.
    // The byte literals are split after \x01 because the A and C of ACTION are hex digits and
    // would become part of the escape.
    const struct {
        QString typed;
        QByteArray wire; // after "privmsg #Ostrova :"
        QString logged;
    } cases[] = {
        {"/me waves", "\x01" "ACTION waves\x01", "＊waves"},
        {"/me 手を振る", "\x01" "ACTION \x1b$B<j$r?6$k\x1b(B\x01", "＊手を振る"},
        {"/me  two", "\x01" "ACTION  two\x01", "＊ two"},
        {"/ME waves", "\x01" "ACTION waves\x01", "＊waves"},
        {" /me waves", " /me waves", " /me waves"},
        {"//me waves", "/me waves", "/me waves"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        Forget();
        irc.connection().SendTypedLine(c.typed);
        EXPECT_EQ(socket.sent, "privmsg #Ostrova :" + c.wire + "\r\n");
        EXPECT_EQ(ui.logs, (std::vector<LogLine>{{"me", c.logged, LogKindMessage, 0}}));
    }
}

TEST_F(ConnectionTest, LongActionIsSentInPiecesThatAreEachAnActionAndFit)
{
    ConnectAndLogIn();
    const QString said = QString("日本語 text ").repeated(120);
    irc.connection().SendTypedLine("/me " + said);
    // A long text leaves through the send queue, which holds pieces back until the server answers
    // its probes. Without draining, the later pieces would still be waiting when the lines are
    // counted.
    Drain();
    QList<QByteArray> lines = SentWithoutProbes().split('\n');
    ASSERT_EQ(lines.takeLast(), "");
    EXPECT_GT(lines.size(), 1);
    // What the server puts in front of the line when it relays it: our prefix with a host of
    // assumed length, then a blank.
    const qsizetype relayed = QByteArray(":me!~USERNAME@").size() + AssumedHostBytes + 1;
    QString rebuilt;
    for (const QByteArray& line : lines) {
        ASSERT_TRUE(line.startsWith("privmsg #Ostrova :\x01" "ACTION ") && line.endsWith("\x01\r")) << line.constData();
        // Splitting at the line feed removed it from the line but left the CR, hence the one byte
        // added.
        EXPECT_LE(relayed + line.size() + 1, MaxIrcLineBytes);
        // Takes off the closing \x01 and the CR, then the 26 bytes in front: 18 for "privmsg
        // #Ostrova :" and 8 for "\x01ACTION ". The last chop removes the U+0000 that JisToUnicode
        // puts at the end.
        rebuilt += JisToUnicode(line.chopped(2).sliced(26)).chopped(1);
    }
    EXPECT_EQ(rebuilt, said);
    ASSERT_EQ(ui.logs.size(), size_t(lines.size()));
    QString logged;
    for (const LogLine& l : ui.logs) {
        ASSERT_TRUE(l.text.startsWith("＊"));
        logged += l.text.sliced(1);
    }
    EXPECT_EQ(logged, said);
}

TEST_F(ConnectionTest, TypedLineWhileDisconnectedIsRefusedWithOneErrorLine)
{
    irc.MyNick = "me";
    // Connecting and failed links refuse just as a closed one does. The state is checked before
    // the text is split, or at least reported once for all of it, and nothing is logged as said.
    for (const int state : {Socket::StateClosed, Socket::StateConnecting, Socket::StateError}) {
        SCOPED_TRACE(state);
        socket.state = state;
        ui.logs.clear();
        EXPECT_FALSE(irc.connection().SendTypedLine(QString(2000, u'x'))); // long enough for several pieces
        EXPECT_EQ(ui.logs, (std::vector<LogLine>{NotConnected}));
        EXPECT_TRUE(socket.sent.isEmpty());
    }
}

// The server relays a line with ":nick!~USERNAME@host " in front and cuts it at 512 bytes.
TEST_F(ConnectionTest, LongTypedLineIsSentInPiecesThatEachFitAndEndInAscii)
{
    ConnectAndLogIn();
    irc.MyNick = "somebody";
    const qsizetype relayed = QByteArray(":somebody!~USERNAME@").size() + AssumedHostBytes + 1;
    // The texts cover pieces in ASCII, in ISO-2022-JP and in UTF-8. A cut must never fall inside a
    // character or leave a piece in Japanese mode, because each piece is decoded separately by
    // whoever receives it.
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"ascii", QString(1500, u'a')},
        {"japanese", QString(700, QChar(0x3042))},
        {"mixed", QString("日本語 text ").repeated(120)},
        {"surrogate pairs", QString::fromUtf8("\xF0\xA0\x80\x8B").repeated(600)}, // UTF-8, four bytes each
        {"japanese beside emoji and hebrew", QStringLiteral("絵文字😀とשלום ").repeated(80)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearSent();
        ui.logs.clear();
        irc.connection().SendTypedLine(c.text);
        Drain();

        QList<QByteArray> lines = SentWithoutProbes().split('\n');
        ASSERT_EQ(lines.takeLast(), "");
        EXPECT_GT(lines.size(), 1);
        QString rebuilt;
        for (const QByteArray& line : lines) {
            ASSERT_TRUE(line.startsWith("privmsg #Ostrova :") && line.endsWith('\r'));
            EXPECT_LE(relayed + line.size() + 1, MaxIrcLineBytes);
            EXPECT_FALSE(line.chopped(1).endsWith("\x1b$B")) << "piece must end in ASCII";
            // 18 is the length of "privmsg #Ostrova :". The decoder has to cope with both
            // encodings, as one text can leave with some pieces in ISO-2022-JP and others in
            // UTF-8.
            const QString decoded = JisToUnicode(line.chopped(1).sliced(18));
            rebuilt += decoded.chopped(1); // each decoded line ends in U+0000
        }
        EXPECT_EQ(rebuilt, c.text);
        // Each piece is logged as it leaves, and the pieces give the text back.
        ASSERT_EQ(ui.logs.size(), size_t(lines.size()));
        QString logged;
        for (const LogLine& l : ui.logs) {
            EXPECT_EQ(l.nick, "somebody");
            logged += l.text;
        }
        EXPECT_EQ(logged, c.text);
    }
}

// Once our JOIN echo has shown the prefix the server relays our lines with, pieces are sized
// by it: fuller lines for a short host, shorter ones for a host longer than the guess.
TEST_F(ConnectionTest, TypedPiecesAreSizedByTheServersPrefixForUsOnceKnown)
{
    // One host is shorter and one longer than the assumed length, so sizing by the guess would
    // waste room in the first round and overrun the limit in the second.
    for (const QByteArray& host : {QByteArray("h"), QByteArray(200, 'h')}) {
        SCOPED_TRACE(host.size());
        ConnectAndLogIn();
        const QByteArray prefix = ":me!~USERNAME@" + host;
        Receive(prefix + " JOIN :#Ostrova");
        // Kept without the leading colon, which is why a piece's relayed size is counted from the
        // full prefix and not from this field.
        EXPECT_EQ(irc.connection().Session.ownPrefix, prefix.sliced(1));
        ClearSent();
        const QString text = QString(QStringLiteral("日本語 text ")).repeated(200);
        irc.connection().SendTypedLine(text);
        Drain();
        QList<QByteArray> lines = SentWithoutProbes().split('\n'); // the queue's PINGs are no pieces
        ASSERT_EQ(lines.takeLast(), "");
        QString rebuilt;
        qsizetype longest = 0;
        for (const QByteArray& line : lines) {
            const qsizetype relayed = prefix.size() + 1 + line.size() + 1; // "PRIVMSG" is as long as "privmsg"
            EXPECT_LE(relayed, MaxIrcLineBytes);
            longest = std::max(longest, relayed);
            rebuilt += JisToUnicode(line.chopped(1).sliced(18)).chopped(1);
        }
        // Pieces may stop a little short, since a cut prefers a nearby blank and never splits a
        // character; 16 bytes allow for that.
        EXPECT_GT(longest, MaxIrcLineBytes - 16) << "the room is used";
        EXPECT_EQ(rebuilt, text);
    }
    // A new connection forgets the prefix until its own echo.
    ConnectAndLogIn();
    EXPECT_TRUE(irc.connection().Session.ownPrefix.isEmpty());
}

TEST(SplitForWireTest, CutsAfterASpaceNearTheEndOrElseAtACharacter)
{
    // Room is counted in bytes on the wire, escapes included, and the pieces joined together give
    // the text back, blanks too. "あい うえお" in 16: "あい" takes 3 + 4 + 3 = 10 and the blank makes 11,
    // but another character would need 8 more, so the cut falls after the blank.
    const struct {
        QString text;
        qsizetype room;
        QStringList pieces;
    } cases[] = {
        {"aaa bbb ccc", 8, {"aaa bbb", " ccc"}},          // the space opens the next piece
        {"aaa bbb ccc", 7, {"aaa bbb", " ccc"}},          // the cut falls just before a space
        {"aaaa bbbbbbbb", 8, {"aaaa bbb", "bbbbb"}},      // the space is too far back
        {"aaaaaa bbbbbbbb", 8, {"aaaaaa", " bbbbbbb", "b"}},
        {"abcdefghijkl", 8, {"abcdefgh", "ijkl"}},        // no space at all
        {"aaaaa  bbbbbbb", 8, {"aaaaa ", " bbbbbbb"}},
        {"あいう えお", 13, {"あいう", " えお"}},
        {"あい うえお", 16, {"あい ", "うえお"}},         // the space is too far back
        {" abcdefghij", 4, {" abc", "defg", "hij"}},       // a leading space is no place to cut
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " / " + std::to_string(c.room));
        EXPECT_EQ(SplitForWire(c.text, c.room), c.pieces);
    }
}

TEST(SplitForWireTest, CutsAtCharacterBoundariesOnly)
{
    const QString pairs = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(10); // each two UTF-16 units
    // Each emoji takes four bytes in UTF-8, so rooms 1 to 3 cannot hold even one. The split must
    // still move forward by whole characters rather than halve a pair, return an empty piece or
    // loop.
    for (const qsizetype room : {1, 2, 3, 5}) {
        for (const QString& piece : SplitForWire(pairs, room)) {
            EXPECT_FALSE(piece.front().isLowSurrogate());
            EXPECT_FALSE(piece.back().isHighSurrogate());
        }
    }
    // Empty text gives one empty piece, not an empty list; a typed empty line depends on that to
    // be sent at all.
    EXPECT_EQ(SplitForWire("", 10), QStringList{""});
    EXPECT_EQ(SplitForWire("abcdef", 4), (QStringList{"abcd", "ef"}));
    // ESC $ B, two bytes each, ESC ( B: three characters take 12 bytes.
    EXPECT_EQ(SplitForWire("あいうえお", 12), (QStringList{"あいう", "えお"}));
}

TEST(IrcTransportTest, TlsAndPortFromTheEnvironmentOverTheBuildSettings)
{
    for (const char* name : {"PARLAVO_IRC_TLS", "PARLAVO_IRC_PORT", "PARLAVO_IRC_CA_FILE"})
        qunsetenv(name);
    // With the variables unset this shows the build's own settings. The table assumes plain
    // defaults, so another build skips it instead of failing.
    const IrcTransport built = IrcTransportSettings();
    if (built.tls || built.port != IrcPort)
        GTEST_SKIP() << "the table is for a build without -DPARLAVO_IRC_TLS or -DPARLAVO_IRC_PORT";
    // An empty value counts as unset and blanks around a value are ignored. Without a valid port,
    // TLS decides between 6697 and 6667; a given port wins but never turns TLS on by itself. An
    // unusable value adds one problem and falls back to the default, so "2" with "-1" gives two.
    const struct {
        const char* tls;  // null: unset
        const char* port;
        const char* caFile;
        bool wantTls;
        quint16 wantPort;
        int problems;
    } cases[] = {
        {nullptr, nullptr, nullptr, false, 6667, 0},
        {"1", nullptr, nullptr, true, 6697, 0},
        {"0", nullptr, nullptr, false, 6667, 0},
        {" 1 ", nullptr, nullptr, true, 6697, 0},
        {"", "", nullptr, false, 6667, 0},
        {"1", "7000", nullptr, true, 7000, 0},
        {nullptr, "6697", nullptr, false, 6697, 0},
        {"1", "6667", "/etc/ca.pem", true, 6667, 0},
        {"yes", nullptr, nullptr, false, 6667, 1},
        {"1", "0", nullptr, true, 6697, 1},
        {"1", "65536", nullptr, true, 6697, 1},
        {nullptr, "66x", nullptr, false, 6667, 1},
        {"2", "-1", nullptr, false, 6667, 2},
    };
    // Null and "" must stay apart: null removes the variable, "" sets it to an empty value, and
    // the table has rows for both.
    const auto set = [](const char* name, const char* value) {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tls ? c.tls : "-") + " / " + (c.port ? c.port : "-"));
        set("PARLAVO_IRC_TLS", c.tls);
        set("PARLAVO_IRC_PORT", c.port);
        set("PARLAVO_IRC_CA_FILE", c.caFile);
        QStringList problems;
        const IrcTransport t = IrcTransportSettings(&problems);
        EXPECT_EQ(t.tls, c.wantTls);
        EXPECT_EQ(t.port, c.wantPort);
        EXPECT_EQ(t.caFile, c.caFile ? QString(c.caFile) : QString());
        EXPECT_EQ(problems.size(), c.problems) << problems.join("; ").toStdString();
    }
    // The environment belongs to the whole process, so values left behind would leak into tests
    // that run later.
    for (const char* name : {"PARLAVO_IRC_TLS", "PARLAVO_IRC_PORT", "PARLAVO_IRC_CA_FILE"})
        qunsetenv(name);
}

TEST(IrcServerHostTest, EnvironmentOverridesTheBuildSetting)
{
    qunsetenv("PARLAVO_IRC_SERVER");
    const QString built = IrcServerHost();
    EXPECT_FALSE(built.isEmpty());
    qputenv("PARLAVO_IRC_SERVER", "irc.example.invalid");
    EXPECT_EQ(IrcServerHost(), "irc.example.invalid");
    // A variable that is set but empty must not produce an empty host name; the build's value
    // applies as if it were unset.
    qputenv("PARLAVO_IRC_SERVER", "");
    EXPECT_EQ(IrcServerHost(), built);
    qunsetenv("PARLAVO_IRC_SERVER");
}

} // namespace

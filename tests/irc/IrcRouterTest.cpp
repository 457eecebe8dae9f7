// Routing to the log and the CTCP replies, checked on the wire bytes.
#include "IrcFixture.h"

namespace {

class RouterTest : public IrcFixture {
protected:
    void SetUp() override { ConnectAndLogIn(); }
    // A request from bob to us, as the receiver hands it over: trailing text with its U+0000.
    void Ctcp(const QString& body) { irc.router().OnPrivmsg("bob!u@h", "bob", "me", QChar(1) + body + QChar(1) + Nul); }
};

TEST(NickFromPrefixTest, TakesWhatStandsBeforeTheFirstBang)
{
    EXPECT_EQ(NickFromPrefix("alice!ident"), "alice");
    EXPECT_EQ(NickFromPrefix("alice!ident@host!x"), "alice");
    EXPECT_EQ(NickFromPrefix("srv1"), "srv1");
    EXPECT_EQ(NickFromPrefix("!x"), "");
    EXPECT_EQ(NickFromPrefix(""), "");
}

TEST_F(RouterTest, TheChannelsLinesAndOnesToUsReachTheLog)
{
    const QString hello = "hello" + Nul;
    const struct {
        bool notice;
        QString nick;
        QString target;
        QString sender; // as logged; "" when nothing is
    } cases[] = {
        {false, "bob", "#Ostrova", "bob"},
        {true, "bob", "#Ostrova", "bob"},
        {false, "bob", "#ostrova", ""},         // letter case counts
        {false, "bob", "me", "*bob*"},          // private, marked so
        {true, "bob", "me", "-bob-"},
        {false, "Ostrova", "me", "*Ostrova*"},  // no longer judged by the sender's nickname
        {false, "bob", "Me", "*bob*"},          // our nickname in other letters is still ours
        {false, "bob", "", "bob"},              // the empty target is found anywhere
        {false, "bob", "#Ostrova,#x", ""},      // the target inside the list, not the reverse
        {false, "bob", "Ost", "bob"},
        {false, "bob", "someone", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.nick + " -> " + c.target).toStdString() + (c.notice ? " notice" : " privmsg"));
        ui.logs.clear();
        events.all.clear();
        if (c.notice)
            irc.router().OnNotice("x!y@z", c.nick, c.target, hello);
        else
            irc.router().OnPrivmsg("x!y@z", c.nick, c.target, hello);
        if (!c.sender.isEmpty())
            EXPECT_EQ(ui.logs, (std::vector<LogLine>{{c.sender, hello, c.notice ? LogKindNotice : LogKindMessage, 0}}));
        else
            EXPECT_TRUE(ui.logs.empty());
        // Only a channel message counts as one for the desktop; a private line has its own event.
        if (c.sender == c.nick && !c.notice)
            EXPECT_EQ(events.ChannelMessages(), (std::vector<std::pair<QString, QString>>{{c.nick, hello}}));
        else
            EXPECT_TRUE(events.ChannelMessages().empty());
        EXPECT_EQ(events.Of<IrcEvent::PrivateMessage>().size(), c.sender.startsWith(u'*') || c.sender.startsWith(u'-') ? 1u : 0u);
    }
    EXPECT_TRUE(socket.sent.isEmpty()) << "a line to us is never answered";
}

TEST_F(RouterTest, CtcpRequestsAreAnsweredByNoticeWithTheExactBytes)
{
    const struct {
        QString body;
        QByteArray reply; // between the two 0x01 bytes; empty: no reply at all
    } cases[] = {
        {"PING 777", "PING 777"},
        {"PING", "PING "},
        {"PING a b  c", "PING a b  c"},
        {"VERSION", "VERSION PARLAVO PLUGIN(OSTROVA)"},
        {"version", "VERSION PARLAVO PLUGIN(OSTROVA)"},
        {"Version", "VERSION PARLAVO PLUGIN(OSTROVA)"},
        {"USERINFO", "USERINFO Quivera \x1b$B;(CL%W%i%0%$%s\x1b(B"},
        {"CLIENTINFO", "CLIENTINFO :VERSION CLIENTINFO PING TIME"},
        {"TIME", "TIME 2024/01/07(\x1b$BF|\x1b(B) 09:05:03.25"},
        {"ACTION waves", ""}, // said, not asked: shown as a private action below
        {"FINGER", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        ClearSent();
        ui.logs.clear();
        clock.now += CtcpWindowMs; // keep the flood guard out of this
        clock.baseTick = clock.now; // and the local time at 2024-01-07 09:05:03.250
        Ctcp(c.body);
        EXPECT_EQ(socket.sent, c.reply.isEmpty() ? QByteArray() : "notice bob :\x01" + c.reply + "\x01\r\n");
        EXPECT_EQ(ui.logs.size(), c.body.startsWith("ACTION") ? 1u : 0u);
    }
}

TEST_F(RouterTest, CtcpBodyRuleCutsTheFirstAndLastTwoCharacters)
{
    // No closing U+0001: the last character of the body goes.
    irc.router().OnPrivmsg("bob!u@h", "bob", "#Ostrova", "\x01PING 123" + Nul);
    EXPECT_EQ(socket.sent, "notice bob :\x01PING 12\x01\r\n");
    ClearSent();
    // Too short for a body: nothing, and nothing logged.
    for (const QString& text : {QString(QChar(1)), QChar(1) + Nul, QString(QChar(1)) + QChar(1)})
        irc.router().OnPrivmsg("bob!u@h", "bob", "#Ostrova", text);
    EXPECT_TRUE(socket.sent.isEmpty());
    EXPECT_TRUE(ui.logs.empty());
}

TEST_F(RouterTest, CtcpNoticeIsNeverAnsweredNorLogged)
{
    irc.router().OnNotice("bob!u@h", "bob", "#Ostrova", "\x01PING 1\x01" + Nul);
    EXPECT_TRUE(socket.sent.isEmpty());
    EXPECT_TRUE(ui.logs.empty());
}

TEST_F(RouterTest, ActionsAreShownAsActionLinesAndNeverAnswered)
{
    const QString a(QChar(1));
    const struct {
        const char* name;
        QByteArray line;     // as received
        QString logged;      // "": nothing logged
    } cases[] = {
        {"to the channel", ":bob!u@h PRIVMSG #Ostrova :\x01" "ACTION waves\x01", "＊waves" + Nul},
        {"request word in lower case", ":bob!u@h PRIVMSG #Ostrova :\x01" "action waves\x01", "＊waves" + Nul},
        {"without its closing mark", ":bob!u@h PRIVMSG #Ostrova :\x01" "ACTION waves", "＊waves" + Nul},
        {"spaces kept", ":bob!u@h PRIVMSG #Ostrova :\x01" "ACTION  a  b \x01", "＊ a  b " + Nul},
        {"no text", ":bob!u@h PRIVMSG #Ostrova :\x01" "ACTION\x01", "＊" + Nul},
        {"Japanese", ":bob!u@h PRIVMSG #Ostrova :\x01" "ACTION \x1b$B<j$r?6$k\x1b(B\x01", "＊手を振る" + Nul},
        {"to us: private, marked so", ":bob!u@h PRIVMSG me :\x01" "ACTION waves\x01", "＊waves" + Nul},
        {"to us from a sender inside the channel list", ":Ostrova!u@h PRIVMSG me :\x01" "ACTION waves\x01", "＊waves" + Nul},
        {"to another channel", ":bob!u@h PRIVMSG #other :\x01" "ACTION waves\x01", ""},
        {"as a notice", ":bob!u@h NOTICE #Ostrova :\x01" "ACTION waves\x01", ""},
        {"another word that starts the same", ":bob!u@h PRIVMSG #Ostrova :\x01" "ACTIONS x\x01", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Forget();
        clock.now += NotifyIntervalMs; // each case may notify
        ui.visible = false;
        Receive(c.line);
        const QString nick = c.line.startsWith(":Ostrova") ? "Ostrova" : "bob";
        // A line to us is marked in the sender field and notified like a mention.
        const bool toUs = c.line.contains(" PRIVMSG me ");
        if (c.logged.isEmpty()) {
            EXPECT_TRUE(ui.logs.empty());
            EXPECT_TRUE(notifications.shown.empty());
        } else {
            EXPECT_EQ(ui.logs, (std::vector<LogLine>{{toUs ? '*' + nick + '*' : nick, c.logged, LogKindMessage, 0}}));
            const QString summary = toUs ? nick + "（あなた宛て）" : nick;
            EXPECT_EQ(notifications.shown, (std::vector<FakeNotificationService::Shown>{{summary, c.logged.chopped(1), toUs}}));
        }
        // Like any PRIVMSG while the window is hidden, the tray hears of it; a notice never.
        EXPECT_EQ(ui.trayCalls.size(), c.line.contains(" NOTICE ") ? 0u : 1u);
        EXPECT_TRUE(socket.sent.isEmpty()) << "an action is never answered";
    }
}

TEST_F(RouterTest, EchoedArgumentCannotInjectALine)
{
    Ctcp("PING x\rQUIT :gone");
    Ctcp("PING y\nJOIN #z");
    EXPECT_EQ(socket.sent, "notice bob :\x01PING x QUIT :gone\x01\r\nnotice bob :\x01PING y JOIN #z\x01\r\n");
}

// A reply that would not fit one line, as the server relays it with our prefix in front, is
// cut between characters, its closing mark kept; it is never split over several lines.
TEST_F(RouterTest, RepliesThatWouldNotFitOneLineAreCut)
{
    const qsizetype relayed = QByteArray(":me!~USERNAME@").size() + AssumedHostBytes + 1;
    const QString nick400(400, u'n');
    const struct {
        const char* name;
        QString nick;
        QString body;
        QByteArray head;  // the reply's first bytes
        QByteArray tail;  // its last bytes, CR LF included; empty: no reply at all
        qsizetype slack;  // how much shorter than the limit the relayed line may be
    } cases[] = {
        {"long PING argument", "bob", "PING " + QString(20000, u'9'), "notice bob :\x01PING 999", "9\x01\r\n", 0},
        {"Japanese argument", "bob", "PING " + QString(5000, QChar(0x3041)), "notice bob :\x01PING \x1b$B$!",
         "$!\x1b(B\x01\r\n", 1},
        {"long nickname", nick400, "VERSION", "notice " + nick400.toLatin1() + " :\x01VERSION PAR", "\x01\r\n", 0},
        {"nickname without room", QString(10240, u'n'), "VERSION", "", "", 0},
        {"nickname and no room for a reply", QString(430, u'n'), "VERSION", "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearSent();
        clock.now += CtcpWindowMs;
        irc.router().OnPrivmsg(c.nick + "!u@h", c.nick, "me", QChar(1) + c.body + QChar(1) + Nul);
        if (c.tail.isEmpty()) {
            EXPECT_TRUE(socket.sent.isEmpty()) << socket.sent.right(40).toStdString();
            continue;
        }
        EXPECT_EQ(socket.sent.count("\r\n"), 1);
        EXPECT_TRUE(socket.sent.startsWith(c.head)) << socket.sent.left(40).toStdString();
        EXPECT_TRUE(socket.sent.endsWith(c.tail)) << socket.sent.right(20).toStdString();
        EXPECT_LE(relayed + socket.sent.size(), MaxIrcLineBytes);
        EXPECT_GE(relayed + socket.sent.size(), MaxIrcLineBytes - c.slack);
    }
    // A reply that fits goes out whole.
    ClearSent();
    clock.now += CtcpWindowMs;
    Ctcp("PING " + QString(300, u'7'));
    EXPECT_EQ(socket.sent, "notice bob :\x01PING " + QByteArray(300, '7') + "\x01\r\n");
}

TEST_F(RouterTest, AtMostFiveCtcpAnswersInAnyTenSeconds)
{
    const auto answers = [this] { return socket.sent.count("notice bob"); };
    for (int i = 0; i < 4; ++i)
        Ctcp("PING a");
    clock.now += 6000;
    for (int i = 0; i < 10; ++i)
        Ctcp("VERSION");
    EXPECT_EQ(answers(), 5);
    Ctcp("ACTION x"); // unknown requests are not answered anyway
    clock.now += 4000 - 1;
    Ctcp("PING b");
    EXPECT_EQ(answers(), 5);
    clock.now += 1; // the four first answers are 10 s old now
    for (int i = 0; i < 10; ++i)
        Ctcp("PING c");
    EXPECT_EQ(answers(), 9);
    clock.now += 6000;
    Ctcp("PING d");
    EXPECT_EQ(answers(), 10);
}

TEST_F(RouterTest, TimeReplyUsesTheLocaleWeekdayAndRoundsHundredthsHalfToEven)
{
    const QDate sunday(2024, 1, 7);
    const struct {
        QDate date;
        QTime time;
        const char* text;
    } cases[] = {
        {sunday, QTime(9, 5, 3, 250), "TIME 2024/01/07(日) 09:05:03.25"},
        {sunday.addDays(1), QTime(23, 59, 59, 994), "TIME 2024/01/08(月) 23:59:59.99"},
        {sunday.addDays(2), QTime(0, 0, 0, 995), "TIME 2024/01/09(火) 00:00:00.00"}, // no carry
        {sunday.addDays(3), QTime(12, 0, 0, 985), "TIME 2024/01/10(水) 12:00:00.98"}, // tie to even
        {sunday.addDays(4), QTime(12, 0, 0, 975), "TIME 2024/01/11(木) 12:00:00.98"},
        {sunday.addDays(5), QTime(12, 0, 0, 5), "TIME 2024/01/12(金) 12:00:00.00"},
        {sunday.addDays(6), QTime(12, 0, 0, 15), "TIME 2024/01/13(土) 12:00:00.02"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(irc.router().TimeReply(QDateTime(c.date, c.time)), QString::fromUtf8(c.text));
    }
}

TEST_F(RouterTest, TimeReplyFollowsOtherLocalesSeparators)
{
    IrcRouter german(irc.connection(), clock, events, irc.MyNick, QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(german.TimeReply(QDateTime(QDate(2024, 1, 7), QTime(9, 5, 3, 250))), "TIME 2024.01.07(So.) 09:05:03.25");
}

} // namespace

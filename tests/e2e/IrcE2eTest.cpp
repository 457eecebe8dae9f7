// The whole program against a real ngircd: login, channel, member count, both directions of text, CTCP, clashes, reconnection.
#include "ProgramFixture.h"
#include "support/FakeTrayService.h"
#include "support/TestPki.h"

#include "app/fMain.h"
#include "irc/IrcRouter.h"
#include "jisconv/JisConv.h"
#include "platform/CodePage932.h"

#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The program's own status and error lines stand in the log under this name. It is nine characters
// long, the width to which peers' names are padded there ("bob" plus six spaces).
const QString SystemNick = QStringLiteral("SYSTEMMSG");
const QString LoggedIn = QStringLiteral("[状態]ログインしました。");
// Text that came from a peer is logged with one U+0000 at its end, while the program's own lines
// are logged without it. QString counts that character in comparisons, so expected peer text has
// it appended.
const QChar Nul(u'\0');

// The host's listener and the server are running before a test body begins, but the program is
// not. A test can therefore let peers join, or change the environment, before it starts the
// window.
class ProgramTest : public ProgramFixture {
protected:
    void SetUp() override { StartServers(); }
    // Kept apart from SetUp so that a derived fixture can call it later, once the options it
    // returns from serverOptions() are complete.
    void StartServers()
    {
        ASSERT_TRUE(host.Listen());
        ASSERT_TRUE(ngircd.Start(serverOptions()));
    }
    // Read at the moment ngircd starts. An override must have its values ready by then, since a
    // later change does not reach the running server.
    virtual NgircdOptions serverOptions() const { return {}; }

    // dir belongs to the base class, so it is constructed before this member and outlives it.
    Ngircd ngircd{dir.path()};
};

TEST_F(ProgramTest, StoredNicknameLogsInDespiteThePassErrorAndJoins)
{
    StartProgram(QStringLiteral("alice"));
    EXPECT_FALSE(window->isVisible()) << "a stored nickname starts in the tray";
    EXPECT_FALSE(window->fOption->isVisible());
    ASSERT_TRUE(host.WaitLinked());
    // The line may arrive in pieces. Waiting for its CRLF keeps the exact comparison below from
    // seeing half of it.
    ASSERT_TRUE(WaitUntil([&] { return host.Received().contains("\r\n"); }, 2000));
    EXPECT_EQ(host.Received(), QByteArray("JOIN BBS ") + CodePage932::FromUnicode(u"雑談プラグイン") + "\r\n");

    // ngircd answers the bare PASS with 461 and goes on with the welcome.
    ASSERT_TRUE(WaitStatus(LoggedIn));
    EXPECT_TRUE(WaitLog(SystemNick, "WELCOME TO 127.0.0.1 SERVER! - ログインしました。"));
    EXPECT_TRUE(WaitCaption(Caption(1)));
    // FindLog gives an index counted from the newest entry, or -1 when there is no such line, so 0
    // or more means that the line is somewhere in the log.
    EXPECT_GE(FindLog(SystemNick, "ログインしています..."), 0);
    EXPECT_GE(FindLog(SystemNick, "接続しています..."), 0);
    EXPECT_TRUE(endings.empty());
}

// The count includes the program itself, so alone in the channel it shows 1. Each change is
// awaited before the next command goes out; sent together, the steps 2, 3, 2, 1 could pass without
// being seen one by one.
TEST_F(ProgramTest, MemberCountFollowsJoinsPartsAndQuits)
{
    StartLoggedIn();
    auto bob = JoinedPeer("bob");
    EXPECT_TRUE(WaitCaption(Caption(2)));
    auto carol = JoinedPeer("carol");
    EXPECT_TRUE(WaitCaption(Caption(3)));
    bob->Send("PART #Ostrova");
    EXPECT_TRUE(WaitCaption(Caption(2)));
    carol->Send("QUIT :bye");
    EXPECT_TRUE(WaitCaption(Caption(1)));
}

// An IPv6 host puts colons inside the message prefix, where a careless parser would take one for
// the start of the text. JOIN, PRIVMSG, NOTICE, PART and QUIT are each sent with such a prefix.
TEST_F(ProgramTest, PeerOverIpv6IsHeardAndCounted)
{
    StartLoggedIn();
    RawPeer carol;
    ASSERT_TRUE(carol.Connect(NgircdPort, QStringLiteral("::1")));
    ASSERT_TRUE(carol.Login("carol"));
    ASSERT_TRUE(carol.Join("#Ostrova"));
    ASSERT_TRUE(WaitCaption(Caption(2))) << Dump();
    // ngircd names her host by its IPv6 address, colons and all.
    EXPECT_TRUE(DebugLinesContain(QStringLiteral(":carol!~peer@[0::1] JOIN")));

    carol.Send("PRIVMSG #Ostrova :hello from ::1");
    EXPECT_TRUE(WaitLog("carol", QStringLiteral("hello from ::1") + Nul)) << Dump();
    // ESC $ B switches to two-byte characters, the bytes 24 22 are あ, and ESC ( B switches back to
    // ASCII.
    carol.Send("NOTICE #Ostrova :\x1b$B$\"\x1b(B");
    EXPECT_TRUE(WaitLog("carol", QStringLiteral("あ") + Nul)) << Dump();
    carol.Send("PART #Ostrova :later");
    EXPECT_TRUE(WaitCaption(Caption(1))) << Dump();
    // She has to be in the channel again for her QUIT to lower the count a second time.
    ASSERT_TRUE(carol.Join("#Ostrova"));
    EXPECT_TRUE(WaitCaption(Caption(2))) << Dump();
    carol.Send("QUIT :bye");
    EXPECT_TRUE(WaitCaption(Caption(1))) << Dump();
}

TEST_F(ProgramTest, KickedUserIsCountedAndTheProgramKickedStaysOutUntilTheConnectButton)
{
    auto op = JoinedPeer("op"); // the first in the channel is its operator
    StartProgram(QStringLiteral("alice"));
    ASSERT_TRUE(WaitStatus(LoggedIn)) << Dump();
    ASSERT_TRUE(WaitCaption(Caption(2))) << Dump();
    auto carol = JoinedPeer("carol");
    ASSERT_TRUE(WaitCaption(Caption(3))) << Dump();
    // First somebody else is kicked: the count falls from 3 to 2 and the program stays in the
    // channel. The kick of alice below must take the other path.
    op->Send("KICK #Ostrova carol :off-topic");
    EXPECT_TRUE(WaitCaption(Caption(2))) << Dump();

    op->Send("KICK #Ostrova alice :\x1b$B$5$h$&$J$i\x1b(B"); // さようなら
    const QString kicked = QStringLiteral("エラー:opによって#Ostrovaから追い出されました(さようなら)。");
    ASSERT_TRUE(WaitLog(SystemNick, kicked)) << Dump();
    EXPECT_EQ(window->chatLog().Entry(FindLog(SystemNick, kicked)).kind, LogKindError);
    EXPECT_EQ(window->lStatus->text(), "[状態]" + kicked);
    // After a kick the caption loses its count altogether, unlike after a lost connection, where
    // the last count stays.
    EXPECT_EQ(window->windowTitle(), MainCaption);

    // A typed line gets one error line and reaches nobody; the peer's PONG comes with nothing before it.
    OpenSettingsPanel();
    TypeLine(QStringLiteral("is anyone there?"));
    EXPECT_EQ(CountLog(SystemNick, QStringLiteral("エラー:チャンネルに参加していません!")), 1);
    EXPECT_EQ(FindLog("alice", QStringLiteral("is anyone there?")), -1);
    // Serves as an end mark. Waiting for whichever comes first, a PRIVMSG or the PONG, shows the
    // absence of a message without sitting out a timeout.
    op->Send("PING :mark");
    const auto next = op->WaitLine([](const QByteArray& l) { return l.contains(" PRIVMSG ") || l.contains(" PONG "); });
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->contains(" PONG ")) << next->constData();
    // Gives a rejoin half a second to show itself. The wait after it has a timeout of 0 and so
    // looks just at what has already come.
    PumpFor(500);
    EXPECT_FALSE(op->WaitContaining("alice!", 0)) << "no rejoin of its own";
    EXPECT_FALSE(window->tRetry->Enabled());

    // The connect button logs in again and so joins again.
    QTest::mouseClick(window->cbConnect, Qt::LeftButton);
    ASSERT_TRUE(WaitStatus(LoggedIn)) << Dump();
    EXPECT_TRUE(op->WaitContaining(":alice!~USERNAME@127.0.0.1 JOIN"));
    EXPECT_TRUE(WaitCaption(Caption(2))) << Dump();
    TypeLine(QStringLiteral("back again"));
    const auto said = op->WaitContaining(" PRIVMSG #Ostrova :");
    ASSERT_TRUE(said);
    EXPECT_TRUE(said->endsWith(":back again")) << said->constData();
    EXPECT_GE(FindLog("alice", QStringLiteral("back again")), 0);
}

TEST_F(ProgramTest, NicknameTheServerRefusesIsTriedOnceWithOneErrorLine)
{
    // The server's limit of 9 counts bytes, not characters, which is why three kanji are too long.
    // "#x_is_too_long" has 14 characters and is cut to "#x_is_too"; that fits, but its "#" is
    // still refused, so the error is the one that "#x" gets at once.
    const struct {
        QString nick;
        QString error;
    } cases[] = {
        {QStringLiteral("日本語"), QStringLiteral("エラー:指定した名前は使えません(Nickname too long, max. 9 characters)。")},
        // Too long: tried once more cut to 9 characters, which ngircd refuses as well.
        {QStringLiteral("#x_is_too_long"), QStringLiteral("エラー:指定した名前は使えません(Erroneous nickname)。")},
        {QStringLiteral("#x"), QStringLiteral("エラー:指定した名前は使えません(Erroneous nickname)。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nick.toStdString());
        // The window of the round before goes first. The new one starts with an empty log, so the
        // counts below belong to this nickname alone; in the first round there is nothing to
        // destroy.
        window.reset();
        StartProgram(c.nick);
        ASSERT_TRUE(WaitStatus(QStringLiteral("[状態]接続に失敗しました。"))) << Dump();
        ASSERT_EQ(CountLog(SystemNick, c.error), 1) << Dump();
        // Together with the count above this rules out a second error line with some other
        // wording.
        EXPECT_EQ(CountKind(LogKindError), 1) << Dump();
        EXPECT_EQ(window->chatLog().Entry(FindLog(SystemNick, c.error)).kind, LogKindError);
        // Nothing is armed and the socket is closed: nothing can start another attempt but the
        // connect button. The server's own drop of the link never arrives.
        EXPECT_FALSE(window->tRetry->Enabled());
        EXPECT_FALSE(window->irc().connection().IsUp());
        // Runs the event loop long enough for a late disconnection or a second attempt to reach
        // the log.
        PumpFor(1500);
        // One line even for the nickname that is sent twice: the shortened name is tried within
        // the same attempt.
        EXPECT_EQ(CountLog(SystemNick, QStringLiteral("接続しています...")), 1) << Dump();
        EXPECT_EQ(FindLog(SystemNick, QStringLiteral("切断されました。")), -1) << Dump();
        EXPECT_EQ(FindLog(SystemNick, QStringLiteral("エラーが発生しました。")), -1) << Dump();
        EXPECT_EQ(window->lStatus->text(), QStringLiteral("[状態]接続に失敗しました。"));
    }

    // An empty nickname from the settings panel: ngircd says 461 to the empty NICK. The first
    // run has no stored nickname, so nothing connects before the button.
    ASSERT_TRUE(QFile::remove(window->settingsPath()));
    window.reset();
    StartProgram(std::nullopt);
    // A first run fills the box with a proposed name, which has to be removed to send an empty
    // one.
    window->tName->clear();
    QTest::mouseClick(window->cbConnect, Qt::LeftButton);
    ASSERT_TRUE(WaitStatus(QStringLiteral("[状態]接続に失敗しました。"))) << Dump();
    EXPECT_EQ(CountLog(SystemNick, QStringLiteral("エラー:名前が指定されていません(Syntax error)。")), 1) << Dump();
    EXPECT_EQ(CountKind(LogKindError), 1) << Dump();
    EXPECT_FALSE(window->tRetry->Enabled());
}

// A typed line far longer than one IRC line: the peer gets it whole, in order, in pieces that
// each fit once ngircd has put alice's prefix in front, cut at spaces.
TEST_F(ProgramTest, HundredThousandCharacterLineArrivesWholeInPiecesThatFit)
{
    StartLoggedIn();
    auto bob = JoinedPeer("bob");
    // ASCII, two-byte and half-width words alternate, so pieces contain switches between character
    // sets, and those bytes count towards the line length too. No word contains a space, so spaces
    // stand just between words.
    const QStringList words = {QStringLiteral("hello"), QStringLiteral("日本語の"), QStringLiteral("x"),
                               QStringLiteral("ﾃｽﾄ"), QStringLiteral("paste"), QStringLiteral("雑談"),
                               QStringLiteral("longer-word-here")};
    QString text;
    // Seven steps visit each word once, in the order 0, 5, 3, 1, 6, 4, 2. Then i / 7 grows by one
    // and the next round starts at word 1, so the text does not repeat every seven words and a
    // swapped or lost piece shows up.
    for (int i = 0; text.size() < 100000; ++i)
        text += words[(i * 5 + i / 7) % words.size()] + u' ';
    text.truncate(100000);
    window->tSend->setText(text);
    // A QLineEdit left at its default maximum length would cut the text at 32767 characters.
    ASSERT_EQ(window->tSend->text().size(), 100000) << "the box takes the whole paste";
    QTest::keyClick(window->tSend, Qt::Key_Return);
    // The log shows each piece as it leaves, the first ones at once; never the whole text at once.
    ASSERT_FALSE(window->chatLog().Entry(0).text.isEmpty());
    EXPECT_LT(window->chatLog().Entry(0).text.size(), 1000);
    EXPECT_TRUE(text.contains(window->chatLog().Entry(0).text));

    // The server puts this head of 45 bytes before each piece, and it counts towards the 512 bytes
    // of a line. With the CRLF that leaves 465 bytes for text.
    const QByteArray relayHead = ":alice!~USERNAME@127.0.0.1 PRIVMSG #Ostrova :";
    QString arrived;
    QList<QByteArray> lines;
    // Counting characters works because widening keeps the length here: ﾃｽﾄ becomes テスト, three for
    // three. If a piece goes missing, the wait fails and reports how far the text got.
    while (arrived.size() < text.size()) {
        const auto line = bob->WaitContaining(" PRIVMSG #Ostrova :");
        ASSERT_TRUE(line) << arrived.size() << " characters arrived in " << lines.size() << " lines";
        ASSERT_TRUE(line->startsWith(relayHead)) << line->constData();
        lines.append(*line);
        const QByteArray piece = line->sliced(relayHead.size());
        // JisToUnicode leaves one extra character at the end of its result, which chopped(1) takes
        // off. A piece of fewer than two bytes is read as Latin-1 instead and has nothing to take
        // off.
        arrived += piece.size() < 2 ? QString::fromLatin1(piece) : JisToUnicode(piece).chopped(1);
    }
    // The peer reads half-width katakana widened, as the program itself does.
    QByteArray wire;
    // The expected text goes through the same two conversions as the arrived one, so both sides
    // have their katakana widened.
    UnicodeToJis(text, wire);
    // Compared with == so that a failure does not print two texts of 100000 characters.
    EXPECT_TRUE(arrived == JisToUnicode(wire).chopped(1));
    qsizetype longest = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        // The peer's lines come without their CRLF, hence the 2.
        EXPECT_LE(lines[i].size() + 2, 512);
        // ngircd ends a line that it had to shorten with this mark.
        EXPECT_FALSE(lines[i].endsWith("[CUT]"));
        // The cut falls before the space, which then opens the next piece. No character is dropped
        // at a joint, so joining the pieces gives the typed text back.
        if (i + 1 < lines.size()) {
            EXPECT_TRUE(lines[i + 1].startsWith(relayHead + ' ')) << "cut at a space";
        }
        longest = std::max(longest, lines[i].size() + 2);
    }
    // Sized by the prefix the server really uses, not by a guess for an unknown host.
    EXPECT_GT(longest, 512 - 24);
    // Even at one byte a character, 100000 characters at 465 bytes a line need 216 lines.
    EXPECT_GT(lines.size(), 200);
    // The newest log line is the last piece: nothing was logged that bob did not get.
    EXPECT_TRUE(WaitUntil([&] { return window->chatLog().Entry(0).text.size() > 0 && text.endsWith(window->chatLog().Entry(0).text); }, 2000));
    EXPECT_EQ(window->irc().connection().queue().Waiting(), 0);
}

TEST_F(ProgramTest, JapaneseChannelMessageReachesTheLogAndTheTray)
{
    StartLoggedIn();
    auto bob = JoinedPeer("bob");
    ASSERT_FALSE(window->isVisible());
    // Picture 2 is the one at rest. Without this check, finding picture 1 below would not show
    // that the message caused the change.
    ASSERT_EQ(tray.currentIndex, 2);

    bob->Send("privmsg #Ostrova :\x1b$B$3$s$K$A$O!\"@$3&\x1b(B"); // こんにちは、世界
    ASSERT_TRUE(WaitLog("bob", QStringLiteral("こんにちは、世界") + Nul));
    EXPECT_EQ(window->chatLog().Entry(0).kind, LogKindMessage);
    // Names are padded with spaces to nine characters in the log.
    EXPECT_EQ(window->chatLog().Entry(0).nick, "bob      ");
    EXPECT_EQ(tray.currentIndex, 1) << "a message while hidden switches the picture";

    bob->Send("NOTICE #Ostrova :\x1b(I\x43\x3d\x44\x1b(B"); // half-width テスト arrives widened
    ASSERT_TRUE(WaitLog("bob", QStringLiteral("テスト") + Nul));
    EXPECT_EQ(window->chatLog().Entry(0).kind, LogKindNotice);

    // A line that mixes UTF-8 with ISO-2022-JP keeps both.
    bob->Send("privmsg #Ostrova :caf\xc3\xa9 \x1b$B$\"\x1b(B");
    EXPECT_TRUE(WaitLog("bob", QStringLiteral("café あ") + Nul)) << Dump();

    // A private message from a sender whose name is not inside the channel list is dropped.
    bob->Send("privmsg alice :private");
    // Both messages come over bob's one connection and so in order. Once "after" is in the log,
    // the private one has been dealt with, and its absence means something.
    bob->Send("privmsg #Ostrova :after");
    ASSERT_TRUE(WaitLog("bob", QStringLiteral("after") + Nul));
    EXPECT_EQ(FindLog("bob", QStringLiteral("private") + Nul), -1);
}

// One line as the user enters it and the bytes that the peer must receive after the " :" of the
// PRIVMSG.
struct TypedLine {
    const char* name;
    QString text;
    bool typeKeys; // typed key by key, or put into the box and sent with Enter
    QByteArray wire;
};

// What ISO-2022-JP carries goes as ever, byte for byte; what it cannot goes whole as UTF-8.
TEST_F(ProgramTest, TypedLinesReachThePeerAsIso2022JpOrElseUtf8)
{
    StartLoggedIn();
    auto bob = JoinedPeer("bob");
    // The host's show request brings the window up to type into.
    host.Send("OPTI\r\n");
    ASSERT_TRUE(WaitUntil([&] { return window->isVisible(); }, 2000));

    // One character outside ISO-2022-JP decides for the whole line: 絵文字と alone goes in escape
    // sequences, but beside an emoji and Hebrew the same kanji go as UTF-8. The yen sign U+00A5
    // shares its code 5C with the backslash in the Japanese variant of ASCII, so it must leave as
    // UTF-8 or the peer would read \500.
    const TypedLine cases[] = {
        {"ascii", QStringLiteral("hello there"), true, "hello there"},
        {"kanji and kana", QStringLiteral("日本語のテスト"), false, "\x1b$BF|K\\8l$N%F%9%H\x1b(B"},
        {"half-width kana stay half-width", QStringLiteral("ﾃｽﾄ"), false, "\x1b(IC=D\x1b(B"},
        {"mixed", QStringLiteral("Quivera 雑談プラグイン"), false, "Quivera \x1b$B;(CL%W%i%0%$%s\x1b(B"},
        {"carried beside what is not", QStringLiteral("絵文字と"), false, "\x1b$B3(J8;z$H\x1b(B"},
        {"not carried by ISO-2022-JP", QStringLiteral("絵文字😀とשלום"), false, QStringLiteral("絵文字😀とשלום").toUtf8()},
        {"a yen sign is no backslash", QStringLiteral("¥500"), true, QStringLiteral("¥500").toUtf8()},
    };
    for (const TypedLine& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.typeKeys)
            QTest::keyClicks(window->tSend, c.text);
        else
            window->tSend->setText(c.text);
        QTest::keyClick(window->tSend, Qt::Key_Return);
        // Checked before waiting for the peer: Enter empties the box at once.
        EXPECT_TRUE(window->tSend->text().isEmpty());
        const auto line = bob->WaitContaining(" PRIVMSG #Ostrova :");
        ASSERT_TRUE(line);
        EXPECT_TRUE(line->startsWith(":alice!")) << line->constData();
        // The first " :" starts the text. The colon that opens the prefix has no space before it
        // and is not found, so ":alice!... PRIVMSG #Ostrova :hello there" gives "hello there".
        EXPECT_EQ(line->mid(line->indexOf(" :") + 2), c.wire);
        EXPECT_EQ(window->chatLog().Entry(0).nick, "alice    ");
        // The program's own line is logged as it was typed, so ﾃｽﾄ stays half-width here although
        // received half-width kana are widened.
        EXPECT_EQ(window->chatLog().Entry(0).text, c.text);
    }
}

TEST_F(ProgramTest, ActionsArriveAsActionLinesAndSlashMeLeavesAsAnAction)
{
    StartLoggedIn();
    auto bob = JoinedPeer("bob");
    ASSERT_FALSE(window->isVisible());
    // The literal is split after \x01 because a hex escape takes in as many hex digits as follow,
    // and the A and C of ACTION are hex digits.
    bob->Send("PRIVMSG #Ostrova :\x01" "ACTION \x1b$B<j$r?6$k\x1b(B\x01"); // 手を振る
    ASSERT_TRUE(WaitLog("bob", QStringLiteral("＊手を振る") + Nul)) << Dump();
    EXPECT_EQ(window->chatLog().Entry(0).kind, LogKindMessage);
    EXPECT_EQ(tray.currentIndex, 1) << "an action touches the tray like any channel message";

    host.Send("OPTI\r\n");
    ASSERT_TRUE(WaitUntil([&] { return window->isVisible(); }, 2000));
    QTest::keyClicks(window->tSend, "/me waves back");
    QTest::keyClick(window->tSend, Qt::Key_Return);
    const auto line = bob->WaitContaining(" PRIVMSG #Ostrova :");
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->startsWith(":alice!")) << line->constData();
    EXPECT_TRUE(line->endsWith(" PRIVMSG #Ostrova :\x01" "ACTION waves back\x01")) << line->constData();
    EXPECT_EQ(window->chatLog().Entry(0).nick, "alice    ");
    EXPECT_EQ(window->chatLog().Entry(0).text, QStringLiteral("＊waves back"));

    // "//" sends a line that starts with "/" as text.
    window->tSend->setText("//join #elsewhere");
    QTest::keyClick(window->tSend, Qt::Key_Return);
    const auto plain = bob->WaitContaining(" PRIVMSG #Ostrova :");
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->endsWith(" PRIVMSG #Ostrova :/join #elsewhere")) << plain->constData();
}

// The request is given without its two 0x01 bytes, which the test adds.
struct CtcpCase {
    const char* name;
    QByteArray target; // the program's nickname or the channel
    QByteArray request;
    QString replyPattern; // the reply text between the two 0x01, as a regular expression over Latin-1
};

// A reply is a NOTICE to the asking peer, also when the request went to the channel.
TEST_F(ProgramTest, CtcpRequestsAreAnsweredAsThePeerSeesThem)
{
    StartLoggedIn();
    auto bob = JoinedPeer("bob");
    // Kept to show later that the requests have added nothing to the log.
    const LogEntry newestBefore = window->chatLog().Entry(0);

    // A PING without an argument still gets a space after the word. Fixed replies with brackets or
    // escape sequences go through QRegularExpression::escape, since both hold characters with a
    // meaning in a pattern.
    const CtcpCase cases[] = {
        {"ping", "alice", "PING 777", "PING 777"},
        {"ping without argument", "alice", "PING", "PING "},
        {"version", "alice", "VERSION", QRegularExpression::escape("VERSION PARLAVO PLUGIN(OSTROVA)")},
        {"lower-case version to the channel", "#Ostrova", "version",
         QRegularExpression::escape("VERSION PARLAVO PLUGIN(OSTROVA)")},
        {"userinfo", "alice", "USERINFO",
         QRegularExpression::escape(QString::fromLatin1("USERINFO Quivera \x1b$B;(CL%W%i%0%$%s\x1b(B"))},
        {"clientinfo", "alice", "CLIENTINFO", "CLIENTINFO :VERSION CLIENTINFO PING TIME"},
        // The weekday and the date separator come from the system's language.
        {"time", "alice", "TIME", R"(TIME \d{4}\D\d\d\D\d\d\(.+\) \d\d\D\d\d\D\d\d\.\d\d)"},
    };
    // The pause below comes once, before request number CtcpBurst + 1. If it is reached, the
    // remaining cases and the closing ping have to fit into one further burst, which matters when
    // cases are added.
    int answered = 0;
    for (const CtcpCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The program answers at most CtcpBurst requests in any CtcpWindowMs.
        if (answered++ == CtcpBurst)
            PumpFor(CtcpWindowMs + 200);
        bob->Send("PRIVMSG " + c.target + " :\x01" + c.request + "\x01");
        const auto line = bob->WaitContaining(" NOTICE bob :");
        ASSERT_TRUE(line) << bob->Lines().join("\n").toStdString();
        EXPECT_TRUE(line->startsWith(":alice!")) << line->constData();
        // Latin-1 turns each byte into one character, so the pattern can match escape sequences
        // byte for byte.
        const QString reply = QString::fromLatin1(line->mid(line->indexOf(" :") + 2));
        EXPECT_TRUE(QRegularExpression("^\x01(" + c.replyPattern + ")\x01$").match(reply).hasMatch())
            << reply.toStdString();
    }

    // Unknown requests get nothing: the next notice answers the ping sent after them.
    bob->Send("PRIVMSG alice :\x01" "ACTION waves\x01");
    bob->Send("PRIVMSG #Ostrova :\x01" "FINGER\x01");
    // A CTCP text inside a NOTICE is itself a reply. Answering it could set two programs replying
    // to each other without end.
    bob->Send("NOTICE alice :\x01PING 1\x01");
    bob->Send("PRIVMSG alice :\x01PING last\x01");
    const auto next = bob->WaitContaining(" NOTICE bob :");
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->endsWith(":\x01PING last\x01")) << next->constData();

    // No request or reply went into the log; the private action did, as one.
    EXPECT_EQ(window->chatLog().Entry(0).nick, "*bob*    ");
    EXPECT_EQ(window->chatLog().Entry(0).text, QStringLiteral("＊waves") + Nul);
    // The entry that was newest before the requests is now the second, so exactly one line was
    // added. The time is compared as well because texts can repeat.
    EXPECT_EQ(window->chatLog().Entry(1).text, newestBefore.text);
    EXPECT_EQ(window->chatLog().Entry(1).time, newestBefore.time);
}

// The substitute name serves this login and is not saved, so the next start tries the user's own
// choice again.
TEST_F(ProgramTest, TakenNicknameLogsInAsTheSecondOneAndKeepsTheStoredOne)
{
    auto holder = JoinedPeer("alice");
    StartProgram(QStringLiteral("alice"));
    ASSERT_TRUE(WaitStatus(LoggedIn)) << Dump();
    EXPECT_TRUE(holder->WaitContaining(":alice_!~USERNAME@127.0.0.1 JOIN"));
    EXPECT_GE(FindLog(SystemNick, QStringLiteral("エラー:指定した名前は既に使われています。代わりにalice_で接続します。")), 0) << Dump();
    // The line ends on both sides matter: "Nick=alice_" would not match, because "\r\n" has to
    // follow the name directly.
    EXPECT_TRUE(ReadFileBytes(dir.file("Parlavo.ini")).contains("\r\nNick=alice\r\n"));
}

TEST_F(ProgramTest, NicknameClashStopsWithoutRetryUntilTheConnectButton)
{
    auto holder = JoinedPeer("alice");
    auto second = JoinedPeer("alice_"); // the second nickname the program tries is taken too
    StartProgram(QStringLiteral("alice"));
    ASSERT_TRUE(WaitStatus(QStringLiteral("[状態]接続に失敗しました。"))) << Dump();
    // Unlike the message for a first clash, this one names no substitute: both names are used up.
    const int clash = FindLog(SystemNick, QStringLiteral("エラー:指定した名前は既に使われています。"));
    ASSERT_GE(clash, 0);
    EXPECT_EQ(window->chatLog().Entry(clash).kind, LogKindError);
    EXPECT_FALSE(window->tRetry->Enabled());
    // Time for the closing of the socket to be noticed, which must neither change the status nor
    // add a line.
    PumpFor(1500);
    EXPECT_EQ(window->lStatus->text(), QStringLiteral("[状態]接続に失敗しました。"));
    EXPECT_EQ(FindLog(SystemNick, QStringLiteral("切断されました。")), -1) << "the program's own close is no disconnection";

    // The user opens the settings panel, picks another name and connects.
    host.Send("OPTI\r\n");
    ASSERT_TRUE(WaitUntil([&] { return window->isVisible(); }, 2000));
    QTest::mouseClick(window->lLvSetting, Qt::LeftButton);
    ASSERT_TRUE(window->fOption->isVisible());
    window->tName->setText(QStringLiteral("alice_2"));
    QTest::mouseClick(window->cbConnect, Qt::LeftButton);
    EXPECT_FALSE(window->fOption->isVisible());
    ASSERT_TRUE(WaitStatus(LoggedIn));
    EXPECT_TRUE(holder->WaitContaining(":alice_2!~USERNAME@127.0.0.1 JOIN"));
    // A name that the user picked is stored, in contrast to the substitute with the underscore.
    EXPECT_TRUE(ReadFileBytes(dir.file("Parlavo.ini")).contains("\r\nNick=alice_2\r\n"));
}

TEST_F(ProgramTest, FirstRunProposesANicknameAndTheConnectButtonSavesAndLogsIn)
{
    auto bob = JoinedPeer("bob");
    StartProgram(std::nullopt);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->fOption->isVisible());
    EXPECT_EQ(window->lStatus->text(), QStringLiteral("[状態]起動しました。"));
    // "user_" and four digits make nine characters, the most that this server accepts in a
    // nickname.
    const QRegularExpressionMatch proposal = QRegularExpression(R"(^user_(\d{4})$)").match(window->tName->text());
    ASSERT_TRUE(proposal.hasMatch()) << window->tName->text().toStdString();
    EXPECT_GE(proposal.captured(1).toInt(), 1000);
    EXPECT_LE(proposal.captured(1).toInt(), 9998);
    EXPECT_TRUE(window->chatLog().Entry(0).text.isEmpty()) << "the log starts empty";
    // The proposal is not written to disk until the user connects with it.
    EXPECT_FALSE(QFile::exists(dir.file("Parlavo.ini")));

    // Nobody but bob is on the server: no connection was tried.
    PumpFor(300);
    // The server itself is asked how many users it has. Bob counts as one, so a silent login by
    // the program would make it two.
    bob->Send("LUSERS");
    const auto users = bob->WaitContaining(" 251 bob ");
    ASSERT_TRUE(users);
    EXPECT_TRUE(users->contains("There are 1 users")) << users->constData();

    QTest::mouseClick(window->cbConnect, Qt::LeftButton);
    EXPECT_FALSE(window->fOption->isVisible());
    ASSERT_TRUE(WaitStatus(LoggedIn));
    const QByteArray nick = window->tName->text().toLatin1();
    EXPECT_TRUE(bob->WaitContaining(":" + nick + "!~USERNAME@127.0.0.1 JOIN"));
    // The whole file is compared, which fixes the order of the keys, the CRLF line ends and the
    // font name in code page 932.
    EXPECT_EQ(ReadFileBytes(dir.file("Parlavo.ini")),
              "[Parlavo]\r\nNick=" + nick + "\r\nFontName=" + CodePage932::FromUnicode(u"ＭＳ ゴシック")
                  + "\r\nFontSize=9\r\n");
}

TEST_F(ProgramTest, ServerGoingAwayIsRetriedThirtySecondsLater)
{
    StartLoggedIn();
    ngircd.Stop();
    ASSERT_TRUE(WaitStatus(QStringLiteral("[状態]切断されました(30秒後に再試行します)。")));
    // The entry is copied, since indexes count from the newest line and shift with each line that
    // is added.
    const LogEntry dropped = window->chatLog().Entry(FindLog(SystemNick, QStringLiteral("切断されました。")));
    EXPECT_EQ(dropped.kind, LogKindSystem);
    EXPECT_TRUE(window->tRetry->Enabled());
    EXPECT_EQ(window->windowTitle(), Caption(1)) << "the caption keeps the last count offline";

    // The server is back at once, so what delays the new login is the program's own waiting time.
    ASSERT_TRUE(ngircd.Start());
    ASSERT_TRUE(WaitStatus(LoggedIn, 40000));
    // The newest attempt line is the retry's; its time stamp says when it began.
    const LogEntry retried = window->chatLog().Entry(FindLog(SystemNick, QStringLiteral("接続しています...")));
    // Both times come from the log, so the polling of the waits above does not blur the result.
    // The bounds are 29.5 and 37 seconds: 30 with half a second of tolerance below, and 5 of
    // spread plus 2 of slack above.
    const qint64 waited = dropped.time.msecsTo(retried.time);
    EXPECT_GE(waited, 29500) << "the retry waits its 30 seconds";
    EXPECT_LE(waited, 30000 + 5000 + 2000) << "and a spread of up to 5 seconds";
    EXPECT_TRUE(WaitCaption(Caption(1)));
    EXPECT_FALSE(window->tRetry->Enabled());
    // A second member shows that counting works on the new connection and not just that the old
    // caption stayed.
    auto bob = JoinedPeer("bob");
    EXPECT_TRUE(WaitCaption(Caption(2)));
}

TEST_F(ProgramTest, HostRequestsShowAndItsCloseEndsAtOnce)
{
    StartLoggedIn();
    // "opti" is a complete line in the wrong case, and "OP" has no line end yet. The rest sent
    // below completes it to "OPTIONS", so the program must keep the fragment until then; "OPTI"
    // alone, as other tests send it, works too.
    host.Send("opti\r\nOP");
    PumpFor(300);
    EXPECT_FALSE(window->isVisible()) << "lower case and a partial line do nothing";
    host.Send("TIONS\r\n");
    EXPECT_TRUE(WaitUntil([&] { return window->isVisible(); }, 2000));
    EXPECT_EQ(tray.currentIndex, 2);

    host.CloseLink();
    EXPECT_TRUE(WaitUntil([&] { return !endings.empty(); }, 2000));
    EXPECT_TRUE(std::none_of(tray.calls.begin(), tray.calls.end(),
                             [](const FakeTrayService::Call& c) { return c.kind == FakeTrayService::Call::Delete; }))
        << "the icon is left behind";
}

// ngircd with TLS on 6697 as well, its certificate from an authority of the test's own.
class TlsProgramTest : public ProgramTest {
protected:
    // The servers are not started here, because the certificate differs from test to test. A test
    // calls StartTlsServer first, then UseTls, then starts the program.
    void SetUp() override { ASSERT_TRUE(pki.ok()) << pki.error().toStdString(); }
    void TearDown() override
    {
        // Environment variables belong to the whole process, so without this the tests that run
        // afterwards would also try TLS.
        for (const char* name : {"PARLAVO_IRC_TLS", "PARLAVO_IRC_PORT", "PARLAVO_IRC_CA_FILE"})
            qunsetenv(name);
    }
    // The server's certificate names these subjectAltName entries.
    void StartTlsServer(const QStringList& altNames)
    {
        const auto issued = pki.Issue("server", altNames);
        ASSERT_TRUE(issued) << pki.error().toStdString();
        // Must be set before StartServers, which reads it through serverOptions().
        tls_ = {.tlsCertFile = issued->certFile, .tlsKeyFile = issued->keyFile};
        StartServers();
    }
    NgircdOptions serverOptions() const override { return tls_; }
    // The branches that unset a variable let a test call this twice without carrying over the
    // first call's choice. Without a port the program uses 6697.
    void UseTls(bool trustTheTestAuthority, const char* port = nullptr)
    {
        qputenv("PARLAVO_IRC_TLS", "1");
        if (trustTheTestAuthority)
            qputenv("PARLAVO_IRC_CA_FILE", pki.caFile().toLocal8Bit());
        else
            qunsetenv("PARLAVO_IRC_CA_FILE");
        if (port)
            qputenv("PARLAVO_IRC_PORT", port);
        else
            qunsetenv("PARLAVO_IRC_PORT");
    }
    // The newest log entry with this sender and text, which must be there.
    LogEntry Log(const QString& nick, const QString& text) const
    {
        const int i = FindLog(nick, text);
        // EXPECT rather than ASSERT, as a function that returns a value cannot use ASSERT. A
        // missing line is reported and the caller goes on with an empty entry.
        EXPECT_GE(i, 0) << text.toStdString() << "\n" << Dump();
        return i >= 0 ? window->chatLog().Entry(i) : LogEntry{};
    }

    TestPki pki{dir.file("pki")};
    NgircdOptions tls_;
};

TEST_F(TlsProgramTest, LogsInOverTlsAndJapaneseGoesBothWays)
{
    StartTlsServer({"IP:127.0.0.1", "DNS:localhost"});
    UseTls(true);
    StartLoggedIn();
    EXPECT_GE(FindLog(SystemNick, "WELCOME TO 127.0.0.1 SERVER! - ログインしました。"), 0);
    EXPECT_TRUE(window->Label3->text().contains(QStringLiteral("サーバ：127.0.0.1 ポート：6697 チャンネル：#Ostrova")))
        << window->Label3->text().toStdString();

    auto bob = JoinedPeer("bob");
    bob->Send("WHOIS alice");
    const auto secure = bob->WaitContaining(" 275 bob alice :is connected via SSL (secure link)");
    EXPECT_TRUE(secure) << "ngircd sees the program's link as secure:\n" << bob->Lines().join("\n").toStdString();

    bob->Send("privmsg #Ostrova :\x1b$B$3$s$K$A$O!\"@$3&\x1b(B"); // こんにちは、世界
    EXPECT_TRUE(WaitLog("bob", QStringLiteral("こんにちは、世界") + Nul)) << Dump();
    host.Send("OPTI\r\n");
    ASSERT_TRUE(WaitUntil([&] { return window->isVisible(); }, 2000));
    window->tSend->setText(QStringLiteral("日本語のテスト"));
    QTest::keyClick(window->tSend, Qt::Key_Return);
    const auto line = bob->WaitContaining(" PRIVMSG #Ostrova :");
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, ":alice!~USERNAME@127.0.0.1 PRIVMSG #Ostrova :\x1b$BF|K\\8l$N%F%9%H\x1b(B");
}

TEST_F(TlsProgramTest, CertificateForAnotherHostIsRefusedWithItsErrorLineAndRetried30SecondsLater)
{
    StartTlsServer({"DNS:irc.wrong.test"});
    UseTls(true);
    // Joined before the program starts, bob can ask the server afterwards whether alice ever got
    // in.
    auto bob = JoinedPeer("bob");
    StartProgram(QStringLiteral("alice"));
    const QString refused = QStringLiteral("エラー:サーバの証明書を受け入れられません(ホスト名が127.0.0.1と一致しません)。");
    ASSERT_TRUE(WaitLog(SystemNick, refused, 3000)) << Dump();
    EXPECT_EQ(Log(SystemNick, refused).kind, LogKindError);
    ASSERT_TRUE(WaitStatus(QStringLiteral("[状態]接続できませんでした(30秒後に再試行します)。"), 6000)) << Dump();
    EXPECT_EQ(FindLog(SystemNick, QStringLiteral("エラーが発生しました。")), -1) << "the one error line says why";
    EXPECT_EQ(FindLog(SystemNick, QStringLiteral("ログインしています...")), -1) << "nothing was sent";
    bob->Send("WHOIS alice");
    EXPECT_TRUE(bob->WaitContaining(" 401 bob alice ")) << "the server never saw a login";

    const LogEntry first = Log(SystemNick, QStringLiteral("接続しています..."));
    // FindLog returns the newest such line, so a time other than the first one's means that the
    // second attempt has begun.
    ASSERT_TRUE(WaitUntil([&] { return Log(SystemNick, QStringLiteral("接続しています...")).time != first.time; }, 40000))
        << Dump();
    const qint64 waited = first.time.msecsTo(Log(SystemNick, QStringLiteral("接続しています...")).time);
    EXPECT_GE(waited, 29500) << "the retry waits its 30 seconds";
    EXPECT_LE(waited, 30000 + 5000 + 2000) << "and a spread of up to 5 seconds";
    // Refused the same way: the status counts it, and the log keeps its one line.
    ASSERT_TRUE(WaitStatus(QStringLiteral("[状態]接続できませんでした(2回目: TLSで接続できません、30秒後に再試行します)。"), 3000))
        << Dump();
    EXPECT_EQ(CountLog(SystemNick, refused), 1) << Dump();
}

TEST_F(TlsProgramTest, UntrustedAuthorityIsRefusedSayingSoAndAServerWithoutTlsIsAFailedAttempt)
{
    // The name matches this time, which leaves the unknown issuer as the one reason to refuse.
    StartTlsServer({"IP:127.0.0.1"});
    UseTls(false); // the test authority is in no system store
    StartProgram(QStringLiteral("alice"));
    EXPECT_TRUE(WaitLog(SystemNick, QStringLiteral("エラー:サーバの証明書を受け入れられません(発行者を信頼できません)。"), 4000))
        << Dump();

    // ngircd's plain port waits for a line and never answers the handshake: the attempt's wait ends it.
    window.reset();
    UseTls(true, "6667");
    StartProgram(QStringLiteral("alice"));
    EXPECT_TRUE(WaitStatus(QStringLiteral("[状態]接続できませんでした(30秒後に再試行します)。"), 7000)) << Dump();
    EXPECT_EQ(FindLog(SystemNick, QStringLiteral("ログインしています...")), -1) << Dump();
    EXPECT_TRUE(window->tRetry->Enabled());
}

TEST(ProgramWithoutHost, EndsALittleAfterTwoSeconds)
{
    SharedTempDir dir;
    FakeTrayService tray;
    std::vector<std::string> endings;
    // Declared before the window, like the vector above, because the callback refers to both and
    // the window is destroyed first.
    QElapsedTimer clock;
    fMain window(fMainServices{.tray = &tray, .settingsFolder = dir.path(), .endNow = [&](const char* why) {
                                   if (endings.empty())
                                       endings.push_back(std::to_string(clock.elapsed()) + " " + why);
                               }});
    // Started before Load, so the measured time covers the whole wait for the host and the
    // callback reads a running clock.
    clock.start();
    window.Load();
    ASSERT_TRUE(WaitUntil([&] { return !endings.empty(); }, 5000));
    // stol stops at the space, so an entry such as "2105 reason" gives 2105.
    const long ms = std::stol(endings.front());
    EXPECT_GT(ms, 2000) << endings.front();
    EXPECT_LT(ms, 2500) << endings.front();
    EXPECT_FALSE(window.isVisible());
}

class ProgramWithoutMotdTest : public ProgramTest {
protected:
    // StartServers asks for this during SetUp, so the server is without a message of the day from
    // its start.
    NgircdOptions serverOptions() const override
    {
        NgircdOptions options;
        options.motd = false;
        return options;
    }
};

TEST_F(ProgramWithoutMotdTest, WelcomeEndingWith422StillJoins)
{
    auto bob = JoinedPeer("bob");
    StartProgram(QStringLiteral("alice"));
    ASSERT_TRUE(WaitStatus(LoggedIn)) << Dump();
    // A welcome normally ends with 376 after the message of the day. Here 422 takes its place, and
    // a program waiting just for 376 would never join.
    EXPECT_TRUE(DebugLinesContain(QStringLiteral(" 422 alice :MOTD file is missing")));
    EXPECT_GE(FindLog(SystemNick, "WELCOME TO 127.0.0.1 SERVER! - ログインしました。"), 0);
    EXPECT_TRUE(bob->WaitContaining(":alice!~USERNAME@127.0.0.1 JOIN"));
    EXPECT_TRUE(WaitCaption(Caption(2))) << Dump();
}

} // namespace

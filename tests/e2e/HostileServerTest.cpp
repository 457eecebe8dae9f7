// The whole program against a server that sends garbage: it must keep answering and keep its memory bounded.
#include "E2eSupport.h"
#include "support/FakeTrayService.h"

#include "app/fMain.h"

#include <QLabel>
#include <QLineEdit>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>
#include <cstring>
#include <random>

namespace {

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer keeps freed blocks in quarantine, so resident memory says nothing there.
constexpr bool ResidentMemoryMeans = false;
#else
constexpr bool ResidentMemoryMeans = true;
#endif

constexpr long MemoryLimitKib = 64 * 1024;
// How long the answer to a PING sent behind a stream of them may take: what stands in front
// of it is bounded, and the sanitizer build works through it a few times slower. Unbounded, all
// the stream stands in front: 14 s here after 20 s of it (the sanitizer build: 95-107 s),
// against about 60 ms (300 ms) bounded, which leaves room for a machine that is busy elsewhere.
constexpr int StreamSeconds = 20;
constexpr int FinalPongMs = ResidentMemoryMeans ? 4000 : 20000;
const QString ErrorStatus = QStringLiteral("[状態]エラーが発生しました(30秒後に再試行します)。");
const QString ErrorLine = QStringLiteral("エラーが発生しました。");
const QString NotConnectedLine = QStringLiteral("エラー:接続されていません!");

// The scripted server (tests/support/scripted_server.py) in a process of its own (it shares our
// namespace), so that it keeps sending while the program is busy. It reports on stdout, a line per event.
class ScriptedServer {
public:
    explicit ScriptedServer(const QStringList& arguments)
    {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            while (process_.canReadLine())
                lines_.append(process_.readLine().trimmed());
        });
        process_.start(QStringLiteral("python3"), QStringList{QStringLiteral(PARLAVO_SCRIPTED_SERVER)} + arguments);
    }

    ~ScriptedServer()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }

    // Pumps events until the server said word on a line of its own.
    bool WaitFor(const QByteArray& word, int timeoutMs)
    {
        return WaitUntil([&] { return lines_.contains(word) || process_.state() == QProcess::NotRunning; }, timeoutMs)
               && lines_.contains(word);
    }

    // The values of "result KEY VALUE" lines, in order.
    QList<QByteArray> Results(const QByteArray& key) const
    {
        QList<QByteArray> values;
        const QByteArray head = "result " + key + " ";
        for (const QByteArray& line : lines_)
            if (line.startsWith(head))
                values.append(line.mid(head.size()));
        return values;
    }

    std::string Result(const QByteArray& key) const { return Results(key).value(0, "missing").toStdString(); }

    // A command of the console scenario; its result once it is done, or "missing".
    std::string Ask(const QByteArray& command, const QByteArray& args = {}, int timeoutMs = 20000)
    {
        const QByteArray token = QByteArray::number(++asked_);
        process_.write(command + ' ' + token + (args.isEmpty() ? "" : " " + args) + '\n');
        const QByteArray key = command + ':' + token;
        WaitUntil([&] { return !Results(key).isEmpty() || process_.state() == QProcess::NotRunning; }, timeoutMs);
        return Result(key);
    }

    // A PING behind everything sent so far; true once its answer has come back.
    bool Answers(int seconds = 20)
    {
        const std::string took = Ask("ping", QByteArray::number(seconds), (seconds + 10) * 1000);
        return took != "none" && took != "missing";
    }

private:
    QProcess process_;
    QList<QByteArray> lines_;
    int asked_ = 0;
};

struct Junk {
    const char* name;
    QByteArray bytes;
};

// A line whose lone CR and LF stay inside it, and whose CR LF comes split over two arrivals; the
// log shows each as a space.
const QByteArray SplitLineHead = ":bob PRIVMSG #Ostrova :a\rb\nc\r";
const QString SplitLineText = QStringLiteral("a b c") + QChar(u'\0');

QByteArray RandomBytes(qsizetype size, unsigned seed)
{
    std::mt19937 random(seed);
    QByteArray out(size, Qt::Uninitialized);
    for (char& c : out)
        c = char(random() & 0xFF);
    return out;
}

std::vector<Junk> HostileInput()
{
    QByteArray manyNames = ":srv 353 alice = #Ostrova :";
    for (int i = 0; i < 8000; ++i)
        manyNames += "n" + QByteArray::number(i) + " ";
    return {
        {"random bytes", RandomBytes(256 * 1024, 1) + "\r\n"},
        {"random bytes with no CR", RandomBytes(256 * 1024, 2).replace('\r', 'x') + "\r\n"},
        {"a megabyte without CR LF", QByteArray(1024 * 1024, 'a') + "\r\n"},
        {"a megabyte of ISO-2022-JP without CR LF", "\x1b$B" + QByteArray(1024 * 1024, '$') + "\r\n"},
        {"malformed 353",
         ":srv 353\r\n:srv 353 alice\r\n353\r\n:srv 353 alice = #Ostrova :\r\n:srv 353 alice =\r\n"
         ":srv 353 :\r\n::\r\n"},
        {"a 353 with eight thousand names", manyNames + "\r\n"},
        {"malformed PRIVMSG",
         ":bob PRIVMSG\r\n:bob PRIVMSG #Ostrova\r\n:bob!u@h PRIVMSG #Ostrova :\r\nPRIVMSG\r\n:\r\n\r\nx\r\n"
         ":bob PRIVMSG :\r\n:!@ privmsg  :\r\n: PRIVMSG #Ostrova :no prefix\r\n:bob NOTICE\r\n:bob notice #Ostrova\r\n"},
        {"malformed CTCP",
         ":bob PRIVMSG alice :\x01\r\n:bob PRIVMSG alice :\x01\x01\r\n:bob PRIVMSG alice :\x01PING\r\n"
         ":bob PRIVMSG alice :\x01 \x01\r\n:bob PRIVMSG #Ostrova :\x01TIME\r\n:bob NOTICE alice :\x01\r\n"
         ":bob PRIVMSG alice :\x01PING " + QByteArray(4000, '9') + "\x01\r\n"
         ":bob PRIVMSG alice :\x01PING \x1b$B" + QByteArray(3000, '$') + "\x01\r\n"},
        {"broken ISO-2022-JP",
         ":bob PRIVMSG #Ostrova :\x1b$B\x7f\xff\x1b(I\xfe\r\n:bob PRIVMSG #Ostrova :\x1b\r\n"
         ":bob PRIVMSG #Ostrova :\x1b$\r\n:bob PRIVMSG #Ostrova :\x1b$B$\r\n:bob PRIVMSG #Ostrova :\x82\xa0" + QByteArray(1, '\0') + "\x01\r\n"},
    };
}

// The program as the user runs it, with a stored nickname, so it connects at once.
struct Program {
    Program()
    {
        EXPECT_TRUE(host.Listen());
        WriteIni(dir.path(), QStringLiteral("alice"));
        window = std::make_unique<fMain>(fMainServices{
            .tray = &tray, .settingsFolder = dir.path(), .endNow = [this](const char* why) { endings.push_back(why); }});
        window->Load();
    }

    int Logged(const QString& text) const
    {
        int n = 0;
        for (int i = 0; i < ChatLog::LogEntriesCount; ++i)
            n += window->chatLog().Entry(i).text == text;
        return n;
    }

    SharedTempDir dir;
    StandinHost host;
    FakeTrayService tray;
    std::vector<std::string> endings;
    std::unique_ptr<fMain> window;
};

// A failure leaves the retry armed; the test fires it at once instead of waiting its 30 s.
void RetryNow(Program& program)
{
    ASSERT_TRUE(WaitUntil([&] { return program.window->tRetry->Enabled(); }, 15000));
    program.window->tRetry->onTimer();
}

TEST(HostileServer, StaysResponsiveWithBoundedMemory)
{
    ScriptedServer server({QStringLiteral("console")});
    ASSERT_TRUE(server.WaitFor("listening", 20000));
    Program program;
    fMain& window = *program.window;
    ASSERT_TRUE(server.WaitFor("ready", 20000));
    ASSERT_TRUE(server.Answers());
    const long rssBefore = RssKib();

    // What the server sends goes through a file: megabytes do not fit a command line.
    const QString junkFile = program.dir.file(QStringLiteral("junk"));
    const auto sendFile = [&](const QByteArray& bytes, int times = 1) {
        QFile file(junkFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        ASSERT_EQ(server.Ask("send-file", junkFile.toLocal8Bit() + ' ' + QByteArray::number(times), 60000), "sent");
    };

    int round = 0;
    for (const Junk& junk : HostileInput()) {
        SCOPED_TRACE(junk.name);
        sendFile(junk.bytes);
        EXPECT_TRUE(server.Answers()) << "no answer after " << junk.name;
        ASSERT_EQ(server.Ask("linked"), "yes");
        // The window still takes input.
        QTest::keyClick(window.tSend, 'x');
        EXPECT_EQ(window.tSend->text().size(), ++round);
    }

    ASSERT_EQ(server.Ask("send", SplitLineHead.toHex()), "sent");
    PumpFor(50);
    ASSERT_EQ(server.Ask("send", "0a"), "sent");
    ASSERT_TRUE(server.Answers());
    EXPECT_EQ(window.chatLog().Entry(0).text, SplitLineText);

    // A flood of long channel lines: the log keeps 200 of them and no more.
    QByteArray flood;
    const QByteArray text(400, 'z');
    for (int i = 0; i < 2000; ++i)
        flood += ":bob!u@h PRIVMSG #Ostrova :" + QByteArray::number(i) + text + "\r\n";
    sendFile(flood);
    ASSERT_TRUE(server.Answers(60));
    EXPECT_TRUE(window.chatLog().Entry(0).text.startsWith("1999"));
    EXPECT_TRUE(window.chatLog().Entry(ChatLog::LogEntriesCount - 1).text.startsWith("1800"));

    // 32 MiB without a line end: what a line may hold is bounded, so memory is too.
    sendFile(QByteArray(1024 * 1024, 'q'), 32);
    ASSERT_EQ(server.Ask("send", "0d0a"), "sent");
    ASSERT_TRUE(server.Answers(60));

    const long grownKib = RssKib() - rssBefore;
    std::printf("resident memory: %ld KiB before the junk, %+ld KiB after; peak %ld KiB\n", rssBefore, grownKib,
                PeakRssKib());
    if (ResidentMemoryMeans) {
        EXPECT_LT(grownKib, 24 * 1024) << "memory grows with what the server sends";
    }
    EXPECT_TRUE(program.endings.empty());
}

// The console scenario with the program logged in and in the channel with bob.
struct InChannel {
    InChannel()
    {
        EXPECT_TRUE(server.WaitFor("listening", 20000));
        program = std::make_unique<Program>();
        EXPECT_TRUE(server.WaitFor("ready", 20000));
        Send(":alice!u@h JOIN #Ostrova\r\n:srv 353 alice = #Ostrova :alice bob\r\n:srv 366 alice #Ostrova :End\r\n");
    }
    // The bytes sent, and their effect seen: a PING behind them has its answer.
    void Send(const QByteArray& bytes)
    {
        EXPECT_EQ(server.Ask("send", bytes.toHex(), 60000), "sent");
        EXPECT_TRUE(server.Answers(60));
    }

    ScriptedServer server{{QStringLiteral("console")}};
    std::unique_ptr<Program> program;
};

// A peer cannot make a line of the log that reads like the program's own, nor shift its columns.
TEST(HostileServer, ReceivedFieldsCannotForgeALogLine)
{
    InChannel at;
    const QByteArray forged = "21:07:15|SYSTEMMSG|\x1b$B%(%i!<\x1b(B";
    const QString nul(QChar(0));
    const struct {
        const char* name;
        QByteArray line;
        QString nick; // as the log stores it, 9 characters
        QString text;
    } cases[] = {
        {"CR in a message", ":bob!u@h PRIVMSG #Ostrova :hi\r" + forged, "bob      ", "hi 21:07:15|SYSTEMMSG|エラー" + nul},
        {"LF in a message", ":bob!u@h PRIVMSG #Ostrova :hi\n" + forged, "bob      ", "hi 21:07:15|SYSTEMMSG|エラー" + nul},
        {"CR in a notice", ":bob!u@h NOTICE #Ostrova :a\rb", "bob      ", "a b" + nul},
        {"CR in a private line", ":bob!u@h PRIVMSG alice :a\rb", "*bob*    ", "a b" + nul},
        {"other control characters", ":bob!u@h PRIVMSG #Ostrova :bell\x07 esc\x1b. del\x7f \x02" "bold\x02",
         "bob      ", QString::fromUtf16(u"bell\u2407 esc\u241b. del\u2421 \u0002bold\u0002") + nul},
        {"NULs in the prefix", QByteArray(":\0!\0@\0 PRIVMSG #Ostrova :x", 26), QString::fromUtf16(u"\u2400        "), "x" + nul},
        {"CR in a nickname", ":b\rSYSTEMMSG!u@h PRIVMSG #Ostrova :x", "b SYSTEMM", "x" + nul},
        {"CR in a quit message", ":bob!u@h QUIT :bye\r" + forged, "<--      ", "bob が切断しました(bye 21:07:15|SYSTEMMSG|エラー)。"},
        {"CR in a kick reason", ":carol!u@h JOIN #Ostrova\r\n:op!u@h KICK #Ostrova carol :x\ry", "<--      ",
         "op が carol を追い出しました(x y)。"},
        {"a kick without a reason", ":carol!u@h JOIN #Ostrova\r\n:op!u@h KICK #Ostrova carol", "<--      ",
         "op が carol を追い出しました。"},
        {"CR in a topic", ":op!u@h TOPIC #Ostrova :t\r" + forged, "---      ", "op が話題を変えました: t 21:07:15|SYSTEMMSG|エラー"},
        {"ERROR without a reason", "ERROR :", "SYSTEMMSG", "エラー:サーバが接続を閉じました。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        at.Send(c.line + "\r\n");
        const LogEntry& newest = at.program->window->chatLog().Entry(0);
        EXPECT_EQ(newest.nick, c.nick);
        EXPECT_EQ(newest.text, c.text);
        EXPECT_FALSE(newest.text.contains(u'\r') || newest.text.contains(u'\n'));
    }
}

// Joins, parts, quits and nickname changes of people never seen, of other channels and in floods
// leave the count at the size of the list: never negative, never below 1 while in the channel.
TEST(HostileServer, TheCountIsTheMemberListWhateverTheServerSays)
{
    InChannel at;
    fMain& window = *at.program->window;
    const QString two = MainCaption + QStringLiteral("(2人)");
    EXPECT_EQ(window.windowTitle(), two);

    QByteArray lines;
    for (int i = 0; i < 5; ++i)
        lines += ":ghost" + QByteArray::number(i) + "!u@h PART #Ostrova\r\n";
    lines += ":srv 353 alice = #other :x y z\r\n:x!u@h JOIN #other\r\n:bob!u@h PART #other\r\n";
    lines += ":srv 353 alice = #Ostrova :" + QByteArray(3000, ' ') + "\r\n:srv 353 alice = #Ostrova :alice bob\r\n";
    lines += ":srv 366 alice #Ostrova :End\r\n";
    at.Send(lines);
    EXPECT_EQ(window.windowTitle(), two);

    QFile flood(at.program->dir.file(QStringLiteral("flood")));
    ASSERT_TRUE(flood.open(QIODevice::WriteOnly));
    for (int i = 0; i < 25000; ++i) {
        const QByteArray n = QByteArray::number(i);
        flood.write(":p" + n + "!u@h PART #Ostrova\r\n:q" + n + "!u@h QUIT :x\r\n:r" + n + "!u@h NICK s" + n
                    + "\r\n:t" + n + "!u@h JOIN #elsewhere\r\n");
    }
    flood.close();
    ASSERT_EQ(at.server.Ask("send-file", flood.fileName().toLocal8Bit(), 60000), "sent");
    ASSERT_TRUE(at.server.Answers(60));
    EXPECT_EQ(window.windowTitle(), two);
    EXPECT_EQ(window.irc().members().Members(), (QStringList{"alice", "bob"}));

    at.Send(":bob!u@h QUIT :bye\r\n:bob!u@h QUIT :bye\r\n:bob!u@h PART #Ostrova\r\n");
    EXPECT_EQ(window.windowTitle(), MainCaption + QStringLiteral("(1人)"));
}

TEST(HostileServer, PingStreamKeepsMemoryBoundedAndTheLastPingIsAnswered)
{
    ScriptedServer server({QStringLiteral("ping-stream"), QStringLiteral("8000000"), QString::number(StreamSeconds)});
    ASSERT_TRUE(server.WaitFor("listening", 20000));
    Program program;
    ASSERT_TRUE(server.WaitFor("ready", 20000));
    ASSERT_TRUE(server.WaitFor("streamed", (StreamSeconds + 20) * 1000));
    const long rss = RssKib();
    ASSERT_TRUE(server.WaitFor("done", 130000));
    const std::string pongMs = server.Result("final_pong_ms");
    std::printf("PING stream: %s bytes in %s s (%s of them still queued at the server); resident memory then %ld KiB, "
                "peak %ld KiB; final PONG after %s ms\n",
                server.Result("streamed_bytes").c_str(), server.Result("streamed_seconds").c_str(),
                server.Result("server_queued_bytes").c_str(), rss, PeakRssKib(), pongMs.c_str());
    ASSERT_NE(pongMs, "none");
    EXPECT_LT(std::atoi(pongMs.c_str()), FinalPongMs);
    if (ResidentMemoryMeans) {
        EXPECT_LT(rss, MemoryLimitKib);
    }
    EXPECT_TRUE(program.endings.empty());
}

TEST(HostileServer, AServerThatNeverReadsFailsTheLinkAndTheRetryFollows)
{
    ScriptedServer server({QStringLiteral("stalled-reader"), QStringLiteral("400")});
    ASSERT_TRUE(server.WaitFor("listening", 20000));
    Program program;
    ASSERT_TRUE(server.WaitFor("ready", 20000));
    const bool failed = WaitUntil([&] { return program.Logged(ErrorLine) > 0; }, 60000);
    std::printf("stalled reader: resident memory %ld KiB, peak %ld KiB\n", RssKib(), PeakRssKib());
    ASSERT_TRUE(failed) << "the link never failed";
    EXPECT_EQ(program.window->lStatus->text(), ErrorStatus);
    // The replies that found the link failed say so once, not once each.
    EXPECT_LE(program.Logged(NotConnectedLine), 1);
    if (ResidentMemoryMeans) {
        EXPECT_LT(PeakRssKib(), MemoryLimitKib);
    }
    RetryNow(program);
    ASSERT_TRUE(server.WaitFor("done", 30000));
    std::printf("stalled reader: %s bytes of PINGs taken before the link was given up (%s)\n",
                server.Result("requested_bytes").c_str(), server.Result("link_lost").c_str());
    EXPECT_EQ(server.Result("reconnected"), "yes");
    EXPECT_EQ(server.Result("first_line"), "PASS");
}

TEST(HostileServer, CtcpRepliesFitOneLineWhateverTheRequest)
{
    ScriptedServer server({QStringLiteral("ctcp-long")});
    ASSERT_TRUE(server.WaitFor("listening", 20000));
    Program program;
    ASSERT_TRUE(server.WaitFor("done", 40000));
    ASSERT_NE(server.Result("after_pong_ms"), "none");
    QList<QByteArray> replies;
    for (const QByteArray& value : server.Results("line")) {
        const QList<QByteArray> fields = value.split(' ');
        const QByteArray line = QByteArray::fromHex(fields.value(1));
        SCOPED_TRACE(line.left(60).toStdString());
        EXPECT_LE(fields.value(0).toInt(), MaxIrcLineBytes);
        if (line.startsWith("notice "))
            replies.append(line);
    }
    // The PING replies are cut, not dropped: each ends on its closing mark, on a character boundary.
    ASSERT_EQ(replies.size(), 2) << "the reply to the 10 KiB nickname has no room to go out";
    EXPECT_TRUE(replies[0].startsWith("notice bob :\x01PING 9999"));
    EXPECT_TRUE(replies[1].startsWith("notice carol :\x01PING \x1b$B$\""));
    // Room is left for what the server puts in front when it relays the reply.
    const qsizetype relayed = QByteArray(":alice!~USERNAME@").size() + AssumedHostBytes + 1;
    for (const QByteArray& reply : replies) {
        EXPECT_TRUE(reply.endsWith('\x01'));
        EXPECT_LE(relayed + reply.size() + 2, MaxIrcLineBytes);
        EXPECT_GT(relayed + reply.size() + 2, MaxIrcLineBytes - 8) << "cut shorter than it had to be";
    }
    EXPECT_TRUE(replies[1].endsWith("\x1b(B\x01"));
    EXPECT_EQ((replies[1].size() - qsizetype(std::strlen("notice carol :\x01PING \x1b$B\x1b(B\x01"))) % 2, 0);
}

TEST(HostileServer, AHalfLineFromADeadLinkIsNotGluedOntoTheNextOne)
{
    ScriptedServer server({QStringLiteral("half-line")});
    ASSERT_TRUE(server.WaitFor("listening", 20000));
    Program program;
    ASSERT_TRUE(server.WaitFor("reset", 20000));
    RetryNow(program);
    ASSERT_TRUE(server.WaitFor("done", 30000));
    EXPECT_EQ(server.Result("first_answer"), "PONG :first");
    EXPECT_EQ(server.Result("joined"), "yes");
    EXPECT_NE(server.Result("second_pong_ms"), "none");
    EXPECT_EQ(server.Result("mentions_half"), "no");
}

} // namespace

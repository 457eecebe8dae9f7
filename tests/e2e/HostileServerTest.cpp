// The whole program against a server that sends garbage: it must keep answering and keep its memory bounded.
#include "E2eSupport.h"
#include "support/FakeTrayService.h"

#include "app/fMain.h"

#include <QLineEdit>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>
#include <random>

namespace {

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer keeps freed blocks in quarantine, so resident memory says nothing there.
constexpr bool ResidentMemoryMeans = false;
#else
constexpr bool ResidentMemoryMeans = true;
#endif

// A server on 6667 that completes the login and then sends whatever the test gives it.
class HostileServer {
public:
    bool Listen()
    {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            client_ = server_.nextPendingConnection();
            QObject::connect(client_, &QTcpSocket::readyRead, [this] { received_ += client_->readAll(); });
        });
        return server_.listen(QHostAddress::LocalHost, NgircdPort);
    }

    bool CompleteLogin()
    {
        if (!WaitUntil([this] { return received_.contains("USER USERNAME 0 * :REALNAME\r\n"); }, 6000))
            return false;
        Send(":srv 001 alice :welcome\r\n:srv 376 alice :end\r\n");
        return WaitUntil([this] { return received_.contains("join #Ostrova\r\n"); }, 3000);
    }

    void Send(const QByteArray& bytes)
    {
        client_->write(bytes);
        client_->flush();
    }

    // Sends a PING behind everything so far; true when the answer comes back.
    bool Answers(const QByteArray& token, int timeoutMs = 20000)
    {
        Send("PING :" + token + "\r\n");
        return WaitUntil([&] { return received_.contains("PONG :" + token + "\r\n"); }, timeoutMs);
    }

    bool Linked() const { return client_ && client_->state() == QAbstractSocket::ConnectedState; }

private:
    QTcpServer server_;
    QTcpSocket* client_ = nullptr;
    QByteArray received_;
};

struct Junk {
    const char* name;
    QByteArray bytes;
};

// A line whose lone CR and LF stay inside it, and whose CR LF comes split over two arrivals.
const QByteArray SplitLineHead = ":bob PRIVMSG #Ostrova :a\rb\nc\r";
const QString SplitLineText = QStringLiteral("a\rb\nc") + QChar(u'\0');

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

TEST(HostileServer, StaysResponsiveWithBoundedMemory)
{
    SharedTempDir dir;
    StandinHost host;
    HostileServer server;
    FakeTrayService tray;
    ASSERT_TRUE(host.Listen());
    ASSERT_TRUE(server.Listen());
    WriteIni(dir.path(), QStringLiteral("alice"));
    std::vector<std::string> endings;
    fMain window(fMainServices{.tray = &tray, .settingsFolder = dir.path(),
                               .endNow = [&](const char* why) { endings.push_back(why); }});
    window.Load();
    ASSERT_TRUE(server.CompleteLogin());
    ASSERT_TRUE(server.Answers("before"));
    const long rssBefore = RssKib();

    int round = 0;
    for (const Junk& junk : HostileInput()) {
        SCOPED_TRACE(junk.name);
        // In pieces of odd sizes, so that line ends fall across arrivals.
        for (qsizetype at = 0; at < junk.bytes.size(); at += 65521)
            server.Send(junk.bytes.mid(at, 65521));
        EXPECT_TRUE(server.Answers("alive-" + QByteArray::number(++round))) << "no answer after " << junk.name;
        ASSERT_TRUE(server.Linked());
        // The window still takes input.
        QTest::keyClick(window.tSend, 'x');
        EXPECT_EQ(window.tSend->text().size(), round);
    }

    server.Send(SplitLineHead);
    PumpFor(50);
    server.Send("\n");
    ASSERT_TRUE(server.Answers("after-split"));
    EXPECT_EQ(window.chatLog().Entry(0).text, SplitLineText);

    // A flood of long channel lines: the log keeps 200 of them and no more.
    QByteArray flood;
    const QByteArray text(400, 'z');
    for (int i = 0; i < 2000; ++i)
        flood += ":bob!u@h PRIVMSG #Ostrova :" + QByteArray::number(i) + text + "\r\n";
    server.Send(flood);
    ASSERT_TRUE(server.Answers("after-flood", 60000));
    EXPECT_TRUE(window.chatLog().Entry(0).text.startsWith("1999"));
    EXPECT_TRUE(window.chatLog().Entry(ChatLog::LogEntriesCount - 1).text.startsWith("1800"));

    // 32 MiB without a line end: what a line may hold is bounded, so memory is too.
    const QByteArray endless(1024 * 1024, 'q');
    for (int i = 0; i < 32; ++i) {
        server.Send(endless);
        PumpFor(5);
    }
    server.Send("\r\n");
    ASSERT_TRUE(server.Answers("after-endless", 60000));

    const long grownKib = RssKib() - rssBefore;
    std::printf("resident memory: %ld KiB before the junk, %+ld KiB after; peak %ld KiB\n", rssBefore, grownKib,
                PeakRssKib());
    if (ResidentMemoryMeans) {
        EXPECT_LT(grownKib, 24 * 1024) << "memory grows with what the server sends";
    }
    EXPECT_TRUE(endings.empty());
}

} // namespace

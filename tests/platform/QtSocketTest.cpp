// QtSocket against a QTcpServer on an ephemeral loopback port: states, events and their order.
#include "platform/QtSocket.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QtCore/qtestsupport_core.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int WaitMs = 5000;

class QtSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        socket.onConnect = [this] { events.push_back("connect"); };
        socket.onClose = [this] {
            events.push_back("close");
            stateAtClose = socket.State();
        };
        socket.onError = [this] { events.push_back("error"); };
        socket.onDataArrival = [this] { received += socket.GetData(); };
    }

    // Connects and returns the server's side of the link.
    QTcpSocket* connectPeer()
    {
        socket.Connect("127.0.0.1", server.serverPort());
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.hasPendingConnections() && socket.State() == Socket::StateConnected; }, WaitMs));
        QTcpSocket* peer = server.nextPendingConnection();
        EXPECT_NE(peer, nullptr);
        return peer;
    }

    QTcpServer server;
    QtSocket socket;
    std::vector<std::string> events;
    QByteArray received;
    int stateAtClose = -1;
};

TEST_F(QtSocketTest, ConnectsReportsConnectingThenConnectedAndSendsInOrder)
{
    socket.Connect("127.0.0.1", server.serverPort());
    EXPECT_EQ(socket.State(), Socket::StateConnecting); // Connect returns at once
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket.State() == Socket::StateConnected; }, WaitMs));
    EXPECT_EQ(events, std::vector<std::string>{"connect"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, WaitMs));
    QTcpSocket* peer = server.nextPendingConnection();

    socket.SendData("PASS");
    socket.SendData("\r\n");
    socket.SendData("NICK a\r\n");
    QByteArray atPeer;
    ASSERT_TRUE(QTest::qWaitFor([&] { atPeer += peer->readAll(); return atPeer.size() >= 14; }, WaitMs));
    EXPECT_EQ(atPeer, "PASS\r\nNICK a\r\n");
}

TEST_F(QtSocketTest, PeerCloseRaisesCloseAfterAllItsData)
{
    QTcpSocket* peer = connectPeer();
    socket.onClose = nullptr; // instead of the fixture's handler
    socket.onClose = [this] { // as the IRC client does: close inside the event
        events.push_back("close");
        stateAtClose = socket.State();
        socket.Close();
    };
    const QByteArray burst(200000, 'x');
    peer->write(burst);
    peer->write("last\r\n");
    peer->disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !events.empty() && events.back() == "close"; }, WaitMs));
    EXPECT_EQ(received, burst + "last\r\n");
    EXPECT_EQ(events, (std::vector<std::string>{"connect", "close"})); // a close, not an error
    EXPECT_EQ(stateAtClose, Socket::StateClosing);
    EXPECT_EQ(socket.State(), Socket::StateClosed);
    QTest::qWait(50);
    EXPECT_EQ(events, (std::vector<std::string>{"connect", "close"}));
}

TEST_F(QtSocketTest, OwnCloseIsImmediateAndSilentAndKeepsWhatWasSent)
{
    QTcpSocket* peer = connectPeer();
    socket.SendData("QUIT-less goodbye\r\n");
    socket.Close();
    EXPECT_EQ(socket.State(), Socket::StateClosed);
    QByteArray atPeer;
    ASSERT_TRUE(QTest::qWaitFor([&] { atPeer += peer->readAll(); return peer->state() != QAbstractSocket::ConnectedState; }, WaitMs));
    atPeer += peer->readAll();
    EXPECT_EQ(atPeer, "QUIT-less goodbye\r\n");
    QTest::qWait(50);
    EXPECT_EQ(events, std::vector<std::string>{"connect"});
    socket.SendData("dropped"); // closed: nothing happens
    EXPECT_EQ(socket.State(), Socket::StateClosed);
}

TEST_F(QtSocketTest, RefusedConnectShowsStateNineAndOneErrorUntilClose)
{
    const quint16 port = server.serverPort();
    server.close(); // nothing listens there any more
    socket.Connect("127.0.0.1", port);
    EXPECT_TRUE(events.empty()); // never raised inside Connect
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket.State() == Socket::StateError; }, WaitMs));
    QTest::qWait(50);
    EXPECT_EQ(events, std::vector<std::string>{"error"});
    EXPECT_EQ(socket.State(), Socket::StateError);
    EXPECT_EQ(socket.LastFailure(), SocketFailure::Refused);
    socket.Close();
    EXPECT_EQ(socket.State(), Socket::StateClosed);
    EXPECT_EQ(socket.LastFailure(), SocketFailure::None);
}

TEST(QtSocketFailureTest, SystemErrorsNameTheirReason)
{
    EXPECT_EQ(QtSocket::FailureOf(QAbstractSocket::ConnectionRefusedError), SocketFailure::Refused);
    EXPECT_EQ(QtSocket::FailureOf(QAbstractSocket::SocketTimeoutError), SocketFailure::TimedOut);
    EXPECT_EQ(QtSocket::FailureOf(QAbstractSocket::HostNotFoundError), SocketFailure::HostNotFound);
    EXPECT_EQ(QtSocket::FailureOf(QAbstractSocket::NetworkError), SocketFailure::NoRoute);
    EXPECT_EQ(QtSocket::FailureOf(QAbstractSocket::SslHandshakeFailedError), SocketFailure::Tls);
    EXPECT_EQ(QtSocket::FailureOf(QAbstractSocket::RemoteHostClosedError), SocketFailure::Other);
}

TEST_F(QtSocketTest, ConnectedSocketHasKeepAliveWithShortTimes)
{
    QTcpSocket* peer = connectPeer();
    ASSERT_NE(peer, nullptr);
    // The kernel's table of our end of the link: timer 2 is keep-alive, due in about a minute.
    const QString local = QStringLiteral("%1").arg(peer->peerPort(), 4, 16, QChar(u'0')).toUpper();
    QFile table("/proc/net/tcp");
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    QString timer;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() > 5 && f[1].endsWith(":" + local.toLatin1()) && f[3] == "01")
            timer = QString::fromLatin1(f[5]);
    }
    ASSERT_FALSE(timer.isEmpty()) << "our end of the link is not in /proc/net/tcp";
    EXPECT_TRUE(timer.startsWith("02:")) << timer.toStdString();
    bool ok = false;
    const qlonglong dueTicks = timer.sliced(3).toLongLong(&ok, 16); // in jiffies of USER_HZ (100)
    EXPECT_TRUE(ok);
    EXPECT_GT(dueTicks, 50 * 100);
    EXPECT_LE(dueTicks, QtSocket::KeepAliveIdleSeconds * 100);
    EXPECT_FALSE(QtSocket::EnableKeepAlive(-1));
}

TEST_F(QtSocketTest, ReconnectAfterPeerCloseStartsFresh)
{
    QTcpSocket* first = connectPeer();
    first->disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket.State() == Socket::StateClosing; }, WaitMs));
    socket.Close();
    events.clear();
    QTcpSocket* second = connectPeer();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(events, std::vector<std::string>{"connect"});
}

// The receiver pumps events inside its handler (every SendLine does): bytes that arrive
// meanwhile must still be delivered, in order, and nothing may be left behind.
TEST_F(QtSocketTest, HandlerThatPumpsEventsStillGetsEverything)
{
    QTcpSocket* peer = connectPeer();
    int depth = 0, maxDepth = 0, calls = 0;
    socket.onDataArrival = nullptr; // instead of the fixture's handler
    socket.onDataArrival = [&] {
        ++calls;
        maxDepth = std::max(maxDepth, ++depth);
        received += socket.GetData();
        if (calls < 50) {
            peer->write(QByteArray::number(calls) + ";");
            peer->flush();
            QTest::qWait(2);
        }
        --depth;
    };
    peer->write("start;");
    peer->flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.endsWith("49;"); }, WaitMs));
    QByteArray expected = "start;";
    for (int i = 1; i < 50; ++i)
        expected += QByteArray::number(i) + ";";
    EXPECT_EQ(received, expected);
    EXPECT_EQ(maxDepth, 1); // our own loop delivers the rest, not a nested signal
}

// The peer's last bytes and its close both arrive while a handler pumps events: the bytes
// must still come first, or closing in the Close event would throw them away.
TEST_F(QtSocketTest, CloseDuringAPumpingHandlerStillComesAfterTheLastData)
{
    QTcpSocket* peer = connectPeer();
    socket.onClose = nullptr; // instead of the fixture's handler
    socket.onClose = [this] {
        events.push_back("close");
        socket.Close();
    };
    bool first = true;
    socket.onDataArrival = nullptr; // instead of the fixture's handler
    socket.onDataArrival = [&] {
        const QByteArray data = socket.GetData();
        events.push_back("data " + data.toStdString());
        if (std::exchange(first, false)) {
            peer->write("tail");
            peer->disconnectFromHost();
            QTest::qWait(100);
        }
    };
    peer->write("head");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !events.empty() && events.back() == "close"; }, WaitMs));
    EXPECT_EQ(events, (std::vector<std::string>{"connect", "data head", "data tail", "close"}));
}

// A handler that takes a little at a time: what it leaves is delivered later all the same,
// although nothing new arrives, and the event loop gets turns in between.
TEST_F(QtSocketTest, DataLeftByAHandlerIsDeliveredInLaterTurnsAndTheCloseComesLast)
{
    QTcpSocket* peer = connectPeer();
    socket.onClose = nullptr; // instead of the fixture's handler
    socket.onClose = [this] {
        events.push_back("close");
        socket.Close();
    };
    bool loopHadATurn = false;
    qsizetype receivedAtTurn = -1;
    socket.onDataArrival = nullptr; // instead of the fixture's handler
    socket.onDataArrival = [&] {
        received += socket.GetData(100);
        QThread::msleep(1);
    };
    QByteArray burst;
    for (int i = 0; i < 400; ++i)
        burst += QByteArray::number(i).rightJustified(10, '.');
    peer->write(burst);
    peer->disconnectFromHost();
    QTimer::singleShot(0, [&] {
        loopHadATurn = true;
        receivedAtTurn = received.size();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !events.empty() && events.back() == "close"; }, WaitMs));
    EXPECT_EQ(received, burst);
    EXPECT_EQ(events, (std::vector<std::string>{"connect", "close"}));
    EXPECT_TRUE(loopHadATurn);
    EXPECT_LT(receivedAtTurn, burst.size()) << "the event loop waited for the whole burst";
}

// Whatever the peer sends, Qt holds at most the read-ahead; the rest stays with the kernel,
// whose window then closes on the peer.
TEST_F(QtSocketTest, ReadAheadIsBoundedWhileTheHandlerIsSlow)
{
    QTcpSocket* peer = connectPeer();
    qsizetype largest = 0;
    qsizetype total = 0;
    socket.onDataArrival = nullptr; // instead of the fixture's handler
    socket.onDataArrival = [&] {
        const QByteArray data = socket.GetData();
        largest = std::max(largest, data.size());
        total += data.size();
        QThread::msleep(5);
    };
    const QByteArray chunk(1024 * 1024, 'x');
    for (int i = 0; i < 4; ++i)
        peer->write(chunk);
    ASSERT_TRUE(QTest::qWaitFor([&] { return total == 4 * chunk.size(); }, 4 * WaitMs));
    EXPECT_LE(largest, QtSocket::ReadAheadBytes);
}

// A peer that stops reading: past the bound on queued bytes the link fails (state 9, one
// error event) instead of buffering without end.
TEST_F(QtSocketTest, APeerThatNeverReadsFailsTheLinkPastTheSendBound)
{
    QTcpSocket* peer = connectPeer();
    peer->setReadBufferSize(1);
    const QByteArray line(500, 'p');
    qsizetype handed = 0;
    for (; handed < 64 * QtSocket::MaxQueuedSendBytes && socket.State() == Socket::StateConnected; handed += line.size())
        socket.SendData(line);
    EXPECT_EQ(socket.State(), Socket::StateError);
    EXPECT_LT(handed, 64 * QtSocket::MaxQueuedSendBytes);
    QTest::qWait(50);
    EXPECT_EQ(events, (std::vector<std::string>{"connect", "error"}));
    socket.SendData(line); // dropped
    socket.Close();
    EXPECT_EQ(socket.State(), Socket::StateClosed);
}

} // namespace

// QtSocket with TLS against a QSslServer on an ephemeral loopback port, with certificates of the test's own.
#include "platform/QtSocket.h"
#include "support/TestPki.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QtCore/qtestsupport_core.h>

#include <string>
#include <vector>

namespace {

// An upper bound only: qWaitFor returns as soon as its condition holds, so a passing test does not
// wait this long.
constexpr int WaitMs = 10000;

// A file that cannot be opened reads as empty, which gives a null certificate or key further on.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Holds the server's side and the record of events. Each test makes its own QtSocket, because the
// trust settings go in through the constructor, and calls Watch before Connect so that no event is
// missed. Being local to the test body, the socket is gone before the members its handlers write
// to.
class TlsSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running without certificates.
        ASSERT_TRUE(pki.ok()) << pki.error().toStdString();
    }

    // A TLS server on loopback with this certificate.
    void Serve(const TestPki::Issued& issued)
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setPeerVerifyMode(QSslSocket::VerifyNone); // the server asks for no client certificate
        config.setLocalCertificate(QSslCertificate(ReadAll(issued.certFile)));
        // The key is read as an elliptic-curve key, so the algorithm named here has to match the
        // key files that TestPki writes.
        config.setPrivateKey(QSslKey(ReadAll(issued.keyFile), QSsl::Ec));
        server.setSslConfiguration(config);
        // Port 0 lets the system pick a free port; the tests ask serverPort() for it afterwards.
        // The fatal assertion requires Serve to return void.
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    }
    // The handlers keep a reference to the socket, so they must not be called once it is gone.
    void Watch(QtSocket& socket)
    {
        socket.onConnect = [this, &socket] {
            events.push_back("connect");
            // Taken inside the handler, since a look after the wait could not tell whether the
            // state had changed before the event or after it.
            stateAtConnect = socket.State();
        };
        socket.onClose = [this] { events.push_back("close"); };
        socket.onError = [this] { events.push_back("error"); };
        socket.onDataArrival = [this, &socket] { received += socket.GetData(); };
    }
    // TLS with the test's own authority as trusted issuer; a case that must not know the issuer
    // passes an empty list instead.
    TlsSettings Trusting() { return {true, QtSocket::ReadCertificates(pki.caFile())}; }

    // Declared before pki, whose initializer needs the path; members are destroyed in reverse, so
    // the directory also outlives pki.
    QTemporaryDir dir;
    TestPki pki{dir.path()};
    QSslServer server;
    std::vector<std::string> events;
    int stateAtConnect = -1;
    QByteArray received;
};

TEST_F(TlsSocketTest, ConnectedOnlyOnceSecureThenCarriesDataBothWays)
{
    // The socket connects by address, so the IP entry is the one that has to match.
    const auto issued = pki.Issue("good", {"IP:127.0.0.1", "DNS:localhost"});
    ASSERT_TRUE(issued) << pki.error().toStdString();
    Serve(*issued);
    QtSocket socket(Trusting());
    Watch(socket);
    socket.Connect("127.0.0.1", server.serverPort());
    EXPECT_EQ(socket.State(), Socket::StateConnecting);
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket.State() == Socket::StateConnected; }, WaitMs));
    EXPECT_EQ(events, std::vector<std::string>{"connect"});
    EXPECT_EQ(stateAtConnect, Socket::StateConnected) << "the login may send at once";

    // Both ends run in this thread's event loop, and the server's end may be ready later than the
    // client's, hence the separate waits.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, WaitMs));
    auto* peer = qobject_cast<QSslSocket*>(server.nextPendingConnection());
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer->isEncrypted(); }, WaitMs));
    socket.SendData("NICK ");
    socket.SendData("alice\r\n");
    // "NICK " has 5 bytes and "alice" with its CR LF has 7: both sends together make the 12.
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer->bytesAvailable() >= 12; }, WaitMs));
    EXPECT_EQ(peer->readAll(), "NICK alice\r\n");
    peer->write("\x1b$B$3$s$K$A$O\x1b(B\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() >= 16; }, WaitMs));
    EXPECT_EQ(received, "\x1b$B$3$s$K$A$O\x1b(B\r\n");

    peer->disconnectFromHost();
    // The second event is whatever follows "connect"; the next check says which one it has to be.
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.size() == 2; }, WaitMs));
    EXPECT_EQ(events.back(), "close") << "a secure link that the peer closes is a close, not an error";
    EXPECT_FALSE(socket.LastTlsProblems());
}

// The socket's bounds hold for a secure link too: what it reads ahead, and what it queues to send.
TEST_F(TlsSocketTest, ReadAheadAndTheSendQueueAreBoundedOverTls)
{
    const auto issued = pki.Issue("bounds", {"IP:127.0.0.1"});
    ASSERT_TRUE(issued) << pki.error().toStdString();
    Serve(*issued);
    QtSocket socket(Trusting());
    Watch(socket);
    qsizetype largest = 0;
    qsizetype total = 0;
    socket.onDataArrival = nullptr; // instead of Watch's handler
    socket.onDataArrival = [&] {
        const QByteArray data = socket.GetData();
        // GetData without a size takes what is there, so the largest single read shows how much
        // had piled up.
        largest = std::max(largest, data.size());
        total += data.size();
        // A slow reader gives the data time to pile up, so the bound is really tried.
        QThread::msleep(5);
    };
    socket.Connect("127.0.0.1", server.serverPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket.State() == Socket::StateConnected && server.hasPendingConnections(); }, WaitMs));
    auto* peer = qobject_cast<QSslSocket*>(server.nextPendingConnection());
    ASSERT_NE(peer, nullptr);
    const QByteArray chunk(1024 * 1024, 'x');
    for (int i = 0; i < 4; ++i)
        peer->write(chunk);
    // Reaching the full 4 MiB shows that the bound delays data but loses none.
    ASSERT_TRUE(QTest::qWaitFor([&] { return total == 4 * chunk.size(); }, 4 * WaitMs));
    EXPECT_LE(largest, QtSocket::ReadAheadBytes);

    // Now the peer stops reading.
    peer->setReadBufferSize(1);
    const QByteArray line(500, 'p');
    qsizetype handed = 0;
    // The factor of 64 only ends the loop if no bound takes hold; the socket is expected to leave
    // StateConnected well before that.
    for (; handed < 64 * QtSocket::MaxQueuedSendBytes && socket.State() == Socket::StateConnected; handed += line.size()) {
        socket.SendData(line);
        if (handed % (256 * 1024) == 0)
            QCoreApplication::processEvents(); // let Qt encrypt and hand over what it can
    }
    EXPECT_EQ(socket.State(), Socket::StateError);
    EXPECT_LT(handed, 64 * QtSocket::MaxQueuedSendBytes);
    // Time for a second error or a late close to show up, which the exact list below would then
    // catch.
    QTest::qWait(50);
    EXPECT_EQ(events, (std::vector<std::string>{"connect", "error"}));
    EXPECT_FALSE(socket.LastTlsProblems()) << "a full queue is no certificate problem";
}

TEST_F(TlsSocketTest, ACertificateThatFailsItsCheckIsOneErrorThatSaysWhy)
{
    // One instant serves all cases. Every validity limit lies at least an hour away from it, so
    // the time the test takes cannot change a result.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const struct {
        const char* name;
        QStringList altNames;
        QDateTime from, until;
        // Whether the socket is given the test's authority; without it the issuer counts as
        // unknown.
        bool trusted;
        // The exact set expected: a certificate with two faults must report both, not just the
        // first one found.
        TlsProblems problems;
    } cases[] = {
        {"unknown-issuer", {"IP:127.0.0.1"}, now.addSecs(-3600), now.addDays(2), false, TlsProblem::UnknownIssuer},
        {"wrong-host", {"DNS:irc.wrong.test"}, now.addSecs(-3600), now.addDays(2), true, TlsProblem::WrongHost},
        {"expired", {"IP:127.0.0.1"}, now.addDays(-30), now.addDays(-1), true, TlsProblem::Expired},
        {"not-yet-valid", {"IP:127.0.0.1"}, now.addDays(1), now.addDays(30), true, TlsProblem::NotYetValid},
        {"wrong-host-and-issuer", {"DNS:irc.wrong.test"}, now.addSecs(-3600), now.addDays(2), false,
         TlsProblem::WrongHost | TlsProblem::UnknownIssuer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto issued = pki.Issue(c.name, c.altNames, c.from, c.until);
        ASSERT_TRUE(issued) << pki.error().toStdString();
        // A server that is still listening refuses to listen again, so the one from the case
        // before is closed first.
        server.close();
        events.clear();
        Serve(*issued);
        QtSocket socket(c.trusted ? Trusting() : TlsSettings{true, {}});
        Watch(socket);
        socket.Connect("127.0.0.1", server.serverPort());
        ASSERT_TRUE(QTest::qWaitFor([&] { return socket.State() == Socket::StateError; }, WaitMs));
        // Goes on pumping events after the failure, so that a second error or a late connect would
        // be recorded.
        QTest::qWait(100);
        EXPECT_EQ(events, std::vector<std::string>{"error"}) << "never connected, never accepted";
        EXPECT_EQ(socket.State(), Socket::StateError);
        EXPECT_EQ(socket.LastTlsProblems(), c.problems);
        socket.Close();
        EXPECT_EQ(socket.State(), Socket::StateClosed);
        // Close resets the problems along with the state.
        EXPECT_FALSE(socket.LastTlsProblems()) << "a new attempt starts without them";
    }
}

TEST_F(TlsSocketTest, ATcpLinkWithoutTheHandshakeIsStillConnecting)
{
    // Takes the TCP connection but never answers the handshake, so the socket stays between the
    // two steps.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    QtSocket socket(Trusting());
    Watch(socket);
    socket.Connect("127.0.0.1", silent.serverPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.hasPendingConnections(); }, WaitMs));
    // The TCP link is already up here; the extra time would let a premature connect event arrive.
    QTest::qWait(300);
    EXPECT_EQ(socket.State(), Socket::StateConnecting) << "the TCP link alone is not connected";
    EXPECT_TRUE(events.empty());
}

TEST_F(TlsSocketTest, AServerThatSpeaksNoTlsIsAHandshakeFailureAndARefusalIsNone)
{
    QTcpServer plain;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost, 0));
    // Answers with plain text where the client expects the server's part of the handshake, then
    // closes.
    QObject::connect(&plain, &QTcpServer::newConnection, [&] {
        QTcpSocket* peer = plain.nextPendingConnection();
        peer->write(":irc.test.local NOTICE * :*** Looking up your hostname\r\n");
        peer->disconnectFromHost();
    });
    QtSocket socket(Trusting());
    Watch(socket);
    socket.Connect("127.0.0.1", plain.serverPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket.State() == Socket::StateError; }, WaitMs));
    QTest::qWait(100);
    EXPECT_EQ(events, std::vector<std::string>{"error"});
    // Equality also rules out certificate flags: no certificate was ever received, so none can be
    // at fault.
    EXPECT_EQ(socket.LastTlsProblems(), TlsProblem::Handshake);
    EXPECT_TRUE(received.isEmpty()) << "nothing unencrypted reaches the program";

    // Read before closing, as a closed server reports port 0.
    const quint16 closedPort = plain.serverPort();
    plain.close();
    events.clear();
    // The same socket connects again without a Close in between, so this also shows that the
    // earlier Handshake problem does not linger.
    socket.Connect("127.0.0.1", closedPort);
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket.State() == Socket::StateError; }, WaitMs));
    EXPECT_FALSE(socket.LastTlsProblems()) << "a refused connection is no TLS matter";
}

TEST(TlsProblems, EachKindOfCertificateErrorSaysWhatIsWrong)
{
    // Several errors share one answer: the six ways in which a chain fails to reach a trusted
    // issuer all become UnknownIssuer, while a revoked certificate or a bad signature falls under
    // OtherCertificate.
    const struct {
        QSslError::SslError error;
        TlsProblems problems;
    } cases[] = {
        {QSslError::CertificateExpired, TlsProblem::Expired},
        {QSslError::CertificateNotYetValid, TlsProblem::NotYetValid},
        {QSslError::HostNameMismatch, TlsProblem::WrongHost},
        {QSslError::UnableToGetLocalIssuerCertificate, TlsProblem::UnknownIssuer},
        {QSslError::UnableToGetIssuerCertificate, TlsProblem::UnknownIssuer},
        {QSslError::UnableToVerifyFirstCertificate, TlsProblem::UnknownIssuer},
        {QSslError::SelfSignedCertificate, TlsProblem::UnknownIssuer},
        {QSslError::SelfSignedCertificateInChain, TlsProblem::UnknownIssuer},
        {QSslError::CertificateUntrusted, TlsProblem::UnknownIssuer},
        {QSslError::CertificateRevoked, TlsProblem::OtherCertificate},
        {QSslError::CertificateSignatureFailed, TlsProblem::OtherCertificate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.error));
        EXPECT_EQ(QtSocket::ProblemsOf({QSslError(c.error)}), c.problems);
    }
    // Errors in one list are combined as flags, and an empty list gives no flag at all.
    EXPECT_EQ(QtSocket::ProblemsOf({QSslError(QSslError::CertificateExpired), QSslError(QSslError::HostNameMismatch)}),
              TlsProblem::Expired | TlsProblem::WrongHost);
    EXPECT_FALSE(QtSocket::ProblemsOf({}));
}

TEST(TlsCertificates, AFileWithoutCertificatesGivesNone)
{
    QTemporaryDir dir;
    QFile junk(dir.filePath("junk.pem"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a certificate\n");
    // QFile buffers what is written; closing it puts the text on disk before ReadCertificates
    // opens the file by name.
    junk.close();
    EXPECT_TRUE(QtSocket::ReadCertificates(junk.fileName()).isEmpty());
    // A missing file gives the same empty list as one without certificates, so the result alone
    // does not tell them apart.
    EXPECT_TRUE(QtSocket::ReadCertificates(dir.filePath("missing.pem")).isEmpty());
}

} // namespace

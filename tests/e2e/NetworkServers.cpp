// Servers as networks run them (see NetworkServers.h).
#include "NetworkServers.h"

#include "E2eSupport.h"

#include <QFile>

namespace {

// A real connection attempt, given 200 ms, is the test for a listening server; the server sees it
// open and drop without a byte sent. It blocks, so callers can simply poll it.
bool PortAnswers(const QString& host, quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(host, port);
    const bool up = probe.waitForConnected(200);
    probe.abort();
    return up;
}

} // namespace

bool NxdomainResolver::Start()
{
    // Port 53 is privileged on Linux, so this fails without the rights for it, or when another
    // resolver already holds the address.
    if (!socket_.bind(QHostAddress::LocalHost, 53))
        return false;
    QObject::connect(&socket_, &QUdpSocket::readyRead, [this] {
        while (socket_.hasPendingDatagrams()) {
            QHostAddress from;
            quint16 port = 0;
            QByteArray query(int(socket_.pendingDatagramSize()), '\0');
            socket_.readDatagram(query.data(), query.size(), &from, &port);
            // A DNS header is 12 bytes; anything shorter has no complete header to answer, and the
            // writes below would run past its end.
            if (query.size() < 12)
                continue;
            // The query's id and question; a response (QR), recursion as asked, NXDOMAIN, no records.
            QByteArray answer = query;
            // 0x80 marks a response and the mask keeps only the recursion-desired bit: a query
            // byte of 0x01 becomes 0x81.
            answer[2] = char(0x80 | (query[2] & 0x01));
            // 0x80 says recursion is available, and the low 3 is the NXDOMAIN code.
            answer[3] = char(0x83);
            // Bytes 6 to 11 are the answer, authority and additional counts. The question count in
            // bytes 4 and 5 stays as asked.
            answer.replace(6, 6, QByteArray(6, '\0'));
            socket_.writeDatagram(answer, from, port);
        }
    });
    return true;
}

Inspircd::Inspircd(const QString& folder) : folder_(folder) {}

Inspircd::~Inspircd()
{
    process_.kill();
    process_.waitForFinished(5000);
}

bool Inspircd::Start()
{
    if (!resolver_.Start())
        return false;
    const QByteArray f = folder_.toLocal8Bit();
    // Creates the empty motd file that the configuration points to.
    QFile(folder_ + "/motd").open(QIODevice::WriteOnly);
    QFile conf(folder_ + "/inspircd.conf");
    conf.open(QIODevice::WriteOnly);
    conf.write("<server name=\"irc.inspircd.test\" description=\"parlavo test server\" network=\"Testnet\">\n"
               "<admin name=\"test\" nick=\"test\" email=\"test@test.local\">\n"
               "<bind address=\"127.0.0.1\" port=\"6667\" type=\"clients\">\n"
               // Debian's inspircd.conf as shipped; commandrate and fakelag keep their defaults (1000, on).
               "<connect allow=\"*\" timeout=\"60\" threshold=\"10\" pingfreq=\"120\" hardsendq=\"262144\"\n"
               "         softsendq=\"8192\" recvq=\"8192\" localmax=\"3\" globalmax=\"3\">\n"
               "<files motd=\"" + f + "/motd\">\n"
               "<channels users=\"20\" opers=\"60\">\n"
               "<dns server=\"127.0.0.1\" timeout=\"5\">\n"
               "<pid file=\"" + f + "/inspircd.pid\">\n"
               "<log method=\"file\" type=\"* -USERINPUT -USEROUTPUT\" level=\"default\" target=\"" + f + "/inspircd.log\">\n"
               "<options prefixquit=\"Quit: \" syntaxhints=\"no\" announcets=\"yes\" hostintopic=\"yes\" pingwarning=\"15\">\n"
               "<security hideserver=\"\" userstats=\"Pu\" flatlinks=\"no\" hidesplits=\"no\" hideulines=\"no\" maxtargets=\"20\">\n"
               "<performance quietbursts=\"yes\" softlimit=\"1024\" somaxconn=\"128\" netbuffersize=\"10240\">\n");
    conf.close();
    process_.setStandardOutputFile(folder_ + "/inspircd.out", QIODevice::Append);
    process_.setStandardErrorFile(folder_ + "/inspircd.out", QIODevice::Append);
    // With --nofork the server stays the direct child of process_, so the destructor's kill
    // reaches it; --runasroot lets it run under root, which it otherwise refuses.
    process_.start("inspircd", {"--nofork", "--runasroot", "--config=" + folder_ + "/inspircd.conf"});
    if (!process_.waitForStarted(5000))
        return false;
    // A started process is not yet a listening one, so the port is polled. NgircdPort has to match
    // the 6667 in the bind line above.
    return WaitUntil([] { return PortAnswers("127.0.0.1", NgircdPort); }, 10000);
}

QByteArray Inspircd::Log() const
{
    return ReadFileBytes(folder_ + "/inspircd.log");
}

LinkedNgircd::LinkedNgircd(const QString& folder) : folder_(folder) {}

LinkedNgircd::~LinkedNgircd()
{
    Stop(1);
    Stop(2);
}

bool LinkedNgircd::Start()
{
    for (int n = 1; n <= 2; ++n) {
        // 3 - n names the other server: 1 gives 2, and 2 gives 1.
        const QByteArray me = QByteArray::number(n), other = QByteArray::number(3 - n);
        const QString path = folder_ + "/ngircd" + QString::number(n) + ".conf";
        QFile conf(path);
        conf.open(QIODevice::WriteOnly);
        // The passwords are crossed: what one server has as MyPassword, the other has as
        // PeerPassword. Passive on server 2 leaves the dialling to server 1, and ConnectRetry is
        // short enough for another attempt within the 15 s that Start waits.
        conf.write("[Global]\nName = irc" + me + ".test.local\nInfo = linked test server " + me
                   + "\nAdminInfo1 = test\nAdminInfo2 = test\nAdminEMail = test@test.local\n"
                     "Listen = 127.0.0." + me + "\nPorts = 6667\nMotdPhrase = test\n"
                     "PidFile = " + folder_.toLocal8Bit() + "/ngircd" + me + ".pid\n"
                     "[Limits]\nMaxConnectionsIP = 0\nMaxPenaltyTime = 0\nConnectRetry = 5\n"
                     "[Options]\nDNS = no\nIdent = no\nPAM = no\n"
                     "[Server]\nName = irc" + other + ".test.local\nHost = 127.0.0." + other
                   + "\nPort = 6667\nMyPassword = link" + me + "\nPeerPassword = link" + other + "\n"
                   + (n == 2 ? "Passive = yes\n" : ""));
        conf.close();
        QProcess& p = process_[n - 1];
        p.setStandardOutputFile(folder_ + "/ngircd" + QString::number(n) + ".log", QIODevice::Append);
        p.setStandardErrorFile(folder_ + "/ngircd" + QString::number(n) + ".log", QIODevice::Append);
        p.start("ngircd", {"-n", "-f", path});
        if (!p.waitForStarted(5000))
            return false;
    }
    return WaitUntil([this] { return Linked(); }, 15000);
}

// Start polls this. Each round that finds both ports open logs in afresh as "linkprobe" on server
// 2 and counts the servers it lists.
bool LinkedNgircd::Linked()
{
    if (!PortAnswers("127.0.0.1", NgircdPort) || !PortAnswers("127.0.0.2", NgircdPort))
        return false;
    // Server 2 lists both once the link is up.
    RawPeer probe;
    if (!probe.Connect(NgircdPort, "127.0.0.2") || !probe.Login("linkprobe"))
        return false;
    probe.Send("LINKS");
    // Numeric 364 carries one server and 365 ends the list, so waiting for 365 first makes the
    // count complete. Unlinked, server 2 lists only itself and the count is 1.
    const std::optional<QByteArray> end = probe.WaitContaining(" 365 ", 2000);
    int servers = 0;
    for (const QByteArray& line : probe.Lines())
        servers += line.contains(" 364 ");
    probe.Disconnect();
    return end && servers >= 2;
}

// The number is 1 or 2 and becomes index 0 or 1. A server already stopped is skipped, so the
// destructor may follow a test that stopped one itself.
void LinkedNgircd::Stop(int server)
{
    QProcess& p = process_[server - 1];
    if (p.state() == QProcess::NotRunning)
        return;
    // A kill gives the server no chance to say goodbye to its clients or its peer; the system
    // closes its sockets.
    p.kill();
    p.waitForFinished(5000);
}

bool FreezingProxy::Listen(const QHostAddress& address, quint16 port, const QString& targetHost, quint16 targetPort)
{
    targetHost_ = targetHost;
    targetPort_ = targetPort;
    QObject::connect(&listener_, &QTcpServer::newConnection, [this] {
        while (QTcpSocket* incoming = listener_.nextPendingConnection()) {
            ++accepted_;
            // The handlers below keep the raw pointer p. The Pair lives on the heap and stays in
            // pairs_ as long as the proxy, so growth of the vector does not move it.
            auto pair = std::make_unique<Pair>();
            Pair* p = pair.get();
            p->client.reset(incoming);
            // The listener is the parent of sockets it hands out; clearing that leaves the
            // unique_ptr as the only owner.
            p->client->setParent(nullptr);
            p->server = std::make_unique<QTcpSocket>();
            // Frozen, nothing is read: what arrives stays in the kernel's buffers.
            QObject::connect(p->client.get(), &QTcpSocket::readyRead, [p] {
                if (!p->frozen && p->server->state() == QAbstractSocket::ConnectedState)
                    p->server->write(p->client->readAll());
            });
            // Bytes the client sent before the onward connection was up are still in its buffer,
            // and readyRead does not repeat for them. They are passed on here, or they would wait
            // until the client sent more.
            QObject::connect(p->server.get(), &QTcpSocket::connected, [p] {
                if (!p->frozen)
                    p->server->write(p->client->readAll());
            });
            QObject::connect(p->server.get(), &QTcpSocket::readyRead, [p] {
                if (!p->frozen)
                    p->client->write(p->server->readAll());
            });
            // A close on one side is passed to the other, but not while frozen, which is what
            // keeps the client's side open after Freeze.
            QObject::connect(p->server.get(), &QTcpSocket::disconnected, [p] {
                if (!p->frozen)
                    p->client->disconnectFromHost();
            });
            QObject::connect(p->client.get(), &QTcpSocket::disconnected, [p] {
                if (!p->frozen)
                    p->server->disconnectFromHost();
            });
            p->server->connectToHost(targetHost_, targetPort_);
            pairs_.push_back(std::move(pair));
        }
    });
    return listener_.listen(address, port);
}

void FreezingProxy::Freeze()
{
    // The server's side goes, as when the server timed the link out; the client's side stays
    // open and silent, as a link lost somewhere between.
    for (const auto& pair : pairs_) {
        // The flag must be set before the abort: abort emits disconnected at once, and the handler
        // would otherwise close the client too.
        pair->frozen = true;
        pair->server->abort();
    }
}

bool SilentServer::Listen(const QHostAddress& address, quint16 port)
{
    // The sockets stay children of listener_, which deletes them. They remain in clients_ after a
    // disconnect, so Accepted counts every connection taken, not just the open ones.
    QObject::connect(&listener_, &QTcpServer::newConnection, [this] {
        while (QTcpSocket* client = listener_.nextPendingConnection())
            clients_.push_back(client);
    });
    return listener_.listen(address, port);
}

// Reading drains the sockets, so a second call returns only what came since the first. The bytes
// are joined in order of connection, not of arrival.
QByteArray SilentServer::Received() const
{
    QByteArray all;
    for (QTcpSocket* c : clients_)
        all += c->readAll();
    return all;
}

// Servers as networks run them, for the whole-program tests: InspIRCd with its shipped flood rule,
// two linked ngircd, a link that freezes and a server that says nothing.
#pragma once

#include <QHostAddress>
#include <QProcess>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <memory>
#include <vector>

// Answers every DNS query on 127.0.0.1:53 with "no such name", so that a server's lookups of
// its clients end at once. It answers while the test pumps events.
class NxdomainResolver {
public:
    bool Start();

private:
    QUdpSocket socket_;
};

// InspIRCd from Debian on 127.0.0.1:6667, with the flood rule of the configuration it ships
// (a receive queue of 8 KiB, a threshold of 10, fake lag); registration takes it about a second.
class Inspircd {
public:
    explicit Inspircd(const QString& folder);
    ~Inspircd();
    bool Start();
    QByteArray Log() const;

private:
    QString folder_;
    NxdomainResolver resolver_;
    QProcess process_;
};

// Two ngircd linked into one network: "irc1.test.local" on 127.0.0.1:6667 and "irc2.test.local"
// on 127.0.0.2:6667.
class LinkedNgircd {
public:
    explicit LinkedNgircd(const QString& folder);
    ~LinkedNgircd();
    // Returns once both answer and see each other.
    bool Start();
    // Kills server 1 or 2: its clients see their connections drop.
    void Stop(int server);

private:
    bool Linked();
    QString folder_;
    QProcess process_[2];
};

// A TCP relay that can freeze its links: the client's side then stays open and hears nothing, as a
// link lost between the two while the server has dropped its end. Connections made afterwards are
// relayed again.
class FreezingProxy {
public:
    bool Listen(const QHostAddress& address, quint16 port, const QString& targetHost, quint16 targetPort);
    void Freeze();
    int Accepted() const { return accepted_; }

private:
    struct Pair {
        std::unique_ptr<QTcpSocket> client;
        std::unique_ptr<QTcpSocket> server;
        bool frozen = false;
    };
    QTcpServer listener_;
    QString targetHost_;
    quint16 targetPort_ = 0;
    std::vector<std::unique_ptr<Pair>> pairs_;
    int accepted_ = 0;
};

// Accepts connections and never says a word.
class SilentServer {
public:
    bool Listen(const QHostAddress& address, quint16 port);
    int Accepted() const { return int(clients_.size()); }
    // What the clients sent, all of them together.
    QByteArray Received() const;

private:
    QTcpServer listener_;
    std::vector<QTcpSocket*> clients_;
};

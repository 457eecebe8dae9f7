// ircd-hybrid 8.2 and ircd-irc2 2.11 from Debian for the whole-program tests: unpacked by
// scripts/fetch-servers into the build tree, run by tests/support/ircd-run as shipped but for
// what a test needs (the listen addresses, the server's name, no ident and no DNS waits).
#pragma once

#include "NetworkServers.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// Empty when the build's fetch step unpacked both packages; otherwise what is missing.
QString PackagedServersMissing();

class PackagedServer {
public:
    ~PackagedServer();
    // Kills it: every client sees its connection drop.
    void Stop();
    // What it printed.
    QByteArray Output() const;

protected:
    PackagedServer(const QString& folder, const QString& package);
    bool WriteEtc(const QString& path, const QByteArray& bytes) const;
    // Starts the package's command with the configuration under the folder's etc/; returns once
    // address:6667 answers.
    bool Run(const QStringList& command, bool asNobody, const QString& address);
    QString folder_;

private:
    QString package_;
    QProcess process_;
};

// ircd-hybrid on 127.0.0.1:6667 and 127.0.0.2:6667 ("hybrid.test.local") with Debian's class for
// users (a receive queue of 2560 bytes, "Excess Flood" past it) and its reconnect throttle (a
// second connection from one address within 2 s is refused), so peers should connect from
// another address than the program (RawPeer::Connect's source). NICKLEN 9, as on its networks.
class Hybrid : public PackagedServer {
public:
    explicit Hybrid(const QString& folder);
    bool Start();

private:
    NxdomainResolver resolver_;
};

struct Irc2Options {
    QByteArray name = "irc2.test.local";
    QByteArray sid = "000A";
    // Empty: port 6667 of every address, as shipped.
    QByteArray address;
    // Appended to Debian's ircd.conf (links).
    QByteArray moreLines;
};

// ircd-irc2 with Debian's ircd.conf and iauth.conf but for the server's name (and what options
// add). Alone it is in "split-mode": no channel operators. A resolver must answer on
// 127.0.0.1:53, or it waits 29 s a client.
class Irc2 : public PackagedServer {
public:
    explicit Irc2(const QString& folder, Irc2Options options = {});
    bool Start();

private:
    Irc2Options options_;
};

// Two irc2 linked: "irc2.test.local" on 127.0.0.1:6667, which connects, and "irc2b.test.local" on
// 127.0.0.2:6667. When one goes, the other keeps the nicknames it lost for a while and answers
// them with 437.
class LinkedIrc2 {
public:
    explicit LinkedIrc2(const QString& folder);
    // Returns once both answer and see each other (about 5 s).
    bool Start();
    void Stop(int server) { server_[server - 1].Stop(); }
    // What both printed.
    QByteArray Output() const { return server_[0].Output() + server_[1].Output(); }

private:
    bool Linked();
    NxdomainResolver resolver_;
    Irc2 server_[2];
    int probes_ = 0;
};

// A single irc2 with its resolver.
class LoneIrc2 {
public:
    explicit LoneIrc2(const QString& folder) : server_(folder) {}
    bool Start() { return resolver_.Start() && server_.Start(); }

private:
    NxdomainResolver resolver_;
    Irc2 server_;
};

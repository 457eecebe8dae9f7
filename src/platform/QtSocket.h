// The real TCP client socket over QTcpSocket (QSslSocket for TLS), bent to the states and events that Socket promises.
#pragma once

#include "platform/Socket.h"

#include <QElapsedTimer>
#include <QList>
#include <QSslCertificate>
#include <QSslError>
#include <QTcpSocket>
#include <memory>

class QSslSocket;

// A secure connection: the server's certificate is checked against the system's trust store,
// these certificates besides, and the host name asked for. A failed check is never overridden.
struct TlsSettings {
    bool enabled = false;
    QList<QSslCertificate> extraCaCertificates;
};

class QtSocket final : public Socket {
public:
    // What Qt reads ahead of the handlers; beyond it the kernel's window closes and TCP's
    // back-pressure reaches the peer.
    static constexpr qsizetype ReadAheadBytes = 64 * 1024;
    // The kernel's own receive buffer, kept small for the same reason.
    static constexpr int KernelReceiveBytes = 64 * 1024;
    // Bytes waiting to be sent, beyond what the kernel took: past this the peer is not reading
    // and the link counts as failed.
    static constexpr qsizetype MaxQueuedSendBytes = 1024 * 1024;
    // One turn of data handlers; then the event loop gets its turn before the rest is delivered.
    static constexpr int DeliveryTurnMs = 20;
    // What handlers send during a turn goes out together, one write for many replies, but
    // never later than this or once this much has gathered.
    static constexpr int GatherMs = 5;
    static constexpr qsizetype GatherBytes = 16 * 1024;

    explicit QtSocket(const TlsSettings& tls = {});
    ~QtSocket() override;

    int State() const override;
    void Connect(const QString& host, quint16 port) override;
    void Close() override;
    void SendData(const QByteArray& data) override;
    QByteArray GetData(qsizetype maxBytes = AllBytes) override;
    TlsProblems LastTlsProblems() const override { return tlsProblems_; }
    SocketFailure LastFailure() const override;

    // TCP keep-alive probes after this long without traffic, then every interval, so that a
    // peer that vanished (a machine switched off, a NAT that forgot us) fails the link in
    // minutes rather than hours.
    static constexpr int KeepAliveIdleSeconds = 60;
    static constexpr int KeepAliveIntervalSeconds = 10;
    static constexpr int KeepAliveProbes = 6;
    // Turns keep-alive on for a connected socket's descriptor; false when the system refused.
    static bool EnableKeepAlive(qintptr descriptor);
    // What a Qt socket error says about why the connection failed.
    static SocketFailure FailureOf(QAbstractSocket::SocketError error);

    // The certificates in a PEM file; none when it cannot be read or holds none.
    static QList<QSslCertificate> ReadCertificates(const QString& path);
    // What each kind of certificate error says about the server.
    static TlsProblems ProblemsOf(const QList<QSslError>& errors);

private:
    void onQtConnected();
    void onQtEncrypted();
    void onQtReadyRead();
    void onQtError(QAbstractSocket::SocketError error);
    void onQtDisconnected();
    void deliverData();
    void queueDelivery();
    void raiseCloseWhenDelivered();
    void fail();
    void queueFlush();
    void flushOutgoing();
    void resetSocket();

    // Where the link stands; State() reads its number off this, and moveTo() is the one place it changes.
    enum class Link {
        Closed,     // never connected, or closed by the program
        Connecting, // from Connect() until TCP is up
        Securing,   // TLS: TCP is up, the handshake and the certificate check run
        Connected,
        Draining,   // the peer closed; what it sent before is still being delivered
        PeerClosed, // the peer closed and its Close event was raised: state 8 until Close()
        Failed,     // state 9 until Close()
    };
    void moveTo(Link next);
    bool Sending() const { return link_ == Link::Connected || link_ == Link::Securing; }

    // Only a TLS connection pays for the TLS library: without it this is a plain QTcpSocket.
    const std::unique_ptr<QTcpSocket> ownSocket_;
    QTcpSocket& socket_;
    QSslSocket* const ssl_;       // socket_ when TLS is on, else null
    Link link_ = Link::Closed;
    TlsProblems tlsProblems_;
    SocketFailure failure_ = SocketFailure::None;
    QByteArray outgoing_;         // sent by the program, not yet handed to Qt
    QElapsedTimer outgoingAge_;   // since the oldest of them
    bool flushQueued_ = false;
    bool delivering_ = false;     // a DataArrival handler is running
    bool deliveryQueued_ = false; // the rest of the data waits for the next turn of the event loop
    bool inConnect_ = false;      // an error raised inside connectToHost() is reported afterwards
    int takes_ = 0;               // GetData() calls, to see whether a handler read anything
    unsigned generation_ = 0;     // counts the returns to Closed: which connection a late signal is about
};

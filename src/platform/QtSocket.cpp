// QtSocket: QTcpSocket (or QSslSocket) with the state numbers, the close rules and the bounded, full delivery that Socket promises.
#include "platform/QtSocket.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QSslConfiguration>
#include <QSslSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

std::unique_ptr<QTcpSocket> MakeSocket(const TlsSettings& tls)
{
    if (!tls.enabled)
        return std::make_unique<QTcpSocket>();
    auto ssl = std::make_unique<QSslSocket>();
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // Extra certificates are added to the system's, never put in their place.
    if (!tls.extraCaCertificates.isEmpty())
        config.setCaCertificates(QSslConfiguration::systemCaCertificates() + tls.extraCaCertificates);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    ssl->setSslConfiguration(config);
    return ssl;
}

} // namespace

QtSocket::QtSocket(const TlsSettings& tls)
    : ownSocket_(MakeSocket(tls)), socket_(*ownSocket_), ssl_(qobject_cast<QSslSocket*>(ownSocket_.get()))
{
    // Qt's read buffer has no limit of its own: a peer that sends faster than the handlers
    // take would fill memory, and the kernel would never tell it to slow down. A QSslSocket
    // bounds what it decrypts and what it reads from the wire alike.
    socket_.setReadBufferSize(ReadAheadBytes);
    QObject::connect(&socket_, &QTcpSocket::connected, &socket_, [this] { onQtConnected(); });
    QObject::connect(&socket_, &QTcpSocket::readyRead, &socket_, [this] { onQtReadyRead(); });
    QObject::connect(&socket_, &QTcpSocket::errorOccurred, &socket_,
                     [this](QAbstractSocket::SocketError e) { onQtError(e); });
    QObject::connect(&socket_, &QTcpSocket::disconnected, &socket_, [this] { onQtDisconnected(); });
    if (ssl_) {
        QObject::connect(ssl_, &QSslSocket::encrypted, ssl_, [this] { onQtEncrypted(); });
        // Not ignored, so the socket aborts the handshake right after this and reports the failure.
        QObject::connect(ssl_, &QSslSocket::sslErrors, ssl_,
                         [this](const QList<QSslError>& errors) { tlsProblems_ |= ProblemsOf(errors); });
    }
}

QtSocket::~QtSocket()
{
    socket_.disconnect();
    socket_.abort();
}

QList<QSslCertificate> QtSocket::ReadCertificates(const QString& path)
{
    return QSslCertificate::fromPath(path, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
}

TlsProblems QtSocket::ProblemsOf(const QList<QSslError>& errors)
{
    TlsProblems problems;
    for (const QSslError& e : errors) {
        switch (e.error()) {
        case QSslError::CertificateExpired:
            problems |= TlsProblem::Expired;
            break;
        case QSslError::CertificateNotYetValid:
            problems |= TlsProblem::NotYetValid;
            break;
        case QSslError::HostNameMismatch:
            problems |= TlsProblem::WrongHost;
            break;
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::CertificateUntrusted:
            problems |= TlsProblem::UnknownIssuer;
            break;
        default:
            problems |= TlsProblem::OtherCertificate;
            break;
        }
    }
    return problems;
}

SocketFailure QtSocket::FailureOf(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return SocketFailure::Refused;
    case QAbstractSocket::SocketTimeoutError:
        return SocketFailure::TimedOut;
    case QAbstractSocket::HostNotFoundError:
        return SocketFailure::HostNotFound;
    case QAbstractSocket::NetworkError: // Qt's word for "network unreachable" and "no route to host"
        return SocketFailure::NoRoute;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return SocketFailure::Tls;
    default:
        return SocketFailure::Other;
    }
}

SocketFailure QtSocket::LastFailure() const
{
    if (link_ != Link::Failed)
        return SocketFailure::None;
    if (tlsProblems_)
        return SocketFailure::Tls;
    return failure_ == SocketFailure::None ? SocketFailure::Other : failure_;
}

bool QtSocket::EnableKeepAlive(qintptr descriptor)
{
    const int on = 1, idle = KeepAliveIdleSeconds, interval = KeepAliveIntervalSeconds, probes = KeepAliveProbes;
    const int fd = int(descriptor);
    return setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0
        && setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) == 0
        && setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) == 0
        && setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes) == 0;
}

int QtSocket::State() const
{
    switch (link_) {
    case Link::Connecting:
    case Link::Securing: // a TLS link is connected once its handshake is done and the certificate passed
        return StateConnecting;
    case Link::Connected:
        return StateConnected;
    case Link::PeerClosed:
        return StateClosing;
    case Link::Failed:
        return StateError;
    case Link::Closed:
    case Link::Draining: // Qt has let the connection go already
        break;
    }
    return StateClosed;
}

void QtSocket::moveTo(Link next)
{
    // Every way a link can go; Closed and Failed are reachable from everywhere else.
    [[maybe_unused]] const bool allowed = [&] {
        switch (next) {
        case Link::Closed:
            return true;
        case Link::Connecting:
            return link_ == Link::Closed;
        case Link::Securing:
            return link_ == Link::Connecting;
        case Link::Connected:
            return link_ == Link::Connecting || link_ == Link::Securing;
        case Link::Draining:
            return link_ == Link::Connected;
        case Link::PeerClosed:
            return link_ == Link::Draining;
        case Link::Failed:
            return link_ != Link::Closed && link_ != Link::Failed;
        }
        return false;
    }();
    Q_ASSERT(allowed);
    if (next == Link::Closed)
        ++generation_;
    link_ = next;
}

void QtSocket::Connect(const QString& host, quint16 port)
{
    resetSocket();
    moveTo(Link::Connecting);
    inConnect_ = true;
    if (ssl_)
        ssl_->connectToHostEncrypted(host, port); // the certificate is checked for this name
    else
        socket_.connectToHost(host, port);
    inConnect_ = false;
}

void QtSocket::Close()
{
    resetSocket();
}

void QtSocket::SendData(const QByteArray& data)
{
    if (!Sending())
        return;
    if (outgoing_.size() + socket_.bytesToWrite() + data.size() > MaxQueuedSendBytes) {
        fail();
        return;
    }
    if (outgoing_.isEmpty())
        outgoingAge_.start();
    outgoing_.append(data);
    // A line goes out as its text and then CR LF, and a flood of PINGs asks for a reply each:
    // a write apiece would cost more than the rest of the work.
    if (!delivering_)
        queueFlush();
    else if (outgoing_.size() >= GatherBytes || outgoingAge_.elapsed() >= GatherMs)
        flushOutgoing();
}

void QtSocket::queueFlush()
{
    if (std::exchange(flushQueued_, true))
        return;
    QMetaObject::invokeMethod(&socket_, [this] {
        flushQueued_ = false;
        flushOutgoing();
    }, Qt::QueuedConnection);
}

void QtSocket::flushOutgoing()
{
    if (outgoing_.isEmpty() || !Sending())
        return;
    socket_.write(outgoing_);
    outgoing_.clear();
    // Hand the bytes to the system now: abort() would drop what Qt still buffers.
    socket_.flush();
}

QByteArray QtSocket::GetData(qsizetype maxBytes)
{
    ++takes_;
    return maxBytes < 0 ? socket_.readAll() : socket_.read(maxBytes);
}

void QtSocket::onQtConnected()
{
    // Every line goes out as its text and then CR LF: with Nagle's rule the CR LF would wait
    // for the peer's delayed acknowledgement, up to 40 ms a reply.
    socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket_.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, KernelReceiveBytes);
    EnableKeepAlive(socket_.socketDescriptor());
    if (ssl_) {
        moveTo(Link::Securing);
        return;
    }
    moveTo(Link::Connected);
    if (onConnect)
        onConnect();
}

void QtSocket::onQtEncrypted()
{
    moveTo(Link::Connected);
    if (onConnect)
        onConnect();
}

void QtSocket::onQtReadyRead()
{
    // Qt does not signal again while this runs; the loop in deliverData() picks up the rest.
    if (!delivering_)
        deliverData();
}

void QtSocket::onQtError(QAbstractSocket::SocketError error)
{
    // What Qt signals about a link the program closed, or one that failed already, is old news.
    if (link_ == Link::Closed || link_ == Link::Failed)
        return;
    const bool securing = link_ == Link::Connecting || link_ == Link::Securing;
    // The peer's orderly close is reported as Close by onQtDisconnected(), not as an error;
    // a TLS link that the peer closes before it was secure has failed.
    if (error == QAbstractSocket::RemoteHostClosedError && !securing)
        return;
    if (securing && !tlsProblems_
        && (error == QAbstractSocket::SslHandshakeFailedError || error == QAbstractSocket::RemoteHostClosedError
            || error == QAbstractSocket::SslInternalError || error == QAbstractSocket::SslInvalidUserDataError))
        tlsProblems_ = TlsProblem::Handshake; // no certificate to blame: the handshake itself failed
    failure_ = FailureOf(error);
    if (!inConnect_) {
        moveTo(Link::Failed);
        if (onError)
            onError();
        return;
    }
    // Connect() returns at once; the failure shows afterwards, as with the original control.
    fail();
}

void QtSocket::onQtDisconnected()
{
    if (link_ == Link::Connecting || link_ == Link::Securing) {
        // Never secure, so never connected: a failure, not a close.
        onQtError(QAbstractSocket::RemoteHostClosedError);
        return;
    }
    if (link_ != Link::Connected)
        return;
    // Everything the peer sent before closing is delivered before the Close event, even
    // when this runs nested inside a DataArrival handler's pump: the running delivery then
    // raises it once it has handed over the rest.
    moveTo(Link::Draining);
    if (!delivering_)
        deliverData();
}

void QtSocket::deliverData()
{
    delivering_ = true;
    QElapsedTimer turn;
    turn.start();
    bool more = false;
    // Qt does not signal readyRead for bytes it already holds, so whatever a turn leaves is
    // delivered by a queued call, not by the next arrival (there may be none).
    while (onDataArrival && link_ != Link::Failed && socket_.bytesAvailable() > 0) {
        const int before = takes_;
        onDataArrival();
        if (takes_ == before)
            break; // a handler that does not read would spin here
        if (turn.elapsed() >= DeliveryTurnMs) {
            more = link_ != Link::Failed && socket_.bytesAvailable() > 0;
            break;
        }
    }
    delivering_ = false;
    flushOutgoing();
    if (more)
        queueDelivery();
    else
        raiseCloseWhenDelivered();
}

void QtSocket::queueDelivery()
{
    if (std::exchange(deliveryQueued_, true))
        return;
    QMetaObject::invokeMethod(&socket_, [this] {
        deliveryQueued_ = false;
        // Inside a handler's pump the running delivery goes on by itself.
        if (!delivering_)
            deliverData();
    }, Qt::QueuedConnection);
}

void QtSocket::raiseCloseWhenDelivered()
{
    if (link_ != Link::Draining)
        return; // no close, or an error was reported already
    moveTo(Link::PeerClosed);
    if (onClose)
        onClose();
}

void QtSocket::fail()
{
    moveTo(Link::Failed);
    // Raised from the event loop, not from inside the call that failed.
    QMetaObject::invokeMethod(&socket_, [this, generation = generation_] {
        if (link_ == Link::Failed && generation == generation_ && onError)
            onError();
    }, Qt::QueuedConnection);
}

void QtSocket::resetSocket()
{
    // What was sent before a Close() reaches the system first, as with the original control.
    flushOutgoing();
    outgoing_.clear();
    // Closed first: what abort() makes Qt signal is then ignored.
    moveTo(Link::Closed);
    socket_.abort();
    tlsProblems_ = {};
    failure_ = SocketFailure::None;
}

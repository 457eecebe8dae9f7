// QtSocket: QTcpSocket with the state numbers, the close rules and the full draining that Socket promises.
#include "platform/QtSocket.h"

#include <QMetaObject>

QtSocket::QtSocket()
{
    QObject::connect(&socket_, &QTcpSocket::connected, &socket_, [this] { onQtConnected(); });
    QObject::connect(&socket_, &QTcpSocket::readyRead, &socket_, [this] { onQtReadyRead(); });
    QObject::connect(&socket_, &QTcpSocket::errorOccurred, &socket_,
                     [this](QAbstractSocket::SocketError e) { onQtError(e); });
    QObject::connect(&socket_, &QTcpSocket::disconnected, &socket_, [this] { onQtDisconnected(); });
}

QtSocket::~QtSocket()
{
    socket_.disconnect();
    socket_.abort();
}

int QtSocket::State() const
{
    if (failed_)
        return StateError;
    if (peerClosed_)
        return StateClosing;
    switch (socket_.state()) {
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState:
        return StateConnecting;
    case QAbstractSocket::ConnectedState:
        return StateConnected;
    case QAbstractSocket::ClosingState:
        return StateClosing;
    default:
        return StateClosed;
    }
}

void QtSocket::Connect(const QString& host, quint16 port)
{
    resetSocket();
    inConnect_ = true;
    socket_.connectToHost(host, port);
    inConnect_ = false;
}

void QtSocket::Close()
{
    resetSocket();
}

void QtSocket::SendData(const QByteArray& data)
{
    if (socket_.state() != QAbstractSocket::ConnectedState)
        return;
    socket_.write(data);
    // Hand the bytes to the system now, as the original control did: a Close() right after
    // must not lose them, and abort() would drop what Qt still buffers.
    socket_.flush();
}

QByteArray QtSocket::GetData()
{
    ++takes_;
    return socket_.readAll();
}

void QtSocket::onQtConnected()
{
    // Every line goes out as its text and then CR LF: with Nagle's rule the CR LF would wait
    // for the peer's delayed acknowledgement, up to 40 ms a reply.
    socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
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
    // The peer's orderly close is reported as Close by onQtDisconnected(), not as an error.
    if (ownClose_ || error == QAbstractSocket::RemoteHostClosedError)
        return;
    failed_ = true;
    if (!inConnect_) {
        if (onError)
            onError();
        return;
    }
    // Connect() returns at once; the failure shows afterwards, as with the original control.
    QMetaObject::invokeMethod(&socket_, [this, generation = generation_] {
        if (failed_ && generation == generation_ && onError)
            onError();
    }, Qt::QueuedConnection);
}

void QtSocket::onQtDisconnected()
{
    if (ownClose_)
        return;
    // Everything the peer sent before closing is delivered before the Close event, even
    // when this runs nested inside a DataArrival handler's pump.
    const unsigned generation = generation_;
    deliverData();
    if (failed_ || generation != generation_)
        return; // an error was reported already, or a handler closed or reconnected meanwhile
    peerClosed_ = true;
    if (onClose)
        onClose();
}

void QtSocket::deliverData()
{
    const bool outer = !delivering_;
    delivering_ = true;
    while (onDataArrival && socket_.bytesAvailable() > 0) {
        const int before = takes_;
        onDataArrival();
        if (takes_ == before)
            break; // a handler that does not read would spin here
    }
    if (outer)
        delivering_ = false;
}

void QtSocket::resetSocket()
{
    ownClose_ = true;
    socket_.abort();
    ownClose_ = false;
    failed_ = false;
    peerClosed_ = false;
    ++generation_;
}

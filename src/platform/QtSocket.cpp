// QtSocket: QTcpSocket with the state numbers, the close rules and the bounded, full delivery that Socket promises.
#include "platform/QtSocket.h"

#include <QElapsedTimer>
#include <QMetaObject>

QtSocket::QtSocket()
{
    // Qt's read buffer has no limit of its own: a peer that sends faster than the handlers
    // take would fill memory, and the kernel would never tell it to slow down.
    socket_.setReadBufferSize(ReadAheadBytes);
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
    if (failed_ || socket_.state() != QAbstractSocket::ConnectedState)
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
    if (outgoing_.isEmpty() || socket_.state() != QAbstractSocket::ConnectedState)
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
    if (!inConnect_) {
        failed_ = true;
        if (onError)
            onError();
        return;
    }
    // Connect() returns at once; the failure shows afterwards, as with the original control.
    fail();
}

void QtSocket::onQtDisconnected()
{
    if (ownClose_)
        return;
    // Everything the peer sent before closing is delivered before the Close event, even
    // when this runs nested inside a DataArrival handler's pump: the running delivery then
    // raises it once it has handed over the rest.
    closePending_ = true;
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
    while (onDataArrival && !failed_ && socket_.bytesAvailable() > 0) {
        const int before = takes_;
        onDataArrival();
        if (takes_ == before)
            break; // a handler that does not read would spin here
        if (turn.elapsed() >= DeliveryTurnMs) {
            more = !failed_ && socket_.bytesAvailable() > 0;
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
    if (!std::exchange(closePending_, false) || failed_)
        return; // no close, or an error was reported already
    peerClosed_ = true;
    if (onClose)
        onClose();
}

void QtSocket::fail()
{
    failed_ = true;
    // Raised from the event loop, not from inside the call that failed.
    QMetaObject::invokeMethod(&socket_, [this, generation = generation_] {
        if (failed_ && generation == generation_ && onError)
            onError();
    }, Qt::QueuedConnection);
}

void QtSocket::resetSocket()
{
    // What was sent before a Close() reaches the system first, as with the original control.
    if (!failed_)
        flushOutgoing();
    outgoing_.clear();
    ownClose_ = true;
    socket_.abort();
    ownClose_ = false;
    failed_ = false;
    peerClosed_ = false;
    closePending_ = false;
    ++generation_;
}

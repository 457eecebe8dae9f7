// The stand-in host (see StandinHost.h).
#include "StandinHost.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QThread>
#include <vector>

namespace {

// Runs the listening end of the link on Qt's event loop. A new connection gets a framer of its own
// in links_, arriving bytes go to onBytes as they come and then through the framer to onLine, and
// a disconnect takes the entry out again. Nothing is accepted or read unless events are processed,
// which WaitLinked does itself and other callers must see to.
constexpr qsizetype LineLimit = 64 * 1024;

} // namespace

StandinHost::StandinHost()
{
    QObject::connect(&server_, &QTcpServer::newConnection, [this] { accept(); });
}

StandinHost::~StandinHost()
{
    // The signals are cut first: deleting an open socket can emit disconnected, and its handler
    // would change links_ during this loop.
    for (Link& link : links_) {
        link.socket->disconnect();
        delete link.socket;
    }
}

bool StandinHost::Listen(quint16 port)
{
    return server_.listen(QHostAddress::LocalHost, port);
}

bool StandinHost::WaitLinked(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!Linked() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Keeps the wait from using a full processor core when no events are pending.
        QThread::msleep(2);
    }
    return Linked();
}

void StandinHost::Send(const QByteArray& bytes)
{
    for (Link& link : links_) {
        link.socket->write(bytes);
        link.socket->flush();
    }
}

void StandinHost::CloseLink()
{
    // disconnectFromHost may emit disconnected at once, which takes the link off the list.
    std::vector<QTcpSocket*> sockets;
    for (Link& link : links_)
        sockets.push_back(link.socket);
    for (QTcpSocket* socket : sockets)
        socket->disconnectFromHost();
}

void StandinHost::accept()
{
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        links_.push_back({socket, LineFramer(LineLimit, LineFramer::Overlong::Split)});
        // Received() covers the newest link only, so bytes of an earlier one are dropped here.
        received_.clear();
        QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] { read(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, [this, socket] {
            // Takes in what arrived just before the close. It must come before the removal, since
            // read finds the framer through links_.
            read(socket);
            links_.remove_if([socket](const Link& l) { return l.socket == socket; });
            socket->deleteLater();
            if (onClosed)
                onClosed();
        });
        if (onLinked)
            onLinked(QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort()));
    }
}

void StandinHost::read(QTcpSocket* socket)
{
    for (Link& link : links_) {
        if (link.socket != socket)
            continue;
        const QByteArray bytes = socket->readAll();
        if (bytes.isEmpty())
            return;
        if (&link == &links_.back())
            received_ += bytes;
        if (onBytes)
            onBytes(bytes);
        link.lines.Feed(
            bytes,
            [this](QByteArrayView line) {
                if (onLine)
                    onLine(line.toByteArray());
                return true;
            },
            [] { return true; }); // a long line comes in pieces: nothing is dropped
    }
}

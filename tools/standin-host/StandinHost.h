// The host application as the plug-in sees it: a listener on 127.0.0.1:6918 that takes the
// plug-in's registration and sends it the host's lines. The standin-host program wraps it in a
// console; the whole-program tests use it in their own process.
#pragma once

#include "platform/LineFramer.h"

#include <QByteArray>
#include <QString>
#include <QTcpServer>
#include <functional>
#include <list>

class QTcpSocket;

class StandinHost {
public:
    static constexpr quint16 DefaultPort = 6918;

    StandinHost();
    ~StandinHost();
    StandinHost(const StandinHost&) = delete;
    StandinHost& operator=(const StandinHost&) = delete;

    // Port 0 picks a free one (see Port()).
    bool Listen(quint16 port = DefaultPort);
    quint16 Port() const { return server_.serverPort(); }
    QString ErrorString() const { return server_.errorString(); }

    // Pumps events until a plug-in has linked.
    bool WaitLinked(int timeoutMs = 3000);
    bool Linked() const { return !links_.empty(); }
    // To every linked plug-in, as they are: whole lines, pieces of one, several at once.
    void Send(const QByteArray& bytes);
    // Closes every link; the listener stays, so a plug-in started later links anew.
    void CloseLink();
    // What the newest link has sent, byte for byte.
    const QByteArray& Received() const { return received_; }

    std::function<void(const QString& peer)> onLinked;
    std::function<void(const QByteArray& bytes)> onBytes;
    // Each line of a link, CR LF cut off (a line over 64 KiB comes in pieces).
    std::function<void(const QByteArray& line)> onLine;
    std::function<void()> onClosed;

private:
    struct Link {
        QTcpSocket* socket;
        LineFramer lines;
    };

    void accept();
    void read(QTcpSocket* socket);

    QTcpServer server_;
    std::list<Link> links_;
    QByteArray received_;
};

// A stand-in for the host application: accepts the plug-in on 127.0.0.1:6918, prints what it
// says, and sends the show request "OPTION" each time Enter is pressed on standard input.
#include "platform/CodePage932.h"
#include "platform/LineFramer.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdio>
#include <list>
#include <vector>
#include <unistd.h>

namespace {

constexpr quint16 DefaultPort = 6918;
constexpr qsizetype LineLimit = 64 * 1024; // a longer line is printed in pieces
constexpr char ShowRequest[] = "OPTION\r\n";

// The flush matters when stdout is a pipe or a file: stdio would otherwise hold the text back, and
// a program waiting for a line would not see it.
void Print(const QString& text)
{
    std::fputs((text + '\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

class StandinHost {
public:
    bool Listen(quint16 port)
    {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] { accept(); });
        if (!server_.listen(QHostAddress::LocalHost, port)) {
            std::fprintf(stderr, "standin-host: cannot listen on 127.0.0.1:%u: %s\n", unsigned(port),
                         server_.errorString().toLocal8Bit().constData());
            return false;
        }
        // Asks the server for its port instead of printing the argument, because with port 0 the
        // system chooses the number.
        Print(QStringLiteral("listening on 127.0.0.1:%1").arg(server_.serverPort()));
        return true;
    }

    // Expects a line already stripped of its line ending and outer blanks; an empty one stands for
    // Enter. The request goes to each connected socket, and write only queues it, so the bytes
    // leave once the event loop runs.
    void Command(const QByteArray& line)
    {
        if (line.isEmpty()) {
            if (links_.empty())
                Print(QStringLiteral("no plug-in connected; OPTION not sent"));
            for (Link& link : links_)
                link.socket->write(ShowRequest);
            if (!links_.empty())
                Print(QStringLiteral("sent: OPTION"));
        } else if (line == "close") {
            if (links_.empty())
                Print(QStringLiteral("no plug-in connected"));
            // disconnectFromHost may emit disconnected at once, which removes the link from the list.
            std::vector<QTcpSocket*> sockets;
            for (Link& link : links_)
                sockets.push_back(link.socket);
            // The copied pointers stay valid through this loop even if a link is removed
            // meanwhile, since the disconnected handler frees its socket with deleteLater and not
            // at once.
            for (QTcpSocket* socket : sockets)
                socket->disconnectFromHost();
        } else {
            Print(QStringLiteral("unknown command (Enter sends OPTION, \"close\" closes the link)"));
        }
    }

private:
    // Each connection has its own framer, so an unfinished line from one socket is not mixed with
    // bytes from another.
    struct Link {
        QTcpSocket* socket;
        LineFramer lines{LineLimit, LineFramer::Overlong::Split};
    };

    void accept()
    {
        // One newConnection signal may stand for several waiting connections, so the queue is
        // emptied here.
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            links_.push_back({socket});
            Print(QStringLiteral("connected: %1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort()));
            QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] { read(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, [this, socket] {
                // Bytes that arrived just before the close are printed first. This has to come
                // before remove_if, because read finds the framer through links_ and does nothing
                // for a socket that is no longer listed.
                read(socket);
                Print(QStringLiteral("closed: the link to the plug-in is gone"));
                links_.remove_if([socket](const Link& l) { return l.socket == socket; });
                socket->deleteLater();
            });
        }
    }

    void read(QTcpSocket* socket)
    {
        for (Link& link : links_) {
            if (link.socket != socket)
                continue;
            link.lines.Append(socket->readAll());
            // A chunk from TCP can hold several lines or only part of one, so Next is called until
            // it yields something other than a line. Decoding waits until after framing, as a
            // two-byte character may be cut between chunks.
            for (LineFramer::Item item; (item = link.lines.Next()).kind == LineFramer::Item::Line;) {
                const QString line = CodePage932::ToUnicode(item.line);
                // The prefix changes only the printed label. The space counts: a line starting
                // with JOINED is shown as received.
                Print((line.startsWith(QLatin1String("JOIN ")) ? QStringLiteral("registered: ")
                                                                 : QStringLiteral("received: "))
                      + line);
            }
        }
    }

    QTcpServer server_;
    std::list<Link> links_;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    quint16 port = DefaultPort;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        // Starts false for each argument, so an unknown option, a --port without a value and a
        // number above 65535 all end in the usage text.
        bool ok = false;
        if ((args[i] == "--port" || args[i] == "-p") && i + 1 < args.size())
            port = args[++i].toUShort(&ok);
        if (!ok) {
            std::fprintf(stderr, "usage: standin-host [--port N]   (default port %u; 0 picks a free one)\n",
                         unsigned(DefaultPort));
            return 2;
        }
    }

    Print(QStringLiteral("press Enter to send OPTION (the plug-in shows its window); type close to close the link"));
    // "listening on" comes last: whoever waits for it knows the port is open.
    StandinHost host;
    if (!host.Listen(port))
        return 1;

    // Lives outside the handler to keep an unfinished line between reads: "clo" followed by "se"
    // and a line feed still makes one close command.
    QByteArray input;
    QSocketNotifier stdinNotifier(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&stdinNotifier, &QSocketNotifier::activated, [&] {
        char chunk[4096];
        // Reads once per signal, since a second read could block the event loop; the notifier
        // fires again while more input waits.
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            // End of input: go on serving the link until killed.
            stdinNotifier.setEnabled(false);
            return;
        }
        input.append(chunk, n);
        for (qsizetype lf; (lf = input.indexOf('\n')) >= 0;) {
            QByteArray line = input.first(lf);
            input.remove(0, lf + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            // Trimming makes a line of blanks count as Enter, so it sends OPTION too.
            host.Command(line.trimmed());
        }
    });
    return app.exec();
}

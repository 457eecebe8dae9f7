// A stand-in for the host application: accepts the plug-in on 127.0.0.1:6918, prints what it
// says, and sends the show request "OPTION" each time Enter is pressed on standard input.
#include "StandinHost.h"

#include "platform/CodePage932.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

namespace {

// Lets a person play the host from a terminal. Arguments are checked first, then the callbacks
// that print link events are set, and only then does the host listen, so no connection goes
// unreported. After that one event loop serves both the sockets and standard input, where complete
// typed lines go through Command and, for send, through Unescape to the linked plug-ins.
constexpr char ShowRequest[] = "OPTION\r\n";
constexpr char Usage[] = "usage: standin-host [--port N] [--bytes]\n"
                         "  --port N  listen on N (default %u; 0 picks a free one)\n"
                         "  --bytes   also print what arrives as it arrives, in hex (\"bytes: 4a4f...\")\n";

void Print(const QString& text)
{
    std::fputs((text + '\n').toUtf8().constData(), stdout);
    // Output to a pipe is buffered in blocks, so without the flush a program reading it would wait
    // for lines already printed.
    std::fflush(stdout);
}

// "\r", "\n", "\\" and "\xHH" in a typed line stand for those bytes, so a line can carry line
// ends, pieces of lines and any byte.
QByteArray Unescape(const QByteArray& text)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        const QByteArray digits = text.mid(i + 1, 2);
        bool hex = false;
        // Both digits must be present and valid: \x4a gives the byte for J and skips the two
        // digits. Otherwise hex stays false, and \xZ1 comes out as the text xZ1.
        const char byte = next == 'x' && digits.size() == 2 ? char(digits.toUShort(&hex, 16)) : 0;
        if (hex) {
            out += byte;
            i += 2;
        } else {
            // An unknown escape loses only its backslash, which is also how a doubled backslash
            // becomes a single one.
            out += next == 'r' ? '\r' : next == 'n' ? '\n' : next;
        }
    }
    return out;
}

void Command(StandinHost& host, const QByteArray& line)
{
    if (line.isEmpty() || line.startsWith("send ")) {
        if (!host.Linked()) {
            Print(QStringLiteral("no plug-in connected; nothing sent"));
            return;
        }
        // The 5 is the length of "send " with its blank. No line end is added to typed text, so a
        // full line needs \r\n written at its end.
        const QByteArray bytes = line.isEmpty() ? QByteArray(ShowRequest) : Unescape(line.sliced(5));
        host.Send(bytes);
        Print(QStringLiteral("sent: ") + QString::fromLatin1(line.isEmpty() ? "OPTION" : line.sliced(5)));
    } else if (line == "close") {
        if (!host.Linked())
            Print(QStringLiteral("no plug-in connected"));
        host.CloseLink();
    } else {
        Print(QStringLiteral("unknown command (Enter sends OPTION, \"send TEXT\" sends TEXT with \\r \\n \\xHH, "
                             "\"close\" closes the link)"));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    quint16 port = StandinHost::DefaultPort;
    bool bytes = false;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        // Stays false for an unknown argument, for --port without a value and for a number that
        // does not fit 16 bits, such as 70000. Each of these ends in the usage text.
        bool ok = false;
        if ((args[i] == "--port" || args[i] == "-p") && i + 1 < args.size())
            port = args[++i].toUShort(&ok);
        else if (args[i] == "--bytes")
            ok = bytes = true;
        if (!ok) {
            std::fprintf(stderr, Usage, unsigned(StandinHost::DefaultPort));
            return 2;
        }
    }

    StandinHost host;
    host.onLinked = [](const QString& peer) { Print(QStringLiteral("connected: ") + peer); };
    host.onClosed = [] { Print(QStringLiteral("closed: the link to the plug-in is gone")); };
    host.onLine = [](const QByteArray& bytesOfLine) {
        const QString line = CodePage932::ToUnicode(bytesOfLine);
        Print((line.startsWith(QLatin1String("JOIN ")) ? QStringLiteral("registered: ") : QStringLiteral("received: ")) +
              line);
    };
    if (bytes)
        host.onBytes = [](const QByteArray& arrived) { Print(QStringLiteral("bytes: ") + arrived.toHex()); };

    Print(QStringLiteral("press Enter to send OPTION (the plug-in shows its window); type close to close the link"));
    // "listening on" comes last: whoever waits for it knows the port is open.
    if (!host.Listen(port)) {
        std::fprintf(stderr, "standin-host: cannot listen on 127.0.0.1:%u: %s\n", unsigned(port),
                     host.ErrorString().toLocal8Bit().constData());
        return 1;
    }
    // Asks the host for the port instead of printing the argument, because 0 is replaced by the
    // port actually chosen.
    Print(QStringLiteral("listening on 127.0.0.1:%1").arg(host.Port()));

    QByteArray input;
    QSocketNotifier stdinNotifier(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&stdinNotifier, &QSocketNotifier::activated, [&] {
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            // End of input: go on serving the link until killed.
            stdinNotifier.setEnabled(false);
            return;
        }
        input.append(chunk, n);
        // One read may bring several lines or only part of one. Complete lines are handled here in
        // order, and the rest waits in input for the next read.
        for (qsizetype lf; (lf = input.indexOf('\n')) >= 0;) {
            QByteArray line = input.first(lf);
            input.remove(0, lf + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            // Blanks at both ends are dropped, so a line of blanks counts as plain Enter. To send
            // a blank at the end, type it as \x20.
            Command(host, line.trimmed());
        }
    });
    return app.exec();
}

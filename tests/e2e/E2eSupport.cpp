// The whole-program fixture's parts (see E2eSupport.h).
#include "E2eSupport.h"

#include "platform/CodePage932.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

// Supplies the waiting, server and client parts of the whole-program tests. The program, the raw
// peers and the test share one thread, so sockets and timers advance only while WaitUntil() pumps
// events, and the other waits are built on it. ngircd runs as a separate process from a
// configuration written just before it starts. RawPeer gathers received lines in a list and
// searches it from a read position that only moves forward. WaitUntil() tests the condition before
// the clock, so a timeout of 0 checks the present state without pumping.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() >= timeoutMs)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

void PumpFor(int ms)
{
    WaitUntil([] { return false; }, ms);
}

// The key includes its colon. For "VmRSS:   5120 kB" the rest is trimmed to "5120 kB" and its
// first word gives 5120. The result is -1 if the file cannot be opened or has no such line.
static long statusKib(const char* key)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLong();
    return -1;
}

long RssKib() { return statusKib("VmRSS:"); }
long PeakRssKib() { return statusKib("VmHWM:"); }

SharedTempDir::SharedTempDir()
{
    // A QTemporaryDir is accessible to its owner alone, while the server may run as another user
    // and has to write its PID file here.
    QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                           | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther
                                           | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup);
}

Ngircd::Ngircd(const QString& folder) : folder_(folder) {}

Ngircd::~Ngircd() { Stop(); }

bool Ngircd::Start(const NgircdOptions& options)
{
    QFile conf(folder_ + "/ngircd.conf");
    conf.open(QIODevice::WriteOnly);
    conf.write("[Global]\n"
               "Name = irc.test.local\n"
               "Info = parlavo test server\n"
               "AdminInfo1 = test\nAdminInfo2 = test\nAdminEMail = test@test.local\n"
               "Listen = 127.0.0.1,::1\n"
               "Ports = 6667\n");
    // Without a phrase ngircd reads the file, and a missing file ends the welcome with 422.
    conf.write(options.motd ? "MotdPhrase = test\n" : "MotdFile = " + folder_.toLocal8Bit() + "/no-such-motd\n");
    conf.write("PidFile = " + folder_.toLocal8Bit() + "/ngircd.pid\n");
    conf.write("[Limits]\n"
               "MaxConnectionsIP = 0\n"
               "MaxPenaltyTime = 0\n"
               "[Options]\n"
               "DNS = no\nIdent = no\nPAM = no\n");
    if (!options.tlsCertFile.isEmpty())
        conf.write("[SSL]\nCertFile = " + options.tlsCertFile.toLocal8Bit() + "\nKeyFile = "
                   + options.tlsKeyFile.toLocal8Bit() + "\nPorts = " + QByteArray::number(NgircdTlsPort) + "\n");
    // Closing flushes the file, which must be complete before ngircd reads it.
    conf.close();

    // Both streams share one file; appending keeps them from overwriting each other and preserves
    // the output of an earlier start.
    process_.setStandardOutputFile(folder_ + "/ngircd.log", QIODevice::Append);
    process_.setStandardErrorFile(folder_ + "/ngircd.log", QIODevice::Append);
    // With -n the server stays in the foreground, so process_ is the server itself and Stop() can
    // kill it.
    process_.start("ngircd", {"-n", "-f", folder_ + "/ngircd.conf"});
    if (!process_.waitForStarted(5000))
        return false;
    // A started process may not be listening yet, so the port is probed until a connection
    // succeeds.
    return WaitUntil(
        [] {
            QTcpSocket probe;
            probe.connectToHost("127.0.0.1", NgircdPort);
            const bool up = probe.waitForConnected(200);
            probe.abort();
            return up;
        },
        5000);
}

void Ngircd::Stop()
{
    // Makes a second call harmless, such as the destructor's after an explicit Stop().
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.kill();
    process_.waitForFinished(5000);
}

RawPeer::RawPeer() : socket_(std::make_unique<QTcpSocket>())
{
    // The handler holds this, so a RawPeer has to stay at its address.
    QObject::connect(socket_.get(), &QTcpSocket::readyRead, [this] { read(); });
}

bool RawPeer::Connect(quint16 port, const QString& host, const QString& source)
{
    // The local address has to be bound before connecting.
    if (!source.isEmpty() && !socket_->bind(QHostAddress(source)))
        return false;
    socket_->connectToHost(host, port);
    return WaitUntil([this] { return socket_->state() == QAbstractSocket::ConnectedState; }, 3000);
}

bool RawPeer::Login(const QByteArray& nick)
{
    if (!Connected() && !Connect())
        return false;
    Send("NICK " + nick);
    Send("USER peer 0 * :raw peer");
    // 376 ends the message of the day; 422 comes instead when there is none.
    return WaitLine([](const QByteArray& l) { return l.contains(" 376 ") || l.contains(" 422 "); }).has_value();
}

bool RawPeer::Join(const QByteArray& channel)
{
    Send("JOIN " + channel);
    // 366 ends the name list that follows a successful join.
    return WaitLine([](const QByteArray& l) { return l.contains(" 366 "); }).has_value();
}

void RawPeer::Send(const QByteArray& line) { SendRaw(line + "\r\n"); }

void RawPeer::SendRaw(const QByteArray& bytes)
{
    socket_->write(bytes);
    socket_->flush();
}

void RawPeer::Disconnect()
{
    socket_->disconnectFromHost();
    WaitUntil([this] { return socket_->state() == QAbstractSocket::UnconnectedState; }, 2000);
}

bool RawPeer::Connected() const { return socket_->state() == QAbstractSocket::ConnectedState; }

void RawPeer::read()
{
    pending_ += socket_->readAll();
    // An unfinished tail stays in pending_: "ab\r\ncd" yields the line "ab" and keeps "cd" until
    // its CR LF arrives.
    for (qsizetype end; (end = pending_.indexOf("\r\n")) >= 0;) {
        lines_.append(pending_.left(end));
        pending_.remove(0, end + 2);
    }
}

std::optional<QByteArray> RawPeer::WaitLine(const std::function<bool(const QByteArray&)>& match, int timeoutMs)
{
    std::optional<QByteArray> found;
    WaitUntil(
        [&] {
            // Lines that do not match are passed over for good, so waits have to be written in the
            // order the lines arrive.
            for (; readPos_ < lines_.size(); ++readPos_)
                if (match(lines_[readPos_])) {
                    found = lines_[readPos_++];
                    return true;
                }
            return false;
        },
        timeoutMs);
    return found;
}

std::optional<QByteArray> RawPeer::WaitContaining(const QByteArray& piece, int timeoutMs)
{
    return WaitLine([&](const QByteArray& l) { return l.contains(piece); }, timeoutMs);
}

void WriteIni(const QString& folder, const QString& nick, const QString& fontName, const QString& fontSize)
{
    QFile ini(folder + "/Parlavo.ini");
    ini.open(QIODevice::WriteOnly);
    // The three values are filled in by one arg() call, so a "%2" inside a nickname is not
    // replaced in turn.
    ini.write(CodePage932::FromUnicode(
        QStringLiteral("[Parlavo]\r\nNick=%1\r\nFontName=%2\r\nFontSize=%3\r\n").arg(nick, fontName, fontSize)));
}

QByteArray ReadFileBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty result as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

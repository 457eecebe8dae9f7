// The whole-program fixture's parts: a real ngircd, a raw IRC peer, the stand-in host of tools/standin-host.
#pragma once

#include "standin-host/StandinHost.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>

inline constexpr quint16 NgircdPort = 6667;
inline constexpr quint16 NgircdTlsPort = 6697;
inline constexpr quint16 HostLinkPort = StandinHost::DefaultPort;
inline const QString MainCaption = QStringLiteral("Quivera 雑談プラグイン");

// Pumps events (ours and the program's, they share the thread) until done() or the time is up.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs);
// Pumps events for a while, for checks that something does not happen.
void PumpFor(int ms);

// Resident and peak resident memory of this process, in KiB.
long RssKib();
long PeakRssKib();

// A folder that ngircd, which drops to "nobody" when started as root, can write into.
class SharedTempDir {
public:
    SharedTempDir();
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

struct NgircdOptions {
    bool motd = true; // false: no MOTD, so the welcome ends with 422
    // Also TLS on NgircdTlsPort with this certificate and key.
    QString tlsCertFile;
    QString tlsKeyFile;
};

// ngircd in the foreground on 127.0.0.1:6667 and [::1]:6667 (and 6697 with TLS when asked), DNS and ident lookups off, no
// flood throttling.
class Ngircd {
public:
    explicit Ngircd(const QString& folder);
    ~Ngircd();
    bool Start(const NgircdOptions& options = {});  // returns once the port answers
    void Stop();   // kills it: every client sees its connection drop

private:
    QString folder_;
    QProcess process_;
};

// A client that speaks raw IRC from the test; lines are kept as bytes, CR LF cut off.
class RawPeer {
public:
    RawPeer();
    // source: the local address to connect from (another loopback address than the program's).
    bool Connect(quint16 port = NgircdPort, const QString& host = QStringLiteral("127.0.0.1"),
                 const QString& source = {});
    // PASS-less registration; true once the welcome's end (376) has come.
    bool Login(const QByteArray& nick);
    bool Join(const QByteArray& channel);
    void Send(const QByteArray& line);  // CR LF is added
    void SendRaw(const QByteArray& bytes);
    void Disconnect();
    // The first line from the read position on that matches; the position moves past it.
    std::optional<QByteArray> WaitLine(const std::function<bool(const QByteArray&)>& match, int timeoutMs = 5000);
    std::optional<QByteArray> WaitContaining(const QByteArray& piece, int timeoutMs = 5000);
    bool Connected() const;
    const QList<QByteArray>& Lines() const { return lines_; }

private:
    void read();

    std::unique_ptr<QTcpSocket> socket_;
    QByteArray pending_;
    QList<QByteArray> lines_;
    qsizetype readPos_ = 0;
};

// Writes Parlavo.ini as the program's own save would: code page 932, CR LF.
void WriteIni(const QString& folder, const QString& nick, const QString& fontName = QStringLiteral("ＭＳ ゴシック"),
              const QString& fontSize = QStringLiteral("9"));
QByteArray ReadFileBytes(const QString& path);

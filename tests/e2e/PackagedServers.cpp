// The packaged servers (see PackagedServers.h).
#include "PackagedServers.h"

#include "E2eSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString ServersDir = QStringLiteral(PARLAVO_SERVERS_DIR);
// Probes come from an address no test uses: hybrid throttles an address that connects twice within 2 s.
const QString ProbeSource = QStringLiteral("127.0.0.99");

// One attempt of at most 200 ms that proves only that TCP connects; no IRC line is sent. Callers
// repeat it until it succeeds or their own limit runs out.
bool PortAnswers(const QString& address)
{
    QTcpSocket probe;
    // The source address has to be bound before connecting, or the system picks one itself and the
    // probe could use up a test address's allowance.
    probe.bind(QHostAddress(ProbeSource));
    probe.connectToHost(address, NgircdPort);
    const bool up = probe.waitForConnected(200);
    probe.abort();
    return up;
}

} // namespace

QString PackagedServersMissing()
{
    // isExecutable() is also false for a file that does not exist. Only the first missing binary
    // is reported.
    for (const char* binary : {"/ircd-hybrid/usr/sbin/ircd-hybrid", "/ircd-irc2/usr/sbin/ircd"})
        if (!QFileInfo(ServersDir + binary).isExecutable())
            return ServersDir + binary
                   + " is missing: the build's step scripts/fetch-servers did not run or could not download it";
    return {};
}

PackagedServer::PackagedServer(const QString& folder, const QString& package) : folder_(folder), package_(package) {}

// Covers a test that returns early from a failed assertion: a server left running would keep port
// 6667 from the next one.
PackagedServer::~PackagedServer() { Stop(); }

void PackagedServer::Stop()
{
    // Makes a second call do nothing, as when a test has stopped the server and the destructor
    // follows.
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.kill();
    process_.waitForFinished(5000);
}

QByteArray PackagedServer::Output() const { return ReadFileBytes(folder_ + "/" + package_ + ".out"); }

// The path is relative to etc/: "ircd/ircd.conf" first creates folder_/etc/ircd, then the file in
// it. An existing file is replaced, and a failed open or a short write gives false.
bool PackagedServer::WriteEtc(const QString& path, const QByteArray& bytes) const
{
    const QString full = folder_ + "/etc/" + path;
    QDir().mkpath(QFileInfo(full).path());
    QFile f(full);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool PackagedServer::Run(const QStringList& command, bool asNobody, const QString& address)
{
    // Lookups of a client's name go to the test's resolver, which says at once that there is none.
    if (!WriteEtc("resolv.conf", "nameserver 127.0.0.1\n"))
        return false;
    // The helper's own arguments come first (package tree, etc, state, the optional flag), then
    // the server's command.
    QStringList args{ServersDir + "/" + package_, folder_ + "/etc", folder_ + "/state"};
    if (asNobody)
        args << "--as-nobody";
    // Both streams append to one file, so neither cuts off what the other wrote, and Output()
    // reads them together.
    process_.setStandardOutputFile(folder_ + "/" + package_ + ".out", QIODevice::Append);
    process_.setStandardErrorFile(folder_ + "/" + package_ + ".out", QIODevice::Append);
    process_.start(QStringLiteral(PARLAVO_IRCD_RUN), args + command);
    if (!process_.waitForStarted(5000))
        return false;
    // A server that exits early ends the wait at once instead of using up the 10 s; the second
    // state check then turns that into false, even if something else answered on the port.
    return WaitUntil([&] { return process_.state() != QProcess::Running || PortAnswers(address); }, 10000)
        && process_.state() == QProcess::Running;
}

Hybrid::Hybrid(const QString& folder) : PackagedServer(folder, QStringLiteral("ircd-hybrid")) {}

bool Hybrid::Start()
{
    // Debian's ircd.conf in its values. Its first auth block puts 127.0.0.1 into the operators'
    // class, which may flood, and its second needs ident; every client here comes from loopback
    // and no ident server answers, so one block for all, with the users' class.
    const QByteArray conf =
        "serverinfo {\n"
        "  name = \"hybrid.test.local\"; description = \"parlavo test server\";\n"
        "  network_name = \"debian\"; network_description = \"This is My Network\";\n"
        "  hub = no; default_max_clients = 512; max_topic_length = 300;\n"
        // Debian says 15; 9 is hybrid's own and its networks'.
        "  max_nick_length = 9;\n"
        "};\n"
        "admin { name = \"test\"; description = \"Main Server Administrator\"; email = \"<root@localhost>\"; };\n"
        "class {\n"
        "  name = \"users\"; ping_time = 90 seconds; number_per_ip_local = 2; number_per_ip_global = 8;\n"
        "  max_number = 100; cidr_bitlen_ipv4 = 24; cidr_bitlen_ipv6 = 120; number_per_cidr = 16;\n"
        "  sendq = 100 kbytes; recvq = 2560 bytes;\n"
        "};\n"
        "listen { host = \"127.0.0.1\"; port = 6667; host = \"127.0.0.2\"; port = 6667; };\n"
        "auth { user = \"*@*\"; class = \"users\"; };\n"
        "general {\n"
        "  disable_auth = yes; invisible_on_connect = yes; default_floodcount = 10; default_floodtime = 1 second;\n"
        "  anti_nick_flood = yes; max_nick_changes = 5; max_nick_time = 20 seconds;\n"
        "  pace_wait_simple = 1 second; pace_wait = 10 seconds; ping_cookie = no; max_targets = 4;\n"
        "  throttle_count = 1; throttle_time = 2 seconds;\n"
        "};\n"
        "log { use_logging = yes; };\n";
    // Both files must be in place before Run(), since the server reads them as it starts.
    if (!resolver_.Start() || !WriteEtc("ircd-hybrid/ircd.conf", conf)
        || !WriteEtc("ircd-hybrid/ircd.motd", "parlavo test server\n"))
        return false;
    // A prefix for the files the server writes: with the folder /tmp/t the log is
    // /tmp/t/hybrid.log, so runs in different folders share nothing.
    const QString f = folder_ + "/hybrid.";
    // It refuses to run as root.
    return Run({"/usr/sbin/ircd-hybrid", "-foreground", "-logfile", f + "log", "-pidfile", f + "pid", "-klinefile",
                f + "kline", "-dlinefile", f + "dline", "-xlinefile", f + "xline", "-resvfile", f + "resv"},
               true, QStringLiteral("127.0.0.1"));
}

Irc2::Irc2(const QString& folder, Irc2Options options)
    : PackagedServer(folder, QStringLiteral("ircd-irc2")), options_(std::move(options))
{
}

// Builds the configuration from the shipped one by replacing text. replace() changes nothing and
// reports nothing when its pattern is absent, so the patterns must match the shipped lines
// exactly.
bool Irc2::Start()
{
    QFile shipped(ServersDir + "/ircd-irc2/etc/ircd/ircd.conf");
    if (!shipped.open(QIODevice::ReadOnly))
        return false;
    QByteArray conf = shipped.readAll();
    conf.replace("\nM%irc.localhost%%", "\nM%" + options_.name + "%%");
    conf.replace("%%000A\n", "%%" + options_.sid + "\n");
    conf.replace("\nP%%%%6667%", "\nP%" + options_.address + "%%%6667%");
    if (!WriteEtc("ircd/ircd.conf", conf + options_.moreLines))
        return false;
    // -t: in the foreground.
    return Run({"/usr/sbin/ircd", "-t"}, false,
               options_.address.isEmpty() ? QStringLiteral("127.0.0.1") : QString::fromLatin1(options_.address));
}

// Each server has its own folder, so configuration, state and output stay apart. The link words
// cross over: the C line of one side must carry the word in the other side's N line, linkb from
// first to second and linka the other way. Only the first server's C line names a port.
LinkedIrc2::LinkedIrc2(const QString& folder)
    : server_{Irc2(folder + "/irc2a",
                   {.address = "127.0.0.1",
                    // A class for the link that tries every 2 s; the first server connects.
                    .moreLines = "Y%3%90%2%1%512000%%%\n"
                                 "C%127.0.0.2%linkb%irc2b.test.local%6667%3%%\n"
                                 "N%127.0.0.2%linka%irc2b.test.local%%3%%\n"
                                 "H%*%*%irc2b.test.local%%\n"}),
              Irc2(folder + "/irc2b",
                   {.name = "irc2b.test.local",
                    .sid = "000B",
                    .address = "127.0.0.2",
                    .moreLines = "Y%3%90%2%1%512000%%%\n"
                                 "C%127.0.0.1%linka%irc2.test.local%%3%%\n"
                                 "N%127.0.0.1%linkb%irc2.test.local%%3%%\n"
                                 "H%*%*%irc2.test.local%%\n"})}
{
}

// The order matters: the resolver serves both servers, and a failure at any step skips the rest.
bool LinkedIrc2::Start()
{
    return resolver_.Start() && server_[0].Start() && server_[1].Start() && WaitUntil([this] { return Linked(); }, 30000);
}

// Logs a client in to the first server and asks for LINKS, which answers with a 364 line per known
// server and a closing 365.
bool LinkedIrc2::Linked()
{
    // A nickname of its own each time: the server may not yet have seen the last probe go.
    RawPeer probe;
    if (!probe.Connect(NgircdPort, QStringLiteral("127.0.0.1"), ProbeSource)
        || !probe.Login("probe" + QByteArray::number(++probes_)))
        return false;
    probe.Send("LINKS");
    const std::optional<QByteArray> end = probe.WaitContaining(" 365 ", 2000);
    bool other = false;
    // The first server lists itself too, but "irc2.test.local" does not contain
    // "irc2b.test.local", so only the second one counts.
    for (const QByteArray& line : probe.Lines())
        other = other || (line.contains(" 364 ") && line.contains("irc2b.test.local"));
    probe.Disconnect();
    // Spaces out the logins while Start() keeps asking; a successful probe returns without the
    // pause.
    if (!other)
        PumpFor(500);
    return end && other;
}

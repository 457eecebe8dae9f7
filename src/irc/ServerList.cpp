// The server list: parsing "host[:port]" entries and taking them in turn.
#include "irc/ServerList.h"

#include <QHostAddress>
#include <algorithm>
#include <optional>

namespace {

// Used only when the constructor is handed an empty list; Parse fills an empty list itself, with
// its caller's default port.
constexpr quint16 FallbackPort = 6667;

// Writes port only on success, so a caller's default survives a refusal. Empty text fails the
// conversion, which is why "host:" is refused rather than given the default.
bool ParsePort(QStringView text, quint16& port)
{
    bool ok = false;
    const uint number = text.toUInt(&ok);
    if (!ok || number < 1 || number > 65535)
        return false;
    port = quint16(number);
    return true;
}

// One entry, or nothing when it makes no sense.
std::optional<ServerAddress> ParseEntry(QStringView entry, quint16 defaultPort)
{
    ServerAddress server{QString(), defaultPort};
    // For "[::1]:6667" close is 4, so the host is "::1" and the rest ":6667"; after the bracket
    // only nothing or a colon and a valid port may follow.
    if (entry.startsWith(u'[')) {
        const qsizetype close = entry.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        server.host = entry.sliced(1, close - 1).toString();
        const QStringView rest = entry.sliced(close + 1);
        if (!rest.isEmpty() && (!rest.startsWith(u':') || !ParsePort(rest.sliced(1), server.port)))
            return std::nullopt;
    } else if (entry.count(u':') == 1) {
        const qsizetype colon = entry.indexOf(u':');
        server.host = entry.first(colon).toString();
        if (!ParsePort(entry.sliced(colon + 1), server.port))
            return std::nullopt;
    } else {
        // Two or more colons without brackets are all taken as address, so "::1:6667" keeps the
        // default port.
        server.host = entry.toString(); // a name, an IPv4 address, or a bare IPv6 address
    }
    if (server.host.isEmpty() || server.host.contains(u' '))
        return std::nullopt;
    // A host holding a colon must be a real IPv6 address; this refuses "a:b:c".
    if (server.host.contains(u':') && QHostAddress(server.host).protocol() != QAbstractSocket::IPv6Protocol)
        return std::nullopt;
    return server;
}

} // namespace

ServerList::ServerList(std::vector<ServerAddress> servers) : servers_(std::move(servers))
{
    // Current() indexes the list and Next() divides by its size, so it must never be empty.
    if (servers_.empty())
        servers_.push_back({QStringLiteral("127.0.0.1"), FallbackPort});
}

ServerList ServerList::Parse(const QString& text, quint16 defaultPort, QStringList* problems)
{
    std::vector<ServerAddress> servers;
    for (const QStringView piece : QStringView(text).split(u',')) {
        const QStringView entry = piece.trimmed();
        if (entry.isEmpty())
            continue;
        if (const std::optional<ServerAddress> server = ParseEntry(entry, defaultPort))
            servers.push_back(*server);
        else if (problems)
            problems->append(QStringLiteral("PARLAVO_IRC_SERVER: '%1' is not host[:port]").arg(entry));
    }
    if (servers.empty())
        servers.push_back({QStringLiteral("127.0.0.1"), defaultPort});
    return ServerList(std::move(servers));
}

// Replaces only the first entry whose host equals name exactly, case included; a second entry of
// that name stays.
void ServerList::Expand(const QString& name, const QStringList& addresses)
{
    const auto entry = std::find_if(servers_.begin(), servers_.end(), [&](const ServerAddress& s) { return s.host == name; });
    if (addresses.isEmpty() || entry == servers_.end())
        return;
    // Position and port are taken before the erase, which invalidates entry.
    const size_t at = size_t(entry - servers_.begin());
    const quint16 port = entry->port;
    std::vector<ServerAddress> expanded;
    for (const QString& address : addresses)
        expanded.push_back({address, port});
    servers_.erase(entry);
    servers_.insert(servers_.begin() + qsizetype(at), expanded.begin(), expanded.end());
    // Keeps the same server current when it lies behind the expanded entry: with entry 0 becoming
    // three addresses, current_ 1 becomes 3. When current_ equals at it stays, and so points to
    // the first address.
    if (current_ > at)
        current_ += expanded.size() - 1;
}

QString ServerList::Text() const
{
    QStringList entries;
    // IPv6 hosts get their brackets back, so that Parse can tell the port from the address.
    for (const ServerAddress& s : servers_)
        entries << (s.host.contains(u':') ? u'[' + s.host + u']' : s.host) + u':' + QString::number(s.port);
    return entries.join(u',');
}

// The servers to connect to, in turn: a failed or lost connection moves on to the next.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

struct ServerAddress {
    QString host;
    quint16 port = 0;
    bool operator==(const ServerAddress&) const = default;
};

class ServerList {
public:
    // "host[:port],host[:port],...": IPv6 addresses bare or in brackets ("[::1]:6667"); a server
    // without a port uses defaultPort. Entries that make no sense are described in problems and
    // left out; with none left, the list is "127.0.0.1".
    static ServerList Parse(const QString& text, quint16 defaultPort, QStringList* problems = nullptr);
    explicit ServerList(std::vector<ServerAddress> servers);

    const ServerAddress& Current() const { return servers_[current_]; }
    int Size() const { return int(servers_.size()); }
    const std::vector<ServerAddress>& Servers() const { return servers_; }
    void Next() { current_ = (current_ + 1) % servers_.size(); }
    // The entry of this host name becomes its addresses, each a server of its own; when it was
    // the current one, the first address is. Nothing changes for an empty list of addresses.
    void Expand(const QString& name, const QStringList& addresses);
    // The list as it stands, every entry with its port.
    QString Text() const;

private:
    std::vector<ServerAddress> servers_;
    size_t current_ = 0;
};

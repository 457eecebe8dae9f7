// What the IRC client reports to the layers above: what happened, in protocol terms, never how to show it.
#pragma once

#include "platform/Socket.h"

#include <QString>
#include <cstdint>
#include <variant>

// One struct per event; a new one goes into Any and gets a Present overload in the presenter
// (std::visit refuses to build without one).
namespace IrcEvent {

// The connection's state, in the order a connection goes through it.
struct Connecting {
    bool operator==(const Connecting&) const = default;
};
struct ConnectFailed { // no link within the connection wait; a retry is armed
    bool operator==(const ConnectFailed&) const = default;
};
struct LoggingIn { // the socket is up and the login goes out
    bool operator==(const LoggingIn&) const = default;
};
struct LoggedIn { // the welcome has ended
    QString serverHost;
    bool operator==(const LoggedIn&) const = default;
};
struct ConnectionError { // the link failed; a retry is armed
    TlsProblems tlsProblems; // empty unless a secure link was refused
    QString serverHost;
    bool operator==(const ConnectionError&) const = default;
};
struct Disconnected { // the server closed the link; a retry is armed
    bool operator==(const Disconnected&) const = default;
};
struct NotConnected { // a line could not be sent
    bool operator==(const NotConnected&) const = default;
};
struct NotInChannel { // a typed line was refused: we were kicked out
    bool operator==(const NotInChannel&) const = default;
};

// The server refused the login; the link is closed and no retry follows.
struct LoginRefused {
    enum class Why { NickInUse, NoNick, NickRefused };
    Why why;
    QString serverText; // the reply's trailing text
    bool operator==(const LoginRefused&) const = default;
};
struct CannotSend { // 404
    QString target;
    QString serverText;
    bool operator==(const CannotSend&) const = default;
};
struct ServerError { // the server's ERROR, its last word before it closes; once per connection
    QString reason;
    bool operator==(const ServerError&) const = default;
};
struct Kicked {
    QString by; // the kicker's nickname
    QString channel;
    QString reason;
    bool us = false;
    bool operator==(const Kicked&) const = default;
};
struct MembersChanged { // the channel's member count as counted from NAMES, JOIN, PART, QUIT and KICK
    int32_t count = 0;
    bool operator==(const MembersChanged&) const = default;
};

// Any PRIVMSG, before it is routed (shown, answered or dropped).
struct PrivmsgReceived {
    QString prefix;
    QString target;
    bool operator==(const PrivmsgReceived&) const = default;
};
// Texts from the server keep the line's final U+0000, as the log shows them; the other
// events' server texts come without it.
struct ChannelMessage {
    QString prefix;
    QString nick;
    QString target;
    QString text; // for an action, what follows "ACTION "
    bool action = false;
    bool operator==(const ChannelMessage&) const = default;
};
struct ChannelNotice {
    QString prefix;
    QString nick;
    QString target;
    QString text;
    bool operator==(const ChannelNotice&) const = default;
};
struct OwnLineSent { // a typed line went to the channel
    QString nick;
    QString text; // for an action, without "/me "
    bool action = false;
    bool operator==(const OwnLineSent&) const = default;
};

// Every received line as decoded, and the ones too long to keep.
struct LineReceived {
    QString line;
    bool operator==(const LineReceived&) const = default;
};
struct LineDropped {
    qsizetype limitBytes = 0;
    bool operator==(const LineDropped&) const = default;
};

using Any = std::variant<Connecting, ConnectFailed, LoggingIn, LoggedIn, ConnectionError, Disconnected,
                         NotConnected, NotInChannel, LoginRefused, CannotSend, ServerError, Kicked, MembersChanged,
                         PrivmsgReceived, ChannelMessage, ChannelNotice, OwnLineSent, LineReceived, LineDropped>;

} // namespace IrcEvent

// Where the IRC client reports; one object above implements it.
class IrcEvents {
public:
    virtual ~IrcEvents() = default;
    virtual void Report(const IrcEvent::Any& event) = 0;
};

// What the IRC client reports to the layers above: what happened, in protocol terms, never how to show it.
#pragma once

#include "platform/Socket.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <variant>

// One struct per event; a new one goes into Any and gets a Present overload in the presenter
// (std::visit refuses to build without one).
namespace IrcEvent {

// When the next attempt comes, and to which server.
struct RetryPlan {
    uint32_t delayMs = 30000; // as planned, without the few seconds of spread; 0: at once
    QString server;           // host:port of the next attempt
    bool otherServer = false; // the list holds more than the server of now
    bool operator==(const RetryPlan&) const = default;
};

// The connection's state, in the order a connection goes through it.
struct Connecting {
    bool operator==(const Connecting&) const = default;
};
struct ConnectFailed { // no link came about; a retry is armed
    SocketFailure why = SocketFailure::TimedOut; // TimedOut: the connection wait ran out
    TlsProblems tlsProblems;                     // why a secure link was refused
    QString host;
    QString server; // host:port
    int repeat = 1; // the same failure of the same server, this many times in a row
    RetryPlan retry;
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
    SocketFailure why = SocketFailure::Other;
    RetryPlan retry;
    bool operator==(const ConnectionError&) const = default;
};
struct Disconnected { // the server closed the link; a retry is armed
    RetryPlan retry;
    bool operator==(const Disconnected&) const = default;
};
// The server said nothing for too long: no welcome in time, or no answer to our PING. The link
// is closed and a retry is armed.
struct ServerSilent {
    bool welcomed = false;
    uint32_t silentMs = 0;
    RetryPlan retry;
    bool operator==(const ServerSilent&) const = default;
};
// A run of the same failure ended (a welcome, or another failure): how long it was.
struct FailuresRepeated {
    int count = 0;
    bool operator==(const FailuresRepeated&) const = default;
};
// Lines wait for the server to take them; 0 once none waits.
struct SendWaiting {
    int lines = 0;
    bool operator==(const SendWaiting&) const = default;
};
// The link went while lines waited: they were not sent.
struct SendDropped {
    int lines = 0;
    bool operator==(const SendDropped&) const = default;
};
struct SendRefused { // too much waits already: a line was neither sent nor kept
    bool operator==(const SendRefused&) const = default;
};
// The server refused our JOIN; we stay outside the channel until the connect button.
struct JoinRefused {
    enum class Why { Full, InviteOnly, Banned, NeedsKey, Unavailable };
    Why why;
    QString channel;
    QString serverText;
    bool operator==(const JoinRefused&) const = default;
};
struct NotConnected { // a line could not be sent
    bool operator==(const NotConnected&) const = default;
};
struct NotInChannel { // a typed line was refused: we were kicked out
    bool operator==(const NotInChannel&) const = default;
};

// The server refused the login; the link is closed and no retry follows.
struct LoginRefused {
    enum class Why { NickInUse, NoNick, NickRefused, NickUnavailable };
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
    QString nick; // who was kicked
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

// Lines to us alone and from us to one person.
struct PrivateMessage { // a PRIVMSG or NOTICE to our nickname
    QString prefix;
    QString nick;
    QString text; // for an action, what follows "ACTION "
    bool action = false;
    bool notice = false;
    bool fromServer = false; // the prefix names a server, not a person
    bool operator==(const PrivateMessage&) const = default;
};
struct PrivateSent { // "/msg", "/query" or "/notice" went out; a notice to the channel too
    QString target;
    QString text;
    bool notice = false;
    bool operator==(const PrivateSent&) const = default;
};

// What happens in the channel; the server's texts come without the line's final U+0000.
struct OwnJoined {
    QString channel;
    bool operator==(const OwnJoined&) const = default;
};
struct OwnParted {
    QString channel;
    bool operator==(const OwnParted&) const = default;
};
struct Joined {
    QString nick;
    bool operator==(const Joined&) const = default;
};
struct Parted {
    QString nick;
    QString reason;
    bool operator==(const Parted&) const = default;
};
struct Quit {
    QString nick;
    QString message;
    bool operator==(const Quit&) const = default;
};
struct NetSplit { // the QUITs of one split, as they came in one burst
    QString servers;
    QStringList nicks;
    bool operator==(const NetSplit&) const = default;
};
struct NickChanged {
    QString from;
    QString to;
    bool operator==(const NickChanged&) const = default;
};
// The server's word on our nickname: the 001's or a NICK of ours; MyNick already holds it.
struct OwnNickChanged {
    QString nick;
    bool asked = false; // the user's /nick: the stored nickname follows
    bool operator==(const OwnNickChanged&) const = default;
};
// The login's nickname was taken (or not to be had for a while): a second one is tried, once; the
// stored nickname stays what it is.
struct OtherNickTried {
    LoginRefused::Why why;
    QString nick;
    QString serverText;
    bool operator==(const OtherNickTried&) const = default;
};
struct NickRefusedInSession { // a /nick refused after the welcome; the link stays
    QString nick;
    bool inUse = false;
    QString serverText;
    bool operator==(const NickRefusedInSession&) const = default;
};
struct TopicChanged {
    QString nick;
    QString topic;
    bool operator==(const TopicChanged&) const = default;
};
struct TopicShown { // 332, or 331 with an empty topic
    QString topic;
    bool operator==(const TopicShown&) const = default;
};
struct TopicSetBy { // 333
    QString nick;
    qint64 secondsSinceEpoch = 0; // 0 when the server did not say
    bool operator==(const TopicSetBy&) const = default;
};
struct NamesListed { // the end of a names reply that /names asked for
    QString channel;
    QStringList shown; // with the marks of their modes
    bool operator==(const NamesListed&) const = default;
};

// Away and who is who.
struct AwayMessage { // 301: once per message of each person, and for every /whois
    QString nick;
    QString message;
    bool operator==(const AwayMessage&) const = default;
};
struct AwayChanged { // 305, 306
    bool away = false;
    bool operator==(const AwayChanged&) const = default;
};
struct WhoisReply {
    enum class Field { User, Server, Operator, Idle, Channels, Other };
    Field field = Field::Other;
    QString nick;
    QStringList values; // User: user, host, real name; Server: server, its info; Idle: seconds; Channels: the list; Other: the text
    bool operator==(const WhoisReply&) const = default;
};
struct NoSuchNick { // 401
    QString nick;
    bool operator==(const NoSuchNick&) const = default;
};
struct ServerRefused { // an error reply after the welcome that nothing else handles
    QString numeric;
    QStringList parameters; // between our nickname and the text
    QString serverText;
    bool operator==(const ServerRefused&) const = default;
};

// The message box's commands that send nothing.
struct CommandRefused {
    enum class Problem { Unknown, Usage, BadName, OtherChannel, NickTooLong };
    Problem problem = Problem::Unknown;
    QString command; // lower case, as the table names it; as typed for an unknown one
    QString word;    // the argument at fault
    int limit = 0;   // NickTooLong: the server's NICKLEN
    bool operator==(const CommandRefused&) const = default;
};
struct HelpAsked {
    bool operator==(const HelpAsked&) const = default;
};
struct QueryWithoutText { // "/query NICK": there is no window of its own
    QString nick;
    bool operator==(const QueryWithoutText&) const = default;
};

using Any = std::variant<Connecting, ConnectFailed, LoggingIn, LoggedIn, ConnectionError, Disconnected, ServerSilent,
                         FailuresRepeated, SendWaiting, SendDropped, SendRefused, JoinRefused, NotConnected,
                         NotInChannel, LoginRefused, OtherNickTried, CannotSend, ServerError, Kicked, MembersChanged,
                         PrivmsgReceived, ChannelMessage, ChannelNotice, OwnLineSent, LineReceived, LineDropped,
                         PrivateMessage, PrivateSent, OwnJoined, OwnParted, Joined, Parted, Quit, NetSplit, NickChanged,
                         OwnNickChanged, NickRefusedInSession, TopicChanged, TopicShown, TopicSetBy, NamesListed,
                         AwayMessage, AwayChanged, WhoisReply, NoSuchNick, ServerRefused, CommandRefused, HelpAsked,
                         QueryWithoutText>;

} // namespace IrcEvent

// Where the IRC client reports; one object above implements it.
class IrcEvents {
public:
    virtual ~IrcEvents() = default;
    virtual void Report(const IrcEvent::Any& event) = 0;
};

// The receiver: CR LF framing with a bounded buffer, then one short handler per command word.
#include "irc/IrcReceiver.h"

#include "irc/ChannelList.h"
#include "irc/ShownText.h"
#include "jisconv/JisConv.h"

#include <utility>

namespace {

// What servers allowed before 005 could say otherwise; a longer login nickname is tried cut to it.
constexpr qsizetype TraditionalNickLength = 9;

// Server texts go into our own sentences without the line's final U+0000.
QString Plain(QStringView text)
{
    return (text.endsWith(QChar(0)) ? text.chopped(1) : text).toString();
}

bool IsAscii(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// The line as the rest of the program may show it: no received field can break a log line.
// Fields with nothing to change (nearly all) are left alone, and the list of words is not
// detached for them: copying every line's fields cost more than looking at them.
void MakeShown(IrcLine& parsed)
{
    for (qsizetype i = 0; i < parsed.words.size(); ++i)
        if (!IsShownAsIs(parsed.words.at(i)))
            parsed.words[i] = ShownText(parsed.words.at(i));
    if (!IsShownAsIs(parsed.trailing))
        parsed.trailing = ShownText(parsed.trailing);
}

} // namespace

// Character 1 is never part of the head, so "PING :x" starts with the word "ING" and
// "ERROR :x" with "RROR": matched in word 0, as spelt, before any other.
// The channel's own words (353, JOIN, NICK, TOPIC, whois ...) are IrcChannel's.
const std::array<IrcReceiver::Command, 19> IrcReceiver::Commands = {{
    {u"ING", 0, 0, false, &IrcReceiver::OnPing},
    {u"RROR", 0, 0, false, &IrcReceiver::OnServerError},
    {u"001", 1, 0, false, &IrcReceiver::OnWelcome},
    {u"376", 1, 0, false, &IrcReceiver::OnEndOfMotd},
    {u"422", 1, 0, false, &IrcReceiver::OnEndOfMotd}, // a server without a MOTD ends its welcome here
    {u"433", 1, 0, false, &IrcReceiver::OnNickInUse},
    {u"431", 1, 0, false, &IrcReceiver::OnNickRefused},
    {u"432", 1, 0, false, &IrcReceiver::OnNickRefused},
    {u"436", 1, 0, false, &IrcReceiver::OnNickRefused},     // a collision: the server killed the nickname
    {u"437", 1, 0, false, &IrcReceiver::OnNickUnavailable}, // after a split: a nickname or a channel, for a while
    {u"471", 1, 2, false, &IrcReceiver::OnJoinRefused},
    {u"473", 1, 2, false, &IrcReceiver::OnJoinRefused},
    {u"474", 1, 2, false, &IrcReceiver::OnJoinRefused},
    {u"475", 1, 2, false, &IrcReceiver::OnJoinRefused},
    {u"pong", 1, 0, false, &IrcReceiver::OnPong},
    {u"461", 1, 2, false, &IrcReceiver::OnMissingParameter},
    {u"404", 1, 2, false, &IrcReceiver::OnCannotSend},
    {u"privmsg", 1, 1, true, &IrcReceiver::OnPrivmsgLine},
    {u"notice", 1, 1, true, &IrcReceiver::OnNoticeLine},
}};

IrcReceiver::IrcReceiver(Socket& wsIRC, IrcConnection& connection, IrcRouter& router, IrcEvents& events,
                         QString& myNick)
    : wsIRC_(wsIRC), connection_(connection), router_(router), events_(events), channel_(connection, events, myNick)
{
    // In bounded takes, so that a flood leaves room for the event loop between them.
    wsIRC_.onDataArrival = [this] { ReceiveBytes(wsIRC_.GetData(MaxReceivePassBytes)); };
    connection_.onNewConnection = [this] {
        DropPendingBytes();
        channel_.Reset();
    };
}

IrcReceiver::~IrcReceiver()
{
    wsIRC_.onDataArrival = nullptr;
    connection_.onNewConnection = nullptr;
}

void IrcReceiver::DropPendingBytes()
{
    IrcBuffer.Clear();
}

void IrcReceiver::ReceiveBytes(QByteArrayView data)
{
    // A nested run inside a SendLine pump takes the following lines, in order, once.
    IrcBuffer.Feed(
        data,
        [this](QByteArrayView line) {
            ProcessLine(JisToUnicode(line));
            return true;
        },
        [this] {
            events_.Report(IrcEvent::LineDropped{MaxReceivedLineBytes});
            return true;
        });
    channel_.FlushSplit();
}

void IrcReceiver::ProcessLine(const QString& line)
{
    connection_.Heard();
    events_.Report(IrcEvent::LineReceived{line});
    IrcLine parsed = ParseIrcLine(line);
    // A PING's token goes back as it came; everything else is handed on as it may be shown.
    if (parsed.words[0] != u"ING")
        MakeShown(parsed);
    // A line too short for a command word matches only in word 0. A command word of ASCII
    // alone (every real one) is compared without a lower-case copy of it for every line.
    const QStringView word = parsed.has(1) ? QStringView(parsed.words[1]) : QStringView();
    const QString lowered = IsAscii(word) ? QString() : word.toString().toLower();
    const auto isCommand = [&](QStringView name) {
        if (!lowered.isNull())
            return lowered == name;
        // ASCII letters keep their number when the case is ignored.
        return word.size() == name.size() && word.compare(name, Qt::CaseInsensitive) == 0;
    };
    for (const Command& c : Commands) {
        if (c.at == 0 ? parsed.words[0] != c.word : !isCommand(c.word))
            continue;
        channel_.FlushSplit();
        if (parsed.words.size() - c.at - 1 >= c.minParams && (parsed.hasTrailing || !c.needsTrailing))
            (this->*c.handler)(line, parsed);
        return;
    }
    if (!word.isEmpty())
        channel_.Handle(lowered.isNull() ? word.toString().toLower() : lowered, parsed);
}

void IrcReceiver::OnPing(const QString&, const IrcLine& parsed)
{
    // Past the send queue: a server that waits for it behind a paste would drop us.
    connection_.SendAtOnce(QStringLiteral("PONG :") + parsed.trailing);
}

void IrcReceiver::OnPong(const QString&, const IrcLine& parsed)
{
    connection_.PongReceived(parsed.trailing);
}

void IrcReceiver::OnServerError(const QString&, const IrcLine& parsed)
{
    // The server's last word before it closes: why the retries that follow happen.
    if (std::exchange(connection_.Session.closingReasonShown, true))
        return;
    events_.Report(IrcEvent::ServerError{Plain(parsed.trailing)});
}

void IrcReceiver::OnWelcome(const QString&, const IrcLine& parsed)
{
    channel_.Welcomed(parsed);
    connection_.Registered();
}

void IrcReceiver::OnEndOfMotd(const QString&, const IrcLine&)
{
    connection_.Session.welcomed = true;
    connection_.Welcomed();
    events_.Report(IrcEvent::LoggedIn{connection_.serverHost()});
    JoinChannels();
}

void IrcReceiver::OnNickInUse(const QString&, const IrcLine& parsed)
{
    if (connection_.Session.welcomed) {
        // The answer to /nick: the link and the nickname stay as they are.
        connection_.Session.askedNick.clear();
        events_.Report(IrcEvent::NickRefusedInSession{parsed.has(3) ? Plain(parsed.words[3]) : QString(), true, {}});
        return;
    }
    if (!TryOtherNick(IrcEvent::LoginRefused::Why::NickInUse, parsed))
        FailLogin({IrcEvent::LoginRefused::Why::NickInUse, Plain(parsed.trailing)});
}

void IrcReceiver::OnNickRefused(const QString&, const IrcLine& parsed)
{
    using Why = IrcEvent::LoginRefused::Why;
    // A collision (436) is a nickname taken, as 433 is.
    if (parsed.words[1] == u"436" && !connection_.Session.welcomed && TryOtherNick(Why::NickRefused, parsed))
        return;
    RefuseNick(parsed.words[1] == u"431" ? Why::NoNick : Why::NickRefused, parsed);
}

bool IrcReceiver::TryOtherNick(IrcEvent::LoginRefused::Why why, const IrcLine& parsed)
{
    // Once per login, and only with a second nickname that differs: a server that still holds
    // our last link (it has not seen it go) would otherwise keep us out until its own time-out.
    const QString& nick = connection_.MyNick();
    const QString other = nick.left(TraditionalNickLength - 1) + u'_';
    if (other == nick || std::exchange(connection_.Session.triedOtherNick, true))
        return false;
    events_.Report(IrcEvent::OtherNickTried{why, other, Plain(parsed.trailing)});
    connection_.SendAtOnce(QStringLiteral("NICK ") + other); // the queue opens with the welcome
    return true;
}

void IrcReceiver::OnNickUnavailable(const QString&, const IrcLine& parsed)
{
    // "<nick/channel> :Nick/channel is temporarily unavailable"
    if (parsed.has(3) && (parsed.words[3].startsWith(u'#') || parsed.words[3].startsWith(u'&'))) {
        RefuseJoin(IrcEvent::JoinRefused::Why::Unavailable, parsed);
        return;
    }
    if (!connection_.Session.welcomed && TryOtherNick(IrcEvent::LoginRefused::Why::NickUnavailable, parsed))
        return;
    RefuseNick(IrcEvent::LoginRefused::Why::NickUnavailable, parsed);
}

void IrcReceiver::OnJoinRefused(const QString&, const IrcLine& parsed)
{
    using Why = IrcEvent::JoinRefused::Why;
    const QStringView code = parsed.words[1];
    RefuseJoin(code == u"471" ? Why::Full : code == u"473" ? Why::InviteOnly : code == u"474" ? Why::Banned : Why::NeedsKey,
               parsed);
}

void IrcReceiver::RefuseJoin(IrcEvent::JoinRefused::Why why, const IrcLine& parsed)
{
    if (!parsed.has(3))
        return;
    const QString channel = Plain(parsed.words[3]);
    // As after a KICK: typed lines are refused, and no JOIN of our own follows, or a ban would
    // make it a loop; the connect button tries again.
    if (ChannelList.split(u',').contains(channel, Qt::CaseInsensitive)) {
        connection_.Session.outsideChannel = true;
    }
    events_.Report(IrcEvent::JoinRefused{why, channel, Plain(parsed.trailing)});
}

void IrcReceiver::OnMissingParameter(const QString&, const IrcLine& parsed)
{
    // Some servers answer an empty NICK with 461 instead of 431; the 461 for our bare PASS
    // changes nothing.
    if (Plain(parsed.words[3]).compare(u"nick", Qt::CaseInsensitive) == 0)
        RefuseNick(IrcEvent::LoginRefused::Why::NoNick, parsed);
}

void IrcReceiver::RefuseNick(IrcEvent::LoginRefused::Why why, const IrcLine& parsed)
{
    if (connection_.Session.welcomed) {
        // The answer to /nick: the link and the nickname stay as they are.
        if (!std::exchange(connection_.Session.askedNick, QString()).isEmpty())
            events_.Report(IrcEvent::NickRefusedInSession{parsed.has(3) ? Plain(parsed.words[3]) : QString(), false,
                                                          Plain(parsed.trailing)});
        return;
    }
    // A server that refuses a long nickname (ngircd beyond its 9 characters) rather than cutting
    // it, as others do, gets it cut once; the 001 then tells the nickname in force.
    const QString& nick = connection_.MyNick();
    if (why == IrcEvent::LoginRefused::Why::NickRefused && nick.size() > TraditionalNickLength
        && !std::exchange(connection_.Session.triedShortNick, true)) {
        connection_.SendAtOnce(QStringLiteral("NICK ") + nick.left(TraditionalNickLength)); // the queue opens with the welcome
        return;
    }
    // The server drops a link that never registers, and a retry would be refused the same way.
    FailLogin({why, Plain(parsed.trailing)});
}

void IrcReceiver::FailLogin(const IrcEvent::LoginRefused& refusal)
{
    // Our own close raises no Close event, so no disconnection line and no retry follow.
    wsIRC_.Close();
    events_.Report(refusal);
    connection_.Abandon();
}

void IrcReceiver::OnCannotSend(const QString&, const IrcLine& parsed)
{
    events_.Report(IrcEvent::CannotSend{Plain(parsed.words[3]), Plain(parsed.trailing)});
}

void IrcReceiver::OnPrivmsgLine(const QString&, const IrcLine& parsed)
{
    events_.Report(IrcEvent::PrivmsgReceived{parsed.words[0], parsed.words[2]});
    router_.OnPrivmsg(parsed.words[0], NickFromPrefix(parsed.words[0]), parsed.words[2], parsed.trailing);
}

void IrcReceiver::OnNoticeLine(const QString&, const IrcLine& parsed)
{
    router_.OnNotice(parsed.words[0], NickFromPrefix(parsed.words[0]), parsed.words[2], parsed.trailing);
}

void IrcReceiver::JoinChannels()
{
    for (const QString& channel : ChannelList.split(u','))
        connection_.SendLine(QStringLiteral("join ") + channel);
}

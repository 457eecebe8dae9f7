// The receiver: CR LF framing with a bounded buffer, then one short handler per command word.
#include "irc/IrcReceiver.h"

#include "irc/ChannelList.h"
#include "jisconv/JisConv.h"

#include <limits>
#include <utility>

namespace {

constexpr qsizetype NamesReplyHeadWords = 5; // prefix, 353, own nick, "=", channel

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

} // namespace

// Character 1 is never part of the head, so "PING :x" starts with the word "ING" and
// "ERROR :x" with "RROR": matched in word 0, as spelt, before any other.
const std::array<IrcReceiver::Command, 24> IrcReceiver::Commands = {{
    {u"ING", 0, 0, false, &IrcReceiver::OnPing},
    {u"RROR", 0, 0, false, &IrcReceiver::OnServerError},
    {u"001", 1, 0, false, &IrcReceiver::OnWelcome},
    {u"353", 1, 3, false, &IrcReceiver::OnNamesReply},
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
    {u"join", 1, 0, false, &IrcReceiver::OnJoin},
    {u"part", 1, 0, false, &IrcReceiver::OnPartOrQuit},
    {u"quit", 1, 0, false, &IrcReceiver::OnPartOrQuit},
    {u"kick", 1, 2, false, &IrcReceiver::OnKick},
}};

IrcReceiver::IrcReceiver(Socket& wsIRC, IrcConnection& connection, IrcRouter& router, IrcEvents& events)
    : wsIRC_(wsIRC), connection_(connection), router_(router), events_(events)
{
    // In bounded takes, so that a flood leaves room for the event loop between them.
    wsIRC_.onDataArrival = [this] { ReceiveBytes(wsIRC_.GetData(MaxReceivePassBytes)); };
    connection_.onNewConnection = [this] { DropPendingBytes(); };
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
}

void IrcReceiver::ProcessLine(const QString& line)
{
    connection_.Heard();
    events_.Report(IrcEvent::LineReceived{line});
    const IrcLine parsed = ParseIrcLine(line);
    // A line too short for a command word matches only in word 0. A command word of ASCII
    // alone (every real one) is compared without a lower-case copy of it for every line.
    const QStringView word = parsed.has(1) ? QStringView(parsed.words[1]) : QStringView();
    const QString lowered = IsAscii(word) ? QString() : word.toString().toLower();
    const auto isCommand = [&](QStringView name) {
        return lowered.isNull() ? word.compare(name, Qt::CaseInsensitive) == 0 : lowered == name;
    };
    for (const Command& c : Commands) {
        if (c.at == 0 ? parsed.words[0] != c.word : !isCommand(c.word))
            continue;
        if (parsed.words.size() - c.at - 1 >= c.minParams && (parsed.hasTrailing || !c.needsTrailing))
            (this->*c.handler)(line, parsed);
        return;
    }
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

void IrcReceiver::OnNamesReply(const QString& line, const IrcLine& parsed)
{
    for (int n = ChannelSlots - 2; n >= 0; --n)
        Channels[size_t(n + 1)] = Channels[size_t(n)];
    Channels[0].ChannelName = parsed.words[4];
    // The names are the pieces behind the fifth of the whole line split at every single
    // space; the count is added to, never reset, so a list spread over several 353 lines counts whole.
    const qsizetype pieces = QStringView(line).sliced(1).count(u' ') + 1;
    UpdateMemberCount(int32_t(pieces - NamesReplyHeadWords), 0);
}

void IrcReceiver::OnServerError(const QString&, const IrcLine& parsed)
{
    // The server's last word before it closes: why the retries that follow happen.
    if (std::exchange(connection_.Session.closingReasonShown, true))
        return;
    events_.Report(IrcEvent::ServerError{Plain(parsed.trailing)});
}

void IrcReceiver::OnWelcome(const QString&, const IrcLine&)
{
    connection_.Registered();
}

void IrcReceiver::OnEndOfMotd(const QString&, const IrcLine&)
{
    connection_.Session.welcomed = true;
    connection_.Welcomed();
    events_.Report(IrcEvent::LoggedIn{connection_.serverHost()});
    UpdateMemberCount(0, -1);
    JoinChannels();
}

void IrcReceiver::OnNickInUse(const QString&, const IrcLine& parsed)
{
    FailLogin({IrcEvent::LoginRefused::Why::NickInUse, Plain(parsed.trailing)});
}

void IrcReceiver::OnNickRefused(const QString&, const IrcLine& parsed)
{
    using Why = IrcEvent::LoginRefused::Why;
    RefuseNick(parsed.words[1] == u"431" ? Why::NoNick : Why::NickRefused, parsed);
}

void IrcReceiver::OnNickUnavailable(const QString&, const IrcLine& parsed)
{
    // "<nick/channel> :Nick/channel is temporarily unavailable"
    if (parsed.has(3) && (parsed.words[3].startsWith(u'#') || parsed.words[3].startsWith(u'&'))) {
        RefuseJoin(IrcEvent::JoinRefused::Why::Unavailable, parsed);
        return;
    }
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
        Channels[0].MemberCount = 0;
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
    // We send NICK only in the login; after the welcome such a reply changes nothing.
    if (connection_.Session.welcomed)
        return;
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

void IrcReceiver::OnJoin(const QString&, const IrcLine& parsed)
{
    if (NickFromPrefix(parsed.words[0]) == connection_.MyNick()) {
        // Our own echo: the prefix the server puts in front of everything we say.
        connection_.Session.ownPrefix = parsed.words[0];
        connection_.Session.outsideChannel = false;
    }
    UpdateMemberCount(1, 0);
}

void IrcReceiver::OnPartOrQuit(const QString&, const IrcLine&)
{
    UpdateMemberCount(-1, 0);
}

void IrcReceiver::OnKick(const QString& line, const IrcLine& parsed)
{
    const bool us = Plain(parsed.words[3]) == connection_.MyNick();
    if (us) {
        // No rejoin of our own: a ban would make it a loop. The connect button logs in and joins.
        connection_.Session.outsideChannel = true;
        // Outside the channel there is no count.
        Channels[0].MemberCount = 0;
    }
    events_.Report(IrcEvent::Kicked{NickFromPrefix(parsed.words[0]), parsed.words[2], Plain(parsed.trailing), us});
    if (!us)
        OnPartOrQuit(line, parsed);
}

void IrcReceiver::UpdateMemberCount(int32_t delta, int32_t value)
{
    int32_t& count = Channels[0].MemberCount;
    if (value != 0) {
        count = value;
    } else {
        // A hostile server could push the sum past the 32-bit range: stop at its ends.
        const int64_t sum = int64_t(count) + delta;
        count = int32_t(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    }
    events_.Report(IrcEvent::MembersChanged{count});
}

void IrcReceiver::JoinChannels()
{
    for (const QString& channel : ChannelList.split(u','))
        connection_.SendLine(QStringLiteral("join ") + channel);
}

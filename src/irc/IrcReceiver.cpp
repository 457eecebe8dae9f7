// The receiver: CR LF framing with a bounded buffer, then one short handler per command word.
#include "irc/IrcReceiver.h"

#include "base/Pictures.h"
#include "irc/ChannelList.h"
#include "jisconv/JisConv.h"

#include <limits>
#include <utility>

namespace {

constexpr qsizetype NamesReplyHeadWords = 5; // prefix, 353, own nick, "=", channel
const QString DroppedLine = QStringLiteral("[dropped: a line longer than %1 bytes]").arg(MaxReceivedLineBytes);
const QString LoggedIn = QStringLiteral("ログインしました。");
const QString NickInUse = QStringLiteral("エラー:指定した名前は既に使われています。");
const QString NoNickGiven = QStringLiteral("エラー:名前が指定されていません(%1)。");
const QString NickRefused = QStringLiteral("エラー:指定した名前は使えません(%1)。");
const QString LoginFailed = QStringLiteral("接続に失敗しました。");
const QString CannotSend = QStringLiteral("エラー:%1に発言できませんでした(%2)。");
const QString Kicked = QStringLiteral("エラー:%1によって%2から追い出されました(%3)。");
const QString ServerClosing = QStringLiteral("エラー:サーバが接続を閉じました(%1)。");

// Server texts go into our own sentences without the line's final U+0000.
QString Plain(QStringView text)
{
    return (text.endsWith(QChar(0)) ? text.chopped(1) : text).toString();
}

} // namespace

const std::array<IrcReceiver::Command, 14> IrcReceiver::Commands = {{
    {u"353", &IrcReceiver::OnNamesReply},
    {u"376", &IrcReceiver::OnEndOfMotd},
    {u"422", &IrcReceiver::OnEndOfMotd}, // a server without a MOTD ends its welcome here
    {u"433", &IrcReceiver::OnNickInUse},
    {u"431", &IrcReceiver::OnNickRefused},
    {u"432", &IrcReceiver::OnNickRefused},
    {u"461", &IrcReceiver::OnMissingParameter},
    {u"404", &IrcReceiver::OnCannotSend},
    {u"privmsg", &IrcReceiver::OnPrivmsgLine},
    {u"notice", &IrcReceiver::OnNoticeLine},
    {u"join", &IrcReceiver::OnJoin},
    {u"part", &IrcReceiver::OnPartOrQuit},
    {u"quit", &IrcReceiver::OnPartOrQuit},
    {u"kick", &IrcReceiver::OnKick},
}};

IrcReceiver::IrcReceiver(Socket& wsIRC, IrcConnection& connection, IrcRouter& router, IrcUi& ui)
    : wsIRC_(wsIRC), connection_(connection), router_(router), ui_(ui)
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
    IrcBuffer.Append(data);
    // Each line leaves the buffer before it is processed: a nested run inside a SendLine pump
    // takes the following lines, in order, once.
    for (;;) {
        const LineFramer::Item item = IrcBuffer.Next();
        if (item.kind == LineFramer::Item::None)
            break;
        if (item.kind == LineFramer::Item::Dropped)
            ui_.AddDebugLine(DroppedLine);
        else
            ProcessLine(JisToUnicode(item.line));
    }
}

void IrcReceiver::ProcessLine(const QString& line)
{
    ui_.AddDebugLine(line);
    const IrcLine parsed = ParseIrcLine(line);
    // Character 1 is never part of the head, so "PING :x" starts with the word "ING".
    if (parsed.words[0] == u"ING") {
        OnPing(parsed);
        return;
    }
    if (parsed.words[0] == u"RROR") {
        OnServerError(parsed);
        return;
    }
    // A line too short for a command word is kept in lDebug only; so are the ones below
    // whose handler finds too few words.
    if (!parsed.has(1))
        return;
    const QString command = parsed.words[1].toLower();
    for (const Command& c : Commands) {
        if (command == c.word) {
            (this->*c.handler)(line, parsed);
            return;
        }
    }
}

void IrcReceiver::OnPing(const IrcLine& parsed)
{
    connection_.SendLine(QStringLiteral("PONG :") + parsed.trailing);
}

void IrcReceiver::OnNamesReply(const QString& line, const IrcLine& parsed)
{
    if (!parsed.has(4))
        return;
    for (int n = ChannelSlots - 2; n >= 0; --n)
        Channels[size_t(n + 1)] = Channels[size_t(n)];
    Channels[0].ChannelName = parsed.words[4];
    // The names are the pieces behind the fifth of the whole line split at every single
    // space; the count is added to, never reset, so a list spread over several 353 lines counts whole.
    const qsizetype pieces = QStringView(line).sliced(1).count(u' ') + 1;
    UpdateMemberCount(int32_t(pieces - NamesReplyHeadWords), 0);
}

void IrcReceiver::OnServerError(const IrcLine& parsed)
{
    // The server's last word before it closes: why the retries that follow happen.
    if (std::exchange(connection_.Session.closingReasonShown, true))
        return;
    ui_.AddLog(SystemSender, ServerClosing.arg(Plain(parsed.trailing)), LogKindError);
}

void IrcReceiver::OnEndOfMotd(const QString&, const IrcLine&)
{
    connection_.Session.welcomed = true;
    ui_.SetStatus(LoggedIn);
    ui_.AddLog(SystemSender, QStringLiteral("WELCOME TO ") + connection_.serverHost() + QStringLiteral(" SERVER! - ") + LoggedIn,
               LogKindSystem);
    UpdateMemberCount(0, -1);
    JoinChannels();
}

void IrcReceiver::OnNickInUse(const QString&, const IrcLine&)
{
    FailLogin(NickInUse);
}

void IrcReceiver::OnNickRefused(const QString&, const IrcLine& parsed)
{
    RefuseNick(parsed.words[1] == u"431" ? NoNickGiven : NickRefused, parsed);
}

void IrcReceiver::OnMissingParameter(const QString&, const IrcLine& parsed)
{
    // Some servers answer an empty NICK with 461 instead of 431; the 461 for our bare PASS
    // changes nothing.
    if (parsed.has(3) && Plain(parsed.words[3]).compare(u"nick", Qt::CaseInsensitive) == 0)
        RefuseNick(NoNickGiven, parsed);
}

void IrcReceiver::RefuseNick(const QString& text, const IrcLine& parsed)
{
    // We send NICK only in the login; after the welcome such a reply changes nothing.
    if (connection_.Session.welcomed)
        return;
    // The server drops a link that never registers, and a retry would be refused the same way.
    FailLogin(text.arg(Plain(parsed.trailing)));
}

void IrcReceiver::FailLogin(const QString& why)
{
    ui_.AddLog(SystemSender, why, LogKindError);
    // Our own close raises no Close event, so no disconnection line and no retry follow.
    wsIRC_.Close();
    ui_.SetStatus(LoginFailed);
}

void IrcReceiver::OnCannotSend(const QString&, const IrcLine& parsed)
{
    if (!parsed.has(3))
        return;
    ui_.AddLog(SystemSender, CannotSend.arg(Plain(parsed.words[3]), Plain(parsed.trailing)), LogKindError);
}

void IrcReceiver::OnPrivmsgLine(const QString&, const IrcLine& parsed)
{
    if (!parsed.has(2) || !parsed.hasTrailing)
        return;
    // The tray hears of every PRIVMSG, whether or not the router then shows it.
    if (!ui_.WindowVisible())
        ui_.TrayModify(TrayIconNewMessage, QString());
    router_.OnPrivmsg(parsed.words[0], NickFromPrefix(parsed.words[0]), parsed.words[2], parsed.trailing);
}

void IrcReceiver::OnNoticeLine(const QString&, const IrcLine& parsed)
{
    if (!parsed.has(2) || !parsed.hasTrailing)
        return;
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
    if (!parsed.has(3))
        return;
    if (Plain(parsed.words[3]) != connection_.MyNick()) {
        OnPartOrQuit(line, parsed);
        return;
    }
    // No rejoin of our own: a ban would make it a loop. The connect button logs in and joins.
    connection_.Session.outsideChannel = true;
    const QString text = Kicked.arg(NickFromPrefix(parsed.words[0]), parsed.words[2], Plain(parsed.trailing));
    ui_.AddLog(SystemSender, text, LogKindError);
    ui_.SetStatus(text);
    // Outside the channel there is no count to show.
    Channels[0].MemberCount = 0;
    ui_.SetCaption(ProgramCaption);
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
    ui_.SetCaption(ProgramCaption + u'(' + QString::number(count) + QStringLiteral("人)"));
}

void IrcReceiver::JoinChannels()
{
    for (const QString& channel : ChannelList.split(u','))
        connection_.SendLine(QStringLiteral("join ") + channel);
}

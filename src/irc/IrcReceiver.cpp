// The receiver: CR LF framing with a bounded buffer, then one short handler per command word.
#include "irc/IrcReceiver.h"

#include "irc/IrcClient.h"
#include "jisconv/JisConv.h"

#include <limits>
#include <utility>

namespace {

constexpr int NewMessagePicture = 1; // the tray's new-message picture
constexpr qsizetype NamesReplyHeadWords = 5; // prefix, 353, own nick, "=", channel
const QString DroppedLine = QStringLiteral("[dropped: a line longer than %1 bytes]").arg(MaxReceivedLineBytes);
const QString LoggedIn = QStringLiteral("ログインしました。");
const QString NickInUse = QStringLiteral("エラー:指定した名前は既に使われています。");
const QString LoginFailed = QStringLiteral("接続に失敗しました。");

} // namespace

const std::array<IrcReceiver::Command, 8> IrcReceiver::Commands = {{
    {u"353", &IrcReceiver::OnNamesReply},
    {u"376", &IrcReceiver::OnEndOfMotd},
    {u"433", &IrcReceiver::OnNickInUse},
    {u"privmsg", &IrcReceiver::OnPrivmsgLine},
    {u"notice", &IrcReceiver::OnNoticeLine},
    {u"join", &IrcReceiver::OnJoin},
    {u"part", &IrcReceiver::OnPartOrQuit},
    {u"quit", &IrcReceiver::OnPartOrQuit},
}};

IrcReceiver::IrcReceiver(Socket& wsIRC, IrcConnection& connection, IrcRouter& router, IrcUi& ui)
    : wsIRC_(wsIRC), connection_(connection), router_(router), ui_(ui)
{
    wsIRC_.onDataArrival = [this] { ReceiveBytes(wsIRC_.GetData()); };
}

IrcReceiver::~IrcReceiver()
{
    wsIRC_.onDataArrival = nullptr;
}

void IrcReceiver::ReceiveBytes(QByteArrayView data)
{
    IrcBuffer.append(data);
    // Each line leaves the buffer before it is processed, and every pass reads the buffer
    // afresh: a nested run inside a SendLine pump takes the following lines, in order, once.
    for (;;) {
        const qsizetype start = consumed_;
        const qsizetype end = FindLineEnd();
        if (end < 0)
            break;
        consumed_ = end + 2;
        searchFrom_ = consumed_;
        if (std::exchange(dropping_, false))
            continue; // the tail of an overlong line
        if (end - start > MaxReceivedLineBytes) {
            ui_.AddDebugLine(DroppedLine);
            continue;
        }
        ProcessLine(JisToUnicode(QByteArrayView(IrcBuffer).sliced(start, end - start)));
    }
    // A final CR stays: its LF may be the next byte to arrive.
    const qsizetype keep = IrcBuffer.endsWith('\r') ? 1 : 0;
    if (!dropping_ && IrcBuffer.size() - consumed_ - keep > MaxReceivedLineBytes) {
        dropping_ = true;
        ui_.AddDebugLine(DroppedLine);
    }
    if (dropping_)
        consumed_ = searchFrom_ = IrcBuffer.size() - keep;
    Compact();
}

qsizetype IrcReceiver::FindLineEnd()
{
    const qsizetype at = IrcBuffer.indexOf("\r\n", searchFrom_);
    if (at < 0)
        searchFrom_ = std::max(consumed_, IrcBuffer.size() - 1);
    return at;
}

void IrcReceiver::Compact()
{
    if (consumed_ == 0)
        return;
    if (consumed_ == IrcBuffer.size())
        IrcBuffer.clear(); // gives back what a burst took
    else if (IrcBuffer.capacity() > 4 * MaxReceivedLineBytes)
        IrcBuffer = IrcBuffer.sliced(consumed_);
    else
        IrcBuffer.remove(0, consumed_);
    searchFrom_ -= consumed_;
    consumed_ = 0;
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

void IrcReceiver::OnEndOfMotd(const QString&, const IrcLine&)
{
    ui_.SetStatus(LoggedIn);
    ui_.AddLog(SystemSender, QStringLiteral("WELCOME TO ") + connection_.serverHost() + QStringLiteral(" SERVER! - ") + LoggedIn,
               LogKindSystem);
    UpdateMemberCount(0, -1);
    JoinChannels();
}

void IrcReceiver::OnNickInUse(const QString&, const IrcLine&)
{
    ui_.AddLog(SystemSender, NickInUse, LogKindError);
    // Our own close raises no Close event, so no disconnection line and no retry follow.
    wsIRC_.Close();
    ui_.SetStatus(LoginFailed);
}

void IrcReceiver::OnPrivmsgLine(const QString&, const IrcLine& parsed)
{
    if (!parsed.has(2) || !parsed.hasTrailing)
        return;
    // The tray hears of every PRIVMSG, whether or not the router then shows it.
    if (!ui_.WindowVisible())
        ui_.TrayModify(NewMessagePicture, QString());
    router_.OnPrivmsg(parsed.words[0], NickFromPrefix(parsed.words[0]), parsed.words[2], parsed.trailing);
}

void IrcReceiver::OnNoticeLine(const QString&, const IrcLine& parsed)
{
    if (!parsed.has(2) || !parsed.hasTrailing)
        return;
    router_.OnNotice(parsed.words[0], NickFromPrefix(parsed.words[0]), parsed.words[2], parsed.trailing);
}

void IrcReceiver::OnJoin(const QString&, const IrcLine&)
{
    UpdateMemberCount(1, 0);
}

void IrcReceiver::OnPartOrQuit(const QString&, const IrcLine&)
{
    UpdateMemberCount(-1, 0);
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

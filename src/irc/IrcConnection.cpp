// The IRC connection: connect with a bounded wait, log in, notice failures, retry, send lines.
#include "irc/IrcConnection.h"

#include "irc/ChannelList.h"
#include "irc/Ctcp.h"
#include "jisconv/JisConv.h"
#include "platform/LinkWait.h"

namespace {

const QString UserName = QStringLiteral("USERNAME");
const QString RealName = QStringLiteral("REALNAME");
const QByteArray CrLf = QByteArrayLiteral("\r\n");

QString NoticeHead(const QString& target) { return QStringLiteral("notice ") + target + QStringLiteral(" :"); }

bool IsLineBreak(QChar c) { return c == u'\r' || c == u'\n'; }

// The server must see exactly one line per SendLine: each run of CR and LF (a pasted block,
// a CTCP argument from a hostile peer, a lone CR in a PING token) becomes one space.
QString OneLine(const QString& text)
{
    if (!text.contains(u'\r') && !text.contains(u'\n'))
        return text;
    QString line;
    line.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!IsLineBreak(text[i])) {
            line += text[i];
        } else if (i == 0 || !IsLineBreak(text[i - 1])) {
            line += u' ';
        }
    }
    return line;
}

qsizetype WireBytes(QStringView text)
{
    return WireSizes(text).of(0, text.size());
}

} // namespace

IrcConnection::IrcConnection(Socket& wsIRC, Timer& tError, Timer& tRetry, Clock& clock, IrcEvents& events,
                             const QString& myNick, QString serverHost, quint16 port)
    : wsIRC_(wsIRC), tError_(tError), tRetry_(tRetry), clock_(clock), events_(events), myNick_(myNick),
      serverHost_(std::move(serverHost)), port_(port)
{
    wsIRC_.onConnect = [this] { wsIRC_Connect(); };
    wsIRC_.onClose = [this] { wsIRC_Close(); };
    wsIRC_.onError = [this] { wsIRC_Error(); };
    tError_.onTimer = [this] { tError_Timer(); };
    tRetry_.onTimer = [this] { tRetry_Timer(); };
}

IrcConnection::~IrcConnection()
{
    wsIRC_.onConnect = nullptr;
    wsIRC_.onClose = nullptr;
    wsIRC_.onError = nullptr;
    tError_.onTimer = nullptr;
    tRetry_.onTimer = nullptr;
}

bool IrcConnection::IsUp() const
{
    return wsIRC_.IsUp();
}

void IrcConnection::ConnectIrc()
{
    events_.Report(IrcEvent::Connecting{});
    const uint32_t start = clock_.TickCount();
    Connected = 0;
    Session = {};
    if (wsIRC_.State() != Socket::StateClosed)
        wsIRC_.Close();
    wsIRC_.Connect(serverHost_, port_);

    // The socket's Connect event, and with it the login, normally runs inside this pump. It counts
    // too: a server that answers the login with a clash inside this same pump has had the socket
    // closed again before the state is read here.
    if (WaitForLink(wsIRC_, clock_, start, {.pollMs = ConnectPollMs, .limitMs = ConnectWaitMs, .waitsAtLimit = false},
                    {}, [this] { return Connected == 1; }) == LinkWaitEnd::Up) {
        Connected = 1;
        return;
    }
    events_.Report(IrcEvent::ConnectFailed{});
    wsIRC_.Close();
    ArmRetry();
}

void IrcConnection::SendLine(const QString& text)
{
    if (!IsUp()) {
        // A link that failed under a burst of replies would say so once for each of them until
        // the error poll closes it and tells why: once is enough.
        const bool failed = wsIRC_.State() == Socket::StateError;
        if (!failed || !failureLogged_)
            events_.Report(IrcEvent::NotConnected{});
        failureLogged_ = failed;
        return;
    }
    const QString line = OneLine(text);
    // ISO-2022-JP where it carries the line, else UTF-8: never a "?" for what the user sees.
    QByteArray out;
    EncodeForWire(line, out);
    if (out.isEmpty())
        return; // a bare CR LF says nothing to the server
    // The server would refuse a longer line or cut it anywhere; we cut it between characters.
    if (out.size() > MaxIrcLineBytes - CrLf.size()) {
        out.clear();
        EncodeForWire(QStringView(line).first(FittingLength(line, MaxIrcLineBytes - CrLf.size())), out);
    }
    wsIRC_.SendData(out);
    wsIRC_.SendData(CrLf);
    clock_.PumpEvents();
}

void IrcConnection::SendPrivmsg(const QString& target, const QString& text)
{
    SendLine(QStringLiteral("privmsg ") + target + QStringLiteral(" :") + text);
}

void IrcConnection::SendNotice(const QString& target, const QString& text)
{
    SendLine(NoticeHead(target) + text);
}

qsizetype IrcConnection::NoticeRoom(const QString& target) const
{
    return MaxIrcLineBytes - CrLf.size() - RelayPrefixBytes() - WireBytes(NoticeHead(target));
}

qsizetype IrcConnection::RelayPrefixBytes() const
{
    // ":nick!~user@host " in front of our line; until the server has shown us that prefix,
    // a guess for the host.
    const QString& own = Session.ownPrefix;
    return 1 + (own.isEmpty() ? WireBytes(myNick_) + 2 + UserName.size() + 1 + AssumedHostBytes : WireBytes(own)) + 1;
}

bool IrcConnection::SendTypedLine(const QString& text)
{
    if (!IsUp()) {
        events_.Report(IrcEvent::NotConnected{});
        return false;
    }
    if (Session.outsideChannel) {
        // Nobody would read it.
        events_.Report(IrcEvent::NotInChannel{});
        return false;
    }
    // Room for the message once the server has put its prefix in front of our line.
    const qsizetype relayPrefix = RelayPrefixBytes();
    // "/me waves" goes out as an action, each piece wrapped in its own CTCP marks.
    const bool action = text.startsWith(ActionCommand);
    const QString said = action ? text.sliced(ActionCommand.size()) : text;
    const qsizetype command = WireBytes(QString(QStringLiteral("privmsg ") + ChannelList + QStringLiteral(" :")))
        + (action ? CtcpAction(u"").size() : 0);
    const qsizetype room = MaxIrcLineBytes - CrLf.size() - relayPrefix - command;

    // The wire never carries what follows a U+0000, so neither do the pieces.
    const qsizetype end = said.indexOf(QChar(0));
    const QStringList pieces = SplitForWire(end < 0 ? said : said.left(end), room);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0 && !IsUp())
            break; // one "not connected" line is enough; the disconnection was logged
        SendPrivmsg(ChannelList, action ? CtcpAction(pieces[i]) : pieces[i]);
    }
    events_.Report(IrcEvent::OwnLineSent{myNick_, action ? said : text, action});
    return true;
}

void IrcConnection::wsIRC_Connect()
{
    Connected = 1;
    if (onNewConnection)
        onNewConnection();
    events_.Report(IrcEvent::LoggingIn{});
    const QString login[] = {QStringLiteral("PASS"), QStringLiteral("NICK ") + myNick_,
                             QStringLiteral("USER ") + UserName + QStringLiteral(" 0 * :") + RealName};
    for (const QString& line : login) {
        // A refused nickname, answered inside the pump of its own line, has closed the socket:
        // the rest would only add "not connected" lines to the one that says why.
        if (!IsUp())
            return;
        SendLine(line);
    }
}

void IrcConnection::wsIRC_Close()
{
    wsIRC_.Close();
    events_.Report(IrcEvent::Disconnected{});
    ArmRetry();
}

void IrcConnection::wsIRC_Error()
{
    // Noticed by the next tError poll.
}

void IrcConnection::tError_Timer()
{
    if (wsIRC_.State() != Socket::StateError)
        return;
    const TlsProblems tls = wsIRC_.LastTlsProblems(); // Close() forgets them
    wsIRC_.Close();
    events_.Report(IrcEvent::ConnectionError{tls, serverHost_});
    ArmRetry();
}

void IrcConnection::tRetry_Timer()
{
    tRetry_.SetEnabled(false);
    ConnectIrc();
}

void IrcConnection::ArmRetry()
{
    // An armed timer is not restarted: it still fires one interval after it was first armed.
    tRetry_.SetEnabled(true);
}

qsizetype FittingLength(QStringView text, qsizetype maxBytes)
{
    // Every character takes a byte at least, so no more than maxBytes of them fit; a longer
    // piece never takes fewer bytes, so the largest one that fits is found by halving.
    const WireSizes sizes(text);
    qsizetype lo = 0, hi = std::clamp<qsizetype>(maxBytes, 0, text.size());
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo + 1) / 2;
        if (sizes.of(0, mid) <= maxBytes)
            lo = mid;
        else
            hi = mid - 1;
    }
    if (lo > 0 && lo < text.size() && text[lo - 1].isHighSurrogate() && text[lo].isLowSurrogate())
        --lo;
    return lo;
}

QStringList SplitForWire(const QString& text, qsizetype maxBytes)
{
    maxBytes = std::max<qsizetype>(maxBytes, 1);
    const QStringView all(text);
    const WireSizes sizes(all);
    // A cut at a space is taken while the piece keeps this much of its room.
    const qsizetype spaceCutBytes = maxBytes - maxBytes / 4;
    QStringList pieces;
    qsizetype start = 0;
    do {
        // The largest end that fits (sizes only grow with the end); one character goes alone
        // even when it does not.
        qsizetype end = all.size();
        if (sizes.of(start, end) > maxBytes) {
            qsizetype lo = start + 1, hi = end - 1;
            while (lo < hi) {
                const qsizetype mid = lo + (hi - lo + 1) / 2;
                if (sizes.of(start, mid) <= maxBytes)
                    lo = mid;
                else
                    hi = mid - 1;
            }
            end = lo;
        }
        // Never between the two halves of a surrogate pair.
        if (end < all.size() && all[end - 1].isHighSurrogate() && all[end].isLowSurrogate())
            end += end - 1 > start ? -1 : 1;
        // Rather in front of a space near the end. The space opens the next piece: servers
        // strip a line's trailing blanks, and the pieces put together must give the text back.
        if (end < all.size() && all[end] != u' ') {
            for (qsizetype at = end - 1; at > start && sizes.of(start, at) >= spaceCutBytes; --at) {
                if (all[at] == u' ') {
                    end = at;
                    break;
                }
            }
        }
        pieces.append(text.sliced(start, end - start));
        start = end;
    } while (start < all.size());
    return pieces;
}

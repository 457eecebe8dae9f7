// The IRC connection: connect with a bounded wait, log in, notice failures, retry, send lines.
#include "irc/IrcConnection.h"

#include "irc/ChannelList.h"
#include "irc/Commands.h"
#include "irc/Ctcp.h"
#include "jisconv/JisConv.h"
#include "platform/LinkWait.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QRandomGenerator>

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

QString ServerText(const ServerAddress& server)
{
    return (server.host.contains(u':') ? u'[' + server.host + u']' : server.host) + u':' + QString::number(server.port);
}

uint32_t SystemRandom(uint32_t bound)
{
    return QRandomGenerator::global()->bounded(bound);
}

void SystemLookup(const QString& name, std::function<void(const QStringList&)> done)
{
    QHostInfo::lookupHost(name, [done = std::move(done)](const QHostInfo& info) {
        QStringList addresses;
        for (const QHostAddress& a : info.addresses())
            addresses << a.toString();
        done(addresses);
    });
}

} // namespace

IrcConnection::IrcConnection(Socket& wsIRC, Timer& tError, Timer& tRetry, Clock& clock, IrcEvents& events,
                             const QString& myNick, const QString& servers, quint16 port)
    : wsIRC_(wsIRC), tError_(tError), tRetry_(tRetry), clock_(clock), events_(events), myNick_(myNick),
      servers_(ServerList::Parse(servers, port)), random_(SystemRandom), backoff_(random_),
      queue_([this](const QByteArray& line) { WriteLine(line); }), lookup_(SystemLookup)
{
    queue_.onWaitingChanged = [this](int waiting) { events_.Report(IrcEvent::SendWaiting{waiting}); };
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
    attemptFailed_ = false;
    if (wsIRC_.State() != Socket::StateClosed) {
        wsIRC_.Close();
        EndLink();
    }
    LookUpAddresses();
    wsIRC_.Connect(serverHost(), port());

    // The socket's Connect event, and with it the login, normally runs inside this pump. It counts
    // too: a server that answers the login with a clash inside this same pump has had the socket
    // closed again before the state is read here. A refusal is known at once: waiting out the
    // rest would only delay the line that says so.
    const LinkWaitEnd end = WaitForLink(
        wsIRC_, clock_, start, {.pollMs = ConnectPollMs, .limitMs = ConnectWaitMs, .waitsAtLimit = false},
        [this] { return attemptFailed_ || wsIRC_.State() == Socket::StateError; }, [this] { return Connected == 1; });
    if (end == LinkWaitEnd::Up) {
        Connected = 1;
        return;
    }
    if (attemptFailed_)
        return; // the error poll inside the wait has said why and armed the retry
    if (end == LinkWaitEnd::Stopped)
        FailAttempt(wsIRC_.LastFailure(), wsIRC_.LastTlsProblems());
    else
        FailAttempt(SocketFailure::TimedOut, {});
}

void IrcConnection::LookUpAddresses()
{
    const QString host = serverHost();
    if (!expandNames_ || !lookup_ || !QHostAddress(host).isNull() || lookedUp_.contains(host))
        return;
    lookedUp_ << host;
    // The socket resolves the name for this attempt by itself; the addresses are for the next ones.
    lookup_(host, [this, alive = std::weak_ptr<bool>(alive_), host](const QStringList& addresses) {
        // One address is the name itself, as the log has always shown it.
        if (!alive.expired() && addresses.size() > 1)
            servers_.Expand(host, addresses);
    });
}

void IrcConnection::FailAttempt(SocketFailure why, TlsProblems tls)
{
    attemptFailed_ = true;
    wsIRC_.Close();
    EndLink();
    const QString server = ServerText(servers_.Current());
    const QString host = serverHost();
    const int repeat = CountRepeat(why, tls);
    events_.Report(IrcEvent::ConnectFailed{why, tls, host, server, repeat, PlanRetry()});
}

QByteArray IrcConnection::WireLine(const QString& text) const
{
    const QString line = OneLine(text);
    // ISO-2022-JP where it carries the line, else UTF-8: never a "?" for what the user sees.
    QByteArray out;
    EncodeForWire(line, out);
    // The server would refuse a longer line or cut it anywhere; we cut it between characters.
    if (out.size() > MaxIrcLineBytes - CrLf.size()) {
        out.clear();
        EncodeForWire(QStringView(line).first(FittingLength(line, MaxIrcLineBytes - CrLf.size())), out);
    }
    return out;
}

void IrcConnection::WriteLine(const QByteArray& line)
{
    // As text and then CR LF, as every line went before the queue.
    wsIRC_.SendData(line.chopped(CrLf.size()));
    wsIRC_.SendData(CrLf);
}

bool IrcConnection::SendLine(const QString& text, std::function<void()> onSent)
{
    if (!IsUp()) {
        // A link that failed under a burst of replies would say so once for each of them until
        // the error poll closes it and tells why: once is enough.
        const bool failed = wsIRC_.State() == Socket::StateError;
        if (!failed || !failureLogged_)
            events_.Report(IrcEvent::NotConnected{});
        failureLogged_ = failed;
        return false;
    }
    QByteArray out = WireLine(text);
    if (out.isEmpty())
        return true; // a bare CR LF says nothing to the server
    if (!queue_.Push(out + CrLf, std::move(onSent), clock_.TickCount())) {
        events_.Report(IrcEvent::SendRefused{});
        return false;
    }
    clock_.PumpEvents();
    return true;
}

void IrcConnection::SendAtOnce(const QString& text)
{
    if (!IsUp()) {
        SendLine(text); // says "not connected" as any line does
        return;
    }
    const QByteArray out = WireLine(text);
    if (out.isEmpty())
        return;
    wsIRC_.SendData(out);
    wsIRC_.SendData(CrLf);
    clock_.PumpEvents();
}

bool IrcConnection::SendPrivmsg(const QString& target, const QString& text, std::function<void()> onSent)
{
    return SendLine(QStringLiteral("privmsg ") + target + QStringLiteral(" :") + text, std::move(onSent));
}

bool IrcConnection::SendNotice(const QString& target, const QString& text, std::function<void()> onSent)
{
    return SendLine(NoticeHead(target) + text, std::move(onSent));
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
    using Kind = TypedCommand::Kind;
    const TypedCommand typed = ParseTypedLine(text);
    switch (typed.kind) {
    case Kind::Help:
        events_.Report(IrcEvent::HelpAsked{});
        return true;
    case Kind::Query:
        events_.Report(IrcEvent::QueryWithoutText{typed.target});
        return true;
    case Kind::Refused:
        // Kept in the box, to be put right.
        events_.Report(IrcEvent::CommandRefused{typed.problem, typed.command, typed.word});
        return false;
    default:
        break;
    }
    if (!IsUp()) {
        events_.Report(IrcEvent::NotConnected{});
        return false;
    }
    switch (typed.kind) {
    case Kind::Say:
    case Kind::Action: {
        const bool action = typed.kind == Kind::Action;
        return SendMessage(typed.target, typed.text, action, false, [this, nick = myNick_, action](const QString& shown) {
            events_.Report(IrcEvent::OwnLineSent{nick, shown, action});
        });
    }
    case Kind::Private:
    case Kind::Notice: {
        const bool notice = typed.kind == Kind::Notice;
        return SendMessage(typed.target, typed.text, false, notice, [this, target = typed.target, notice](const QString& shown) {
            events_.Report(IrcEvent::PrivateSent{target, shown, notice});
        });
    }
    default:
        break;
    }
    // A ready line (Kind::Raw), and what its answer is awaited for.
    if (typed.command == u"nick" && Session.nickLength > 0 && typed.target.size() > Session.nickLength) {
        // The server would cut it or refuse it; the user can choose a shorter one.
        events_.Report(IrcEvent::CommandRefused{IrcEvent::CommandRefused::Problem::NickTooLong, typed.command,
                                                typed.target, Session.nickLength});
        return false;
    }
    if (typed.command == u"nick")
        Session.askedNick = typed.target;
    else if (typed.command == u"names")
        Session.namesAsked = true;
    else if (typed.command == u"whois")
        Session.whoisNick = typed.target;
    SendLine(typed.text);
    return true;
}

bool IrcConnection::SendMessage(const QString& target, const QString& said, bool action, bool notice,
                                const std::function<void(const QString& shown)>& logPiece)
{
    if (target == ChannelList && Session.outsideChannel) {
        // Nobody would read it.
        events_.Report(IrcEvent::NotInChannel{});
        return false;
    }
    // Room for the message once the server has put its prefix in front of our line.
    const qsizetype relayPrefix = RelayPrefixBytes();
    // An action goes out with each piece wrapped in its own CTCP marks.
    const QString head = (notice ? QStringLiteral("notice ") : QStringLiteral("privmsg ")) + target + QStringLiteral(" :");
    const qsizetype command = WireBytes(head) + (action ? CtcpAction(u"").size() : 0);
    const qsizetype room = MaxIrcLineBytes - CrLf.size() - relayPrefix - command;

    // The wire never carries what follows a U+0000, so neither do the pieces.
    const qsizetype end = said.indexOf(QChar(0));
    const QStringList pieces = SplitForWire(end < 0 ? said : said.left(end), room);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // Each piece is logged when it leaves, so the log shows what its readers have seen.
        const QString shown = pieces.size() == 1 ? said : pieces[i];
        const QString piece = action ? CtcpAction(pieces[i]) : pieces[i];
        const auto logged = [logPiece, shown] { logPiece(shown); };
        if (!(notice ? SendNotice(target, piece, logged) : SendPrivmsg(target, piece, logged)))
            break; // one line says why; the rest would repeat it
    }
    return true;
}

void IrcConnection::wsIRC_Connect()
{
    Connected = 1;
    watch_.Connected(clock_.TickCount());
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
        SendAtOnce(line); // the queue opens with the welcome
    }
}

void IrcConnection::wsIRC_Close()
{
    wsIRC_.Close();
    events_.Report(IrcEvent::Disconnected{PlanRetry()});
    EndLink();
}

void IrcConnection::wsIRC_Error()
{
    // Noticed by the next tError poll.
}

void IrcConnection::tError_Timer()
{
    if (wsIRC_.State() != Socket::StateError) {
        CheckLink();
        return;
    }
    if (Connected == 0) {
        // Still inside the connection wait: the attempt failed.
        FailAttempt(wsIRC_.LastFailure(), wsIRC_.LastTlsProblems());
        return;
    }
    const TlsProblems tls = wsIRC_.LastTlsProblems(); // Close() forgets them
    const SocketFailure why = wsIRC_.LastFailure();
    wsIRC_.Close();
    events_.Report(IrcEvent::ConnectionError{tls, serverHost(), why, PlanRetry()});
    EndLink();
}

void IrcConnection::CheckLink()
{
    const uint32_t now = clock_.TickCount();
    switch (watch_.Check(now)) {
    case LinkWatch::Verdict::Fine:
        break;
    case LinkWatch::Verdict::Probe:
        queue_.Probe(now);
        break;
    case LinkWatch::Verdict::NoWelcome:
    case LinkWatch::Verdict::NoAnswer: {
        const bool welcomed = queue_.IsOpen();
        const LinkTimings& t = watch_.Timings();
        wsIRC_.Close();
        events_.Report(IrcEvent::ServerSilent{welcomed, welcomed ? t.silenceMs + t.answerMs : t.welcomeMs, PlanRetry()});
        EndLink();
        return;
    }
    }
    queue_.Pump(now);
}

void IrcConnection::EndLink()
{
    watch_.Stopped();
    if (const int dropped = queue_.Clear())
        events_.Report(IrcEvent::SendDropped{dropped});
}

void IrcConnection::Abandon()
{
    EndLink();
}

void IrcConnection::Heard()
{
    watch_.Heard(clock_.TickCount());
}

void IrcConnection::Registered()
{
    if (queue_.IsOpen())
        return; // the end of the welcome after its 001
    const uint32_t now = clock_.TickCount();
    backoff_.Succeeded();
    EndRepeats();
    watch_.Welcomed(now);
    // From here on the server answers our PING, which the queue's pace relies on.
    queue_.Open(now);
}

void IrcConnection::Welcomed()
{
    Registered();
}

void IrcConnection::PongReceived(QStringView token)
{
    queue_.Acknowledge(token, clock_.TickCount());
}

void IrcConnection::ProbeServer()
{
    if (IsUp())
        queue_.Probe(clock_.TickCount());
}

int IrcConnection::CountRepeat(SocketFailure why, TlsProblems tls)
{
    // Every server of a list down for the same reason is one run, not a line for each try.
    if (repeats_ > 0 && why == lastFailure_ && tls == lastTlsProblems_)
        return ++repeats_;
    EndRepeats();
    lastFailure_ = why;
    lastTlsProblems_ = tls;
    return repeats_ = 1;
}

void IrcConnection::EndRepeats()
{
    if (repeats_ > 1)
        events_.Report(IrcEvent::FailuresRepeated{repeats_});
    repeats_ = 0;
}

IrcEvent::RetryPlan IrcConnection::PlanRetry()
{
    const bool firstFailure = backoff_.Failures() == 0;
    uint32_t delay = backoff_.Failed();
    uint32_t planned = backoff_.PlannedMs();
    const bool list = servers_.Size() > 1;
    if (list)
        servers_.Next();
    // With another server to go to, the first try is at once; after that the usual wait.
    if (list && firstFailure)
        delay = planned = 0;
    ArmRetry(delay);
    return {planned, ServerText(servers_.Current()), list};
}

void IrcConnection::tRetry_Timer()
{
    tRetry_.SetEnabled(false);
    ConnectIrc();
}

void IrcConnection::ArmRetry(uint32_t delayMs)
{
    // An armed timer is not restarted: it still fires one interval after it was first armed.
    if (tRetry_.Enabled())
        return;
    tRetry_.SetInterval(int(delayMs));
    tRetry_.SetEnabled(true);
}

void IrcConnection::SetTimings(const IrcTimings& timings)
{
    watch_ = LinkWatch(timings.link);
    backoff_ = Backoff(random_, timings.retryMs);
}

void IrcConnection::SetRandom(std::function<uint32_t(uint32_t)> random)
{
    random_ = std::move(random);
    backoff_ = Backoff(random_, backoff_.BaseMs());
}

IrcTimings IrcTimingsFromEnvironment()
{
    IrcTimings timings;
    const QString setting = qEnvironmentVariable("PARLAVO_TEST_TIMINGS");
    for (const QStringView item : QStringView(setting).split(u',', Qt::SkipEmptyParts)) {
        const qsizetype equals = item.indexOf(u'=');
        if (equals < 0)
            continue;
        bool ok = false;
        const uint ms = item.sliced(equals + 1).trimmed().toUInt(&ok);
        if (!ok || ms == 0)
            continue;
        const QStringView name = item.first(equals).trimmed();
        if (name == u"welcome")
            timings.link.welcomeMs = ms;
        else if (name == u"silence")
            timings.link.silenceMs = ms;
        else if (name == u"answer")
            timings.link.answerMs = ms;
        else if (name == u"retry")
            timings.retryMs = ms;
    }
    return timings;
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

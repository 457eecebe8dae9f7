// The IRC connection: the bounded connection wait, login, error polling, retries and sending.
#pragma once

#include "irc/Backoff.h"
#include "irc/IrcEvents.h"
#include "irc/LinkWatch.h"
#include "irc/SendQueue.h"
#include "irc/ServerList.h"
#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/Socket.h"
#include "platform/Timer.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

constexpr quint16 IrcPort = 6667;
constexpr uint32_t ConnectWaitMs = 5000;
constexpr int ConnectPollMs = 20;
// One IRC line on the wire, CR LF included.
constexpr qsizetype MaxIrcLineBytes = 512;
// What the server puts in front of a relayed line when our host part is unknown:
// ":" nick "!~USERNAME@" and about 64 bytes of host, then a space.
constexpr qsizetype AssumedHostBytes = 64;

// What the current connection has learnt from the server; every attempt starts it afresh.
struct IrcSession {
    bool welcomed = false;          // the welcome has ended (376, or 422 without a MOTD)
    bool outsideChannel = false;    // kicked out: typed lines are refused until we join again
    bool closingReasonShown = false;
    QString ownPrefix;              // our nick!user@host as the server relays it; empty until our JOIN echo
    // What the user's commands wait for an answer to.
    QString askedNick;              // /nick sent: its NICK echo changes the stored nickname
    bool namesAsked = false;        // /names sent: the end of names lists them
    QString whoisNick;              // /whois sent: its 301 is shown however often it was seen
    bool triedShortNick = false;    // the login's nickname was too long and was tried cut
    int nickLength = 0;             // NICKLEN from 005; 0 while the server has not said
    bool triedOtherNick = false;    // the login's nickname was taken and a second one was tried
};

// How long the connection waits for the server; tests shorten them.
struct IrcTimings {
    LinkTimings link;
    uint32_t retryMs = Backoff::DefaultBaseMs;
};

class IrcConnection {
public:
    // myNick is read when a line is logged or the login is sent, so it may change meanwhile.
    // servers is a list of host[:port] (ServerList); port is the port of an entry without one.
    IrcConnection(Socket& wsIRC, Timer& tError, Timer& tRetry, Clock& clock, IrcEvents& events,
                  const QString& myNick, const QString& servers, quint16 port = IrcPort);
    ~IrcConnection();
    IrcConnection(const IrcConnection&) = delete;
    IrcConnection& operator=(const IrcConnection&) = delete;

    void ConnectIrc();
    // Through the send queue, at the server's pace; onSent runs when the line has left. False
    // when the line was dropped (not connected, or too much waiting).
    bool SendLine(const QString& text, std::function<void()> onSent = {});
    bool SendPrivmsg(const QString& target, const QString& text, std::function<void()> onSent = {});
    bool SendNotice(const QString& target, const QString& text, std::function<void()> onSent = {});
    // Past the queue: the answer to a server's PING, which must not wait behind a paste.
    void SendAtOnce(const QString& text);
    // A line of the message box: text for the channel, or a command (irc/Commands). False when it
    // is refused (not connected, outside the channel, a command put wrong): nothing is sent and
    // nothing logged as said, so the box can keep it.
    bool SendTypedLine(const QString& text);
    // The bytes of text that a notice to target can carry, so that the line fits one line on
    // the wire also as the server relays it.
    qsizetype NoticeRoom(const QString& target) const;

    // State 1 or 7: a line can be sent.
    bool IsUp() const;
    const QString& serverHost() const { return servers_.Current().host; }
    quint16 port() const { return servers_.Current().port; }
    const ServerList& servers() const { return servers_; }
    const QString& MyNick() const { return myNick_; }

    // The outcome of the current connection attempt.
    uint8_t Connected = 0;
    IrcSession Session;

    // What the receiver tells: every line, the 001, the end of the welcome, a PONG's text.
    void Heard();
    void Registered();
    void Welcomed();
    void PongReceived(QStringView token);
    // Asks the server now, with a PING of ours, whether it has read what we sent (the link watch
    // asks after a silence); its PONG lets waiting lines out.
    void ProbeServer();
    // The link was closed for good (a refused login): what waited to be sent goes.
    void Abandon();

    void SetTimings(const IrcTimings& timings);
    // How a host name's addresses are found: lookup(name, done) calls done with them, later.
    using HostLookup = std::function<void(const QString& name, std::function<void(const QStringList&)> done)>;
    void SetHostLookup(HostLookup lookup) { lookup_ = std::move(lookup); }
    // Off for TLS: the certificate names the host, and Qt tries its addresses by itself.
    void SetExpandNames(bool on) { expandNames_ = on; }
    // random(n) in [0, n), for the spread of the retries.
    void SetRandom(std::function<uint32_t(uint32_t)> random);
    const SendQueue& queue() const { return queue_; }

    // Called when the socket has connected, before the login is sent.
    Event<void()> onNewConnection;

private:
    void wsIRC_Connect();
    void wsIRC_Close();
    void wsIRC_Error();
    void tError_Timer();
    void tRetry_Timer();
    void ArmRetry(uint32_t delayMs);
    // A failure or a lost link: the next server and when.
    IrcEvent::RetryPlan PlanRetry();
    void FailAttempt(SocketFailure why, TlsProblems tls);
    void CheckLink();
    // The link is gone: the watch stops and what waited to be sent is dropped, with one line.
    void EndLink();
    // How many times in a row this failure came; a different one ends the run.
    int CountRepeat(SocketFailure why, TlsProblems tls);
    void EndRepeats();
    // The line as the wire carries it, CR LF not included; empty when it says nothing.
    QByteArray WireLine(const QString& text) const;
    void WriteLine(const QByteArray& line);
    // A message or notice in as many lines as it takes, each logged through logPiece as it leaves;
    // false when it was refused unsent.
    bool SendMessage(const QString& target, const QString& said, bool action, bool notice,
                     const std::function<void(const QString& shown)>& logPiece);
    // What the server puts in front of a line of ours when it relays it.
    qsizetype RelayPrefixBytes() const;

    Socket& wsIRC_;
    Timer& tError_;
    Timer& tRetry_;
    Clock& clock_;
    IrcEvents& events_;
    const QString& myNick_;
    ServerList servers_;
    bool failureLogged_ = false; // "not connected" was logged for the failed link of now
    bool attemptFailed_ = false; // the attempt of now was reported failed, its retry armed
    std::function<uint32_t(uint32_t)> random_;
    Backoff backoff_;
    LinkWatch watch_;
    SendQueue queue_;
    // A host name of the list is looked up once; its addresses then count as servers of their own.
    void LookUpAddresses();
    HostLookup lookup_;
    bool expandNames_ = true;
    QStringList lookedUp_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    SocketFailure lastFailure_ = SocketFailure::None;
    TlsProblems lastTlsProblems_;
    int repeats_ = 0;
};

// PARLAVO_TEST_TIMINGS from the environment ("welcome=MS,silence=MS,answer=MS,retry=MS",
// each optional), over the defaults.
IrcTimings IrcTimingsFromEnvironment();

// A typed message cut into pieces whose wire form (EncodeForWire) fits in maxBytes each: in front of a
// space near the end of a piece where there is one, otherwise at a character boundary. At least one
// piece; the empty text gives one empty piece; the pieces joined give the text.
QStringList SplitForWire(const QString& text, qsizetype maxBytes);
// How many characters of text, from its start, fit in maxBytes on the wire; never half of
// a surrogate pair, and 0 when not even the first character fits.
qsizetype FittingLength(QStringView text, qsizetype maxBytes);

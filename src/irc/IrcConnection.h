// The IRC connection: the bounded connection wait, login, error polling, retries and sending.
#pragma once

#include "irc/IrcEvents.h"
#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/Socket.h"
#include "platform/Timer.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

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
};

class IrcConnection {
public:
    // myNick is read when a line is logged or the login is sent, so it may change meanwhile.
    IrcConnection(Socket& wsIRC, Timer& tError, Timer& tRetry, Clock& clock, IrcEvents& events,
                  const QString& myNick, QString serverHost, quint16 port = IrcPort);
    ~IrcConnection();
    IrcConnection(const IrcConnection&) = delete;
    IrcConnection& operator=(const IrcConnection&) = delete;

    void ConnectIrc();
    void SendLine(const QString& text);
    void SendPrivmsg(const QString& target, const QString& text);
    void SendNotice(const QString& target, const QString& text);
    // False when the line is refused (not connected, or outside the channel): nothing is sent and
    // nothing logged as said, so the box can keep it.
    bool SendTypedLine(const QString& text);
    // The bytes of text that a notice to target can carry, so that the line fits one line on
    // the wire also as the server relays it.
    qsizetype NoticeRoom(const QString& target) const;

    // State 1 or 7: a line can be sent.
    bool IsUp() const;
    const QString& serverHost() const { return serverHost_; }
    quint16 port() const { return port_; }
    const QString& MyNick() const { return myNick_; }

    // The outcome of the current connection attempt.
    uint8_t Connected = 0;
    IrcSession Session;

    // Called when the socket has connected, before the login is sent.
    Event<void()> onNewConnection;

private:
    void wsIRC_Connect();
    void wsIRC_Close();
    void wsIRC_Error();
    void tError_Timer();
    void tRetry_Timer();
    void ArmRetry();
    // What the server puts in front of a line of ours when it relays it.
    qsizetype RelayPrefixBytes() const;

    Socket& wsIRC_;
    Timer& tError_;
    Timer& tRetry_;
    Clock& clock_;
    IrcEvents& events_;
    const QString& myNick_;
    const QString serverHost_;
    const quint16 port_;
    bool failureLogged_ = false; // "not connected" was logged for the failed link of now
};

// A typed message cut into pieces whose wire form (EncodeForWire) fits in maxBytes each: in front of a
// space near the end of a piece where there is one, otherwise at a character boundary. At least one
// piece; the empty text gives one empty piece; the pieces joined give the text.
QStringList SplitForWire(const QString& text, qsizetype maxBytes);
// How many characters of text, from its start, fit in maxBytes on the wire; never half of
// a surrogate pair, and 0 when not even the first character fits.
qsizetype FittingLength(QStringView text, qsizetype maxBytes);

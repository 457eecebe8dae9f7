// The IRC client: one connection with login and retries, receive framing and dispatch, routing and CTCP.
#pragma once

#include "irc/IrcConnection.h"
#include "irc/IrcReceiver.h"
#include "irc/IrcRouter.h"
#include "irc/IrcEvents.h"
#include "platform/Clock.h"
#include "platform/Socket.h"
#include "platform/Timer.h"

#include <QLocale>
#include <QString>
#include <QStringList>

// The servers to connect to, host[:port] separated by commas: the build setting, or
// PARLAVO_IRC_SERVER from the environment.
QString IrcServerHost();

constexpr quint16 IrcTlsPort = 6697;

// How the server is reached.
struct IrcTransport {
    bool tls = false;
    quint16 port = IrcPort;
    QString caFile; // certificates trusted besides the system's
};

// The build settings PARLAVO_IRC_TLS and PARLAVO_IRC_PORT, or the same names from the
// environment, and PARLAVO_IRC_CA_FILE from the environment. A value that makes no sense is
// described in problems, and the default is used in its place.
IrcTransport IrcTransportSettings(QStringList* problems = nullptr);

// The wiring of the three parts over one socket and one MyNick; the callers talk to the parts.
class IrcClient {
public:
    // wsIRC, tError (500 ms, enabled by the caller) and tRetry (30000 ms, disabled) belong to the window.
    IrcClient(Socket& wsIRC, Timer& tError, Timer& tRetry, Clock& clock, IrcEvents& events,
              QString serverHost, const QLocale& locale = QLocale::system(), quint16 port = IrcPort);

    QString MyNick;

    // The three parts.
    IrcConnection& connection() { return connection_; }
    IrcReceiver& receiver() { return receiver_; }
    IrcRouter& router() { return router_; }
    // Who is in the channel: what the caption counts, /names lists and Tab completes from.
    const MemberList& members() const { return receiver_.channel().Members(); }

private:
    IrcConnection connection_;
    IrcRouter router_;
    IrcReceiver receiver_;
};

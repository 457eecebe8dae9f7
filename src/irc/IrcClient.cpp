// The IRC client: the window's one object for the connection, the receiver and the router.
#include "irc/IrcClient.h"

// Turns build settings and environment variables into the server list and transport, and wires the
// client's parts together. The environment wins over the build; a TLS or port value that can't be
// used goes to the caller's problem list, if there is one.
QString IrcServerHost()
{
    const QString fromEnvironment = qEnvironmentVariable("PARLAVO_IRC_SERVER");
    return fromEnvironment.isEmpty() ? QStringLiteral(PARLAVO_IRC_SERVER) : fromEnvironment;
}

IrcTransport IrcTransportSettings(QStringList* problems)
{
    const auto complain = [problems](const QString& text) {
        if (problems)
            problems->append(text);
    };
    IrcTransport transport;
    transport.tls = PARLAVO_IRC_TLS;
    const QString tls = qEnvironmentVariable("PARLAVO_IRC_TLS").trimmed();
    if (tls == u"1")
        transport.tls = true;
    else if (tls == u"0")
        transport.tls = false;
    else if (!tls.isEmpty())
        complain(QStringLiteral("PARLAVO_IRC_TLS must be 1 or 0, not '%1'").arg(tls));

    // Follows the TLS choice just made: TLS with no port set anywhere gives 6697.
    transport.port = transport.tls ? IrcTlsPort : IrcPort;
    QString port = qEnvironmentVariable("PARLAVO_IRC_PORT").trimmed();
    if (port.isEmpty())
        port = QStringLiteral(PARLAVO_IRC_PORT);
    if (!port.isEmpty()) {
        bool ok = false;
        const uint number = port.toUInt(&ok);
        // Checked before narrowing, as 70000 would wrap to 4464. A bad environment value leaves
        // the default above, not the build's port.
        if (ok && number >= 1 && number <= 65535)
            transport.port = quint16(number);
        else
            complain(QStringLiteral("PARLAVO_IRC_PORT must be a port number, not '%1'").arg(port));
    }
    transport.caFile = qEnvironmentVariable("PARLAVO_IRC_CA_FILE");
    return transport;
}

// Member order matters: MyNick and connection_ are built before the parts that take them.
IrcClient::IrcClient(Socket& wsIRC, Timer& tError, Timer& tRetry, Clock& clock, IrcEvents& events, QString serverHost,
                     const QLocale& locale, quint16 port)
    : connection_(wsIRC, tError, tRetry, clock, events, MyNick, std::move(serverHost), port),
      router_(connection_, clock, events, MyNick, locale),
      receiver_(wsIRC, connection_, router_, events, MyNick)
{
    // Replaces the link watch and backoff, so it precedes any connection.
    connection_.SetTimings(IrcTimingsFromEnvironment());
}

// The IRC client: the window's one object for the connection, the receiver and the router.
#include "irc/IrcClient.h"

QString IrcServerHost()
{
    const QString fromEnvironment = qEnvironmentVariable("PARLAVO_IRC_SERVER");
    return fromEnvironment.isEmpty() ? QStringLiteral(PARLAVO_IRC_SERVER) : fromEnvironment;
}

IrcClient::IrcClient(Socket& wsIRC, Timer& tError, Timer& tRetry, Clock& clock, IrcUi& ui, QString serverHost,
                     QLocale locale)
    : connection_(wsIRC, tError, tRetry, clock, ui, MyNick, std::move(serverHost)),
      router_(connection_, clock, ui, MyNick, std::move(locale)),
      receiver_(wsIRC, connection_, router_, ui)
{
}

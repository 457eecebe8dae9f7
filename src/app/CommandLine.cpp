// The help text is built here from the program's own constants, so it says what this build does.
#include "app/CommandLine.h"

#include "app/ExitStatus.h"
#include "irc/ChannelList.h"
#include "irc/IrcClient.h"
#include "irc/IrcConnection.h"
#include "plugin/PluginLink.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#ifndef PARLAVO_VERSION
#error "PARLAVO_VERSION must be defined by the build"
#endif

namespace {

// Every environment variable the program reads: its name, and what it sets with the value in force.
std::vector<std::pair<QString, QString>> EnvironmentSettings()
{
    // Read at each call, so the help shows the settings in force, with the environment already
    // applied.
    const IrcTransport transport = IrcTransportSettings();
    // Pairs appear in the help in this order. A meaning may hold line breaks, which UsageText
    // indents.
    return {
        {QStringLiteral("PARLAVO_IRC_SERVER"),
         QStringLiteral("the IRC server to join %1 on (now %2)").arg(ChannelList, IrcServerHost())},
        {QStringLiteral("PARLAVO_IRC_PORT"),
         QStringLiteral("its port: by default %1 with TLS, else %2 (now %3)").arg(IrcTlsPort).arg(IrcPort).arg(transport.port)},
        {QStringLiteral("PARLAVO_IRC_TLS"),
         QStringLiteral("1: connect with TLS, the server's certificate checked against the\n"
                        "system's trusted certificates and the server's name; 0: without (now %1)")
             .arg(transport.tls ? 1 : 0)},
        {QStringLiteral("PARLAVO_IRC_CA_FILE"),
         QStringLiteral("with TLS, a PEM file of certificates trusted besides the system's (now %1)")
             .arg(transport.caFile.isEmpty() ? QStringLiteral("none") : transport.caFile)},
    };
}

QString HostText()
{
    return QStringLiteral("%1:%2").arg(QLatin1String(PluginLink::PluginHost)).arg(PluginLink::PluginPort);
}

} // namespace

// The first match wins, so "--version --help" gives Version. Arguments are compared whole and
// others are passed over, which leaves Qt's options and unknown ones to the caller. argv is only
// read.
OwnOption FindOwnOption(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return OwnOption::Help;
        if (std::strcmp(argv[i], "--version") == 0)
            return OwnOption::Version;
    }
    return OwnOption::None;
}

QString VersionText()
{
    // The two literals are joined at compile time, so the build must define PARLAVO_VERSION as a
    // quoted string.
    return QStringLiteral("parlavo " PARLAVO_VERSION);
}

// Builds the text in three parts: the introduction, the environment table and the rest. Each part
// has its placeholders filled before it is appended, so a percent sign in a value already inserted
// is not taken for a placeholder of a later part.
QString UsageText(const QString& settingsFile)
{
    QString text = QStringLiteral(
        "Usage: parlavo [--help | --version] [Qt options, such as -platform NAME]\n"
        "\n"
        "A chat companion for its host application: it joins %1 on an IRC server,\n"
        "shows the conversation and lives in the system tray.\n"
        "\n"
        "Options:\n"
        "  -h, --help  print this help and end\n"
        "  --version   print the version and end\n"
        "\n"
        "Environment:\n").arg(ChannelList);
    const auto settings = EnvironmentSettings();
    // The longest name sets the column, so a new variable needs no change to the layout.
    qsizetype width = 0;
    for (const auto& [name, meaning] : settings)
        width = std::max(width, name.size());
    for (const auto& [name, meaning] : settings) {
        QString shown = meaning;
        // Continuation lines start under the first one's text: two spaces before the name, the
        // padded name, and two after it. With PARLAVO_IRC_CA_FILE as the longest name, at 19
        // characters, that is 23 spaces.
        shown.replace(u'\n', u'\n' + QString(width + 4, u' '));
        // Both values go in by one arg call, which does not search the inserted text again, so a
        // percent sign in a path or host name stays as it is.
        text += QStringLiteral("  %1  %2\n").arg(name.leftJustified(width), shown);
    }
    // The first arg call fills %1 and both places of %2. Each later call fills the lowest number
    // left, so the calls must stay in the order of %3 to %7, and a new placeholder needs its own
    // call in the right place.
    text += QStringLiteral(
                "\n"
                "Settings (nickname and log font): %1\n"
                "  Beside the program when its folder holds a Parlavo.ini or can take one; otherwise\n"
                "  $XDG_CONFIG_HOME/parlavo/Parlavo.ini (by default ~/.config/parlavo/Parlavo.ini).\n"
                "\n"
                "Host: at start the program connects to its host on %2 and ends when none\n"
                "answers within %3 ms, and later when the host closes the link.\n"
                "\n"
                "Exit status:\n"
                "  %4  ended: the tray menu's exit, the session ending, the host closing the link\n"
                "  %5  no host answered on %2\n"
                "  %6  an unknown option or argument\n"
                "  %7  no graphical session (no display could be opened)\n")
                .arg(settingsFile, HostText())
                .arg(PluginLink::PluginConnectWaitMs)
                .arg(ExitStatus::Ended)
                .arg(ExitStatus::NoHost)
                .arg(ExitStatus::Usage)
                .arg(ExitStatus::NoDisplay);
    return text;
}

QString UnknownArgumentText(const QString& argument)
{
    return QStringLiteral("parlavo: unknown option or argument '%1'; parlavo --help lists the options").arg(argument);
}

// An empty variable counts as unset. When both are set only DISPLAY is named: DISPLAY=:0 with
// WAYLAND_DISPLAY=wayland-0 gives "(DISPLAY=:0)". The text reports the environment and does not
// try to open a display itself.
QString NoDisplayText()
{
    const QString display = qEnvironmentVariable("DISPLAY");
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    QString where;
    if (display.isEmpty() && wayland.isEmpty())
        where = QStringLiteral("DISPLAY and WAYLAND_DISPLAY are not set");
    else if (!display.isEmpty())
        where = QStringLiteral("DISPLAY=") + display;
    else
        where = QStringLiteral("WAYLAND_DISPLAY=") + wayland;
    return QStringLiteral("parlavo: a graphical session is needed, and no display could be opened (%1)").arg(where);
}

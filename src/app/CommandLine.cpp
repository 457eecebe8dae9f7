// The help text is built here from the program's own constants, so it says what this build does;
// the manual page is made from the same rows when the program is built.
#include "app/CommandLine.h"

#include "app/ExitStatus.h"
#include "irc/ChannelList.h"
#include "irc/IrcClient.h"
#include "irc/IrcConnection.h"
#include "plugin/PluginLink.h"
#include "settings/Settings.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#ifndef PARLAVO_VERSION
#error "PARLAVO_VERSION must be defined by the build"
#endif

namespace {

// Qt's own options on Linux, as Qt 6 and its xcb and Wayland plugins take them out of the
// command line: QApplication's and QGuiApplication's documented options and the xcb plugin's.
// A "--" before the name works as "-" does.
struct QtOption {
    // Without leading hyphens, since FindArgumentProblem strips one or two before it compares.
    const char* name;
    // The value is the next argument, unless it was attached with "=".
    bool takesValue;
    bool valueAfterEquals; // "-style=fusion" as well as "-style fusion"
};
constexpr QtOption QtOptions[] = {
    {"platform", true, false},       {"platformpluginpath", true, false}, {"platformtheme", true, false},
    {"plugin", true, false},         {"qwindowgeometry", true, false},    {"qwindowicon", true, false},
    {"qwindowtitle", true, false},   {"session", true, false},            {"style", true, true},
    {"stylesheet", true, true},      {"qmljsdebugger", true, true},       {"reverse", false, false},
    {"widgetcount", false, false},   {"testability", false, false},       {"qdevel", false, false},
    {"qdebug", false, false},
    // xcb
    {"display", true, false},        {"geometry", true, false},           {"title", true, false},
    {"icon", true, false},           {"name", true, false},               {"visual", true, false},
    {"nograb", false, false},        {"dograb", false, false},
};

QString HostText()
{
    return QStringLiteral("%1:%2").arg(QLatin1String(PluginLink::PluginHost)).arg(PluginLink::PluginPort);
}

// Text as roff prints it: its backslashes and hyphens escaped.
QString Roff(QString text)
{
    // Backslashes go first: "a-b" becomes "a\-b". In the other order the backslash added for the
    // hyphen would itself be escaped, giving "a\e-b".
    text.replace(u'\\', QStringLiteral("\\e"));
    text.replace(u'-', QStringLiteral("\\-"));
    return text;
}

// A row's meaning as a sentence of the manual page: capital first letter, lines joined, full stop.
QString ManSentence(const QString& meaning)
{
    QString text = meaning;
    // The help text's line breaks mean nothing in the page, and joining them keeps a continuation
    // line that begins with a dot from being read as a roff request.
    text.replace(u'\n', u' ');
    // Needs a meaning that is not empty. One that starts with a digit, such as "0: ...", stays as
    // it is.
    text[0] = text[0].toUpper();
    return Roff(text + u'.');
}

// Entries come out in the order of the table. A row's current value is left out, because the page
// is made when the program is built and would show the build machine's settings.
QString ManPageEntries(SettingRow::Kind kind)
{
    QString text;
    for (const SettingRow& row : SettingRows())
        if (row.kind == kind)
            text += QStringLiteral(".TP\n.B %1\n%2\n").arg(row.name, ManSentence(row.meaning));
    return text;
}

} // namespace

// The first match wins, so "--version --help" gives Version. Names must match in full.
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

// Walks the arguments as Qt would take them and returns the first that does not fit, or nullopt
// when they are Qt options with their values. The table does not hold --help or --version, which
// would be reported here as unknown, so FindOwnOption has to be asked first.
std::optional<ArgumentProblem> FindArgumentProblem(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const QString shown = QString::fromLocal8Bit(arg);
        // An empty argument and a lone "-" are refused here too. A lone "--" gets past this test,
        // but its empty name then matches no option.
        if (arg[0] != '-' || arg[1] == '\0')
            return ArgumentProblem{shown};
        const char* name = arg[1] == '-' ? arg + 2 : arg + 1;
        const char* equals = std::strchr(name, '=');
        // The name ends at the equals sign: "-style=fusion" is looked up as "style", with length
        // 5.
        const size_t length = equals ? size_t(equals - name) : std::strlen(name);
        // The lengths must agree as well, or "style" would also match the beginning of
        // "stylesheet".
        const auto option = std::find_if(std::begin(QtOptions), std::end(QtOptions), [&](const QtOption& o) {
            return std::strlen(o.name) == length && std::strncmp(o.name, name, length) == 0;
        });
        // An attached value is accepted just for the options that allow it: "-style=fusion"
        // passes, while "-platform=xcb" is a problem although its name is known.
        if (option == std::end(QtOptions) || (equals && !option->valueAfterEquals))
            return ArgumentProblem{shown};
        if (!option->takesValue || equals)
            continue;
        // The value would have to follow, but the arguments are used up. When one does follow, it
        // is taken as the value even if it begins with a hyphen.
        if (i + 1 >= argc)
            return ArgumentProblem{shown, true};
        // Steps over the value, so that the "offscreen" of "-platform offscreen" is not judged as
        // an argument of its own.
        ++i;
    }
    return std::nullopt;
}

// The one source for both the help text and the manual page, built on the first call and kept.
// Current values are stored as functions, so each help text asks for them anew. The order here is
// the order printed, and the meaning of Notify speaks of "the keys below": a key that the program
// writes belongs above it. Meanings start in lower case and have no full stop, because ManSentence
// adds both.
const std::vector<SettingRow>& SettingRows()
{
    using Kind = SettingRow::Kind;
    static const std::vector<SettingRow> rows = {
        {Kind::Environment, QStringLiteral("PARLAVO_IRC_SERVER"),
         QStringLiteral("the IRC servers to join %1 on, instead of the one built in\n"
                        "(127.0.0.1 unless the build chose another): host[:port], several\n"
                        "separated by commas; a failed or lost connection moves on to the next").arg(ChannelList),
         [] { return IrcServerHost(); }},
        {Kind::Environment, QStringLiteral("PARLAVO_IRC_PORT"),
         QStringLiteral("the server's port: by default %1 with TLS, else %2").arg(IrcTlsPort).arg(IrcPort),
         [] { return QString::number(IrcTransportSettings().port); }},
        {Kind::Environment, QStringLiteral("PARLAVO_IRC_TLS"),
         QStringLiteral("1: connect with TLS, the server's certificate checked against the\n"
                        "system's trusted certificates and the server's name; 0: without"),
         [] { return QString::number(IrcTransportSettings().tls ? 1 : 0); }},
        {Kind::Environment, QStringLiteral("PARLAVO_IRC_CA_FILE"),
         QStringLiteral("with TLS, a PEM file of certificates trusted besides the system's"),
         [] {
             // Without this the help would show an empty "(now )".
             const QString file = IrcTransportSettings().caFile;
             return file.isEmpty() ? QStringLiteral("none") : file;
         }},
        {Kind::Environment, QStringLiteral("XDG_CONFIG_HOME"),
         QStringLiteral("the folder of the settings file when it is not kept beside the program"),
         [] { return ConfigHome(); }},
        {Kind::IniKey, QStringLiteral("Nick"),
         QStringLiteral("the nickname, written by the connect button; without one the window\n"
                        "opens with its settings panel and a proposed nickname")},
        {Kind::IniKey, QStringLiteral("FontName"),
         QStringLiteral("the log font's family, written by the font button")},
        {Kind::IniKey, QStringLiteral("FontSize"),
         QStringLiteral("the log font's size in points as text, decimals kept, written by the\n"
                        "font button")},
        {Kind::IniKey, QStringLiteral("Notify"),
         QStringLiteral("0: no desktop notification for a channel line while the window is\n"
                        "hidden; read only, never written, like the keys below")},
        {Kind::IniKey, QStringLiteral("Links"), QStringLiteral("0: addresses in the log are plain text")},
        {Kind::IniKey, QStringLiteral("Formatting"),
         QStringLiteral("0: IRC formatting codes show as the characters they are")},
        {Kind::IniKey, QStringLiteral("Mentions"),
         QStringLiteral("0: lines that name you are not marked, and their notifications are plain")},
        {Kind::IniKey, QStringLiteral("History"),
         QStringLiteral("0: the window's place and the log's last lines are not kept for the\n"
                        "next start")},
        {Kind::IniKey, QStringLiteral("LogFiles"),
         QStringLiteral("1: every line of the log is also written to a file a day in\n"
                        "$XDG_STATE_HOME/parlavo/logs")},
        {Kind::IniKey, QStringLiteral("Events"),
         QStringLiteral("0: the channel's joins, parts, quits, nickname changes, kicks and topics\n"
                        "are not shown")},
    };
    return rows;
}

// Broken into lines for the help text, which indents them. The manual page keeps these line
// breaks, unlike those of a row's meaning, so no line here may begin with a dot or an apostrophe,
// which roff would read as a request.
QString SettingsLocationText()
{
    return QStringLiteral(
        "Beside the program when its folder is the user's own (the user owns it, or it\n"
        "holds a Parlavo.ini the user may write), never in a system folder (/usr, /opt)\n"
        "or in one of another user; otherwise $XDG_CONFIG_HOME/parlavo/Parlavo.ini (by\n"
        "default ~/.config/parlavo/Parlavo.ini). Section [Parlavo], code page 932, CR LF.");
}

// Swaps the three placeholders for roff text; the template's own text is not escaped. A
// placeholder missing from the template is no error: its section is simply absent from the page.
QString ManPage(QString page)
{
    page.replace(QStringLiteral("@ENVIRONMENT@"), ManPageEntries(SettingRow::Kind::Environment));
    page.replace(QStringLiteral("@KEYS@"), ManPageEntries(SettingRow::Kind::IniKey));
    page.replace(QStringLiteral("@LOCATION@"), Roff(SettingsLocationText()));
    return page;
}

QString VersionText()
{
    // The two literals are joined at compile time, so PARLAVO_VERSION must be defined as a quoted
    // string, not as a bare number.
    return QStringLiteral("parlavo " PARLAVO_VERSION);
}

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
        "  --version   print the version and end\n").arg(ChannelList);
    // Two passes over the rows: the first finds the longest name of this kind, the second prints
    // with the names padded to it, so that the meanings share one column.
    const auto section = [&text](SettingRow::Kind kind, int indent) {
        qsizetype width = 0;
        for (const SettingRow& row : SettingRows())
            if (row.kind == kind)
                width = std::max(width, row.name.size());
        for (const SettingRow& row : SettingRows()) {
            if (row.kind != kind)
                continue;
            QString shown = row.meaning;
            // Added before the line breaks are indented, so it ends the last line of the meaning
            // and a break inside the value is indented too.
            if (row.now)
                shown += QStringLiteral(" (now %1)").arg(row.now());
            // Continuation lines start under the meaning. For the environment rows the longest
            // name is PARLAVO_IRC_CA_FILE with 19 characters, so the column is 2 + 19 + 2 = 23
            // spaces in.
            shown.replace(u'\n', u'\n' + QString(indent + width + 2, u' '));
            // Both texts go in with one arg call, which does not search what it has inserted: a
            // "%2" in a value from the environment stays as it is.
            text += QString(indent, u' ') + QStringLiteral("%1  %2\n").arg(row.name.leftJustified(width), shown);
        }
    };
    text += QStringLiteral("\nEnvironment:\n");
    section(SettingRow::Kind::Environment, 2);
    QString location = SettingsLocationText();
    // Matches the two spaces before %2 in the next format, so the lines of the location align.
    location.replace(u'\n', QStringLiteral("\n  "));
    text += QStringLiteral("\nSettings (nickname and log font): %1\n  %2\n  The keys of [Parlavo]:\n").arg(settingsFile, location);
    section(SettingRow::Kind::IniKey, 4);
    // Each arg call fills the lowest number still present, wherever it occurs, so the calls must
    // keep the order of the numbers. The host text fills both places of %1.
    text += QStringLiteral(
                "\n"
                "Host: at start the program connects to its host on %1 and ends when none\n"
                "answers within %2 ms, and later when the host closes the link.\n"
                "\n"
                "Exit status:\n"
                "  %3  ended: the tray menu's exit, the session ending, the host closing the link\n"
                "  %4  no host answered on %1\n"
                "  %5  an unknown option or argument\n"
                "  %6  no graphical session (no display could be opened)\n")
                .arg(HostText())
                .arg(PluginLink::PluginConnectWaitMs)
                .arg(ExitStatus::Ended)
                .arg(ExitStatus::NoHost)
                .arg(ExitStatus::Usage)
                .arg(ExitStatus::NoDisplay);
    return text;
}

// Quotes the argument whole, with its hyphens and any "=value". The text has no line break at its
// end, unlike that of UsageText.
QString ArgumentProblemText(const ArgumentProblem& problem)
{
    if (problem.missingValue)
        return QStringLiteral("parlavo: the option '%1' needs a value; parlavo --help lists the options").arg(problem.argument);
    return QStringLiteral("parlavo: unknown option or argument '%1'; parlavo --help lists the options").arg(problem.argument);
}

QString NoDisplayText()
{
    // An unset variable reads as an empty string, so one that is set but empty is reported as not
    // set as well.
    const QString display = qEnvironmentVariable("DISPLAY");
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    QString where;
    // When both are set, the message names DISPLAY alone.
    if (display.isEmpty() && wayland.isEmpty())
        where = QStringLiteral("DISPLAY and WAYLAND_DISPLAY are not set");
    else if (!display.isEmpty())
        where = QStringLiteral("DISPLAY=") + display;
    else
        where = QStringLiteral("WAYLAND_DISPLAY=") + wayland;
    return QStringLiteral("parlavo: a graphical session is needed, and no display could be opened (%1)").arg(where);
}

// The command line: which arguments are the program's or Qt's, and the manual page against --help.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <vector>

namespace {

// Checks the command-line scan and keeps three texts in step: the parser's messages, the --help
// output and the manual page. One test runs a table of argument lists through FindArgumentProblem
// and compares the first argument it objects to. The other pulls setting names out of UsageText
// with HelpNames and out of the built manual page with ManNames, then compares the two lists. Both
// helpers return an empty list when their section is not found, so the test also looks for known
// names before it trusts that the lists are equal.
struct ArgumentCase {
    std::vector<const char*> args;
    const char* problem; // nullptr: all taken
    // Tells the two kinds of problem apart: false for an argument that is not known, true for a
    // known option that stands last without its value, such as "-style fusion -display".
    bool missingValue = false;
};

TEST(CommandLine, ArgumentsNeitherOursNorQtsAreFoundByNameAlone)
{
    const ArgumentCase cases[] = {
        {{}, nullptr},
        {{"-platform", "offscreen"}, nullptr},
        {{"--platform", "xcb", "--display", ":1"}, nullptr},
        {{"-style=fusion", "-reverse", "-stylesheet", "a.qss", "-widgetcount"}, nullptr},
        {{"-display", ":1", "-geometry", "10x10+0+0", "-name", "x", "-title", "t", "-visual", "33", "-nograb"}, nullptr},
        {{"-qwindowgeometry", "1x1", "-qwindowtitle", "t", "-qwindowicon", "i", "-platformtheme", "qt6ct"}, nullptr},
        {{"-plugin", "evdevtouch", "-session", "s", "-qmljsdebugger=port:1234", "-platformpluginpath", "/p"}, nullptr},
        {{"-style", "--bogus"}, nullptr}, // a value is taken whatever it looks like
        {{"--bogus"}, "--bogus"},
        {{"stray"}, "stray"},
        {{"-"}, "-"},
        {{"-platform", "offscreen", "-x"}, "-x"},
        {{"-platform=offscreen"}, "-platform=offscreen"}, // Qt takes "=" only after a few names
        {{"-plat", "xcb"}, "-plat"},
        {{"-platformx"}, "-platformx"},
        {{"-fn", "fixed"}, "-fn"}, // Qt 4's X11 options: Qt 6 takes none of them
        {{"-sync"}, "-sync"},
        {{"-platform"}, "-platform", true},
        {{"-style", "fusion", "-display"}, "-display", true},
    };
    for (const ArgumentCase& c : cases) {
        // FindArgumentProblem gets an argv as main() does, so the program name fills the first
        // place and the count is one more than the case's arguments.
        std::vector<const char*> argv = {"parlavo"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        QStringList shown;
        for (const char* a : c.args)
            shown << a;
        SCOPED_TRACE(shown.join(' ').toStdString());
        const auto problem = FindArgumentProblem(int(argv.size()), argv.data());
        // The text after << is evaluated only when the expectation fails, so problem is not
        // dereferenced while it is empty.
        if (!c.problem) {
            EXPECT_FALSE(problem) << problem->argument.toStdString();
            continue;
        }
        // This has to be an ASSERT: the next two lines dereference problem, which would be
        // undefined with nothing in it.
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->argument, QString::fromLatin1(c.problem));
        EXPECT_EQ(problem->missingValue, c.missingValue);
    }
    // The missing second value leaves missingValue at its default of false, which selects the
    // "unknown option" wording.
    EXPECT_EQ(ArgumentProblemText({"--bogus"}),
              "parlavo: unknown option or argument '--bogus'; parlavo --help lists the options");
    EXPECT_EQ(ArgumentProblemText({"-platform", true}),
              "parlavo: the option '-platform' needs a value; parlavo --help lists the options");
}

// The names of a section's rows in --help: lines indented by two to four spaces, the name, two spaces.
QStringList HelpNames(const QString& help, const QString& heading)
{
    QStringList names;
    const QStringList lines = help.split('\n');
    qsizetype i = lines.indexOf(heading);
    if (i < 0)
        return names;
    // A deeper-indented continuation line does not match, because a non-blank must follow at most
    // four spaces. The two spaces after the name separate it from its description.
    static const QRegularExpression row(QStringLiteral("^ {2,4}(\\S+)  "));
    // The pre-increment steps over the heading itself, and the first empty line ends the section.
    for (++i; i < lines.size() && !lines[i].isEmpty(); ++i)
        if (const auto m = row.match(lines[i]); m.hasMatch())
            names << m.captured(1);
    return names;
}

// The names of the .TP entries of the manual page between two of its lines.
QStringList ManNames(const QString& page, const QString& from, const QString& to)
{
    QStringList names;
    const QStringList lines = page.split('\n');
    const qsizetype begin = lines.indexOf(from);
    // The search for the closing line starts after the opening one, so an earlier line with the
    // same text is not taken for the end.
    const qsizetype end = lines.indexOf(to, begin + 1);
    if (begin < 0 || end < 0)
        return names;
    // The bound i + 1 < end keeps the name line inside the section too; mid(3) then drops the
    // three characters of ".B ".
    for (qsizetype i = begin + 1; i + 1 < end; ++i)
        if (lines[i] == ".TP" && lines[i + 1].startsWith(".B "))
            names << lines[i + 1].mid(3);
    return names;
}

TEST(CommandLine, TheManualPageNamesTheSettingsThatHelpNames)
{
    QFile built(QStringLiteral(PARLAVO_MANPAGE));
    ASSERT_TRUE(built.open(QIODevice::ReadOnly)) << PARLAVO_MANPAGE;
    const QString page = QString::fromUtf8(built.readAll());
    const QString help = UsageText(QStringLiteral("/home/u/.config/parlavo/Parlavo.ini"));

    const QStringList environment = HelpNames(help, QStringLiteral("Environment:"));
    const QStringList keys = HelpNames(help, QStringLiteral("  The keys of [Parlavo]:"));
    // Without these checks, a renamed heading would leave both lists empty and the comparisons
    // below would pass on nothing.
    for (const char* name : {"PARLAVO_IRC_SERVER", "PARLAVO_IRC_PORT", "PARLAVO_IRC_TLS", "PARLAVO_IRC_CA_FILE"})
        EXPECT_TRUE(environment.contains(QLatin1String(name))) << name << " in --help: " << environment.join(' ').toStdString();
    for (const char* name : {"Nick", "FontName", "FontSize", "Notify", "Links", "Formatting", "Mentions"})
        EXPECT_TRUE(keys.contains(QLatin1String(name))) << name << " in --help: " << keys.join(' ').toStdString();

    // The lists are compared as a whole, so the page must also name the settings in the same order
    // as --help.
    EXPECT_EQ(ManNames(page, QStringLiteral(".SH ENVIRONMENT"), QStringLiteral(".SH FILES")), environment);
    EXPECT_EQ(ManNames(page, QStringLiteral(".RS"), QStringLiteral(".RE")), keys);
    EXPECT_FALSE(page.contains(u'@')) << "a placeholder is left";
    // What an old page said and no longer holds.
    EXPECT_FALSE(page.contains(QStringLiteral("The port is 6667")));
}

} // namespace

// The real binary from outside: its options, its exit statuses and the lines it ends with.
#include "E2eSupport.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <signal.h>
#include <unistd.h>

namespace {

// Starts a copy of the built program as a child process, in an environment the test controls, and
// checks how it ends: exit status, whole lines of output and sometimes the time taken. run() does
// a complete start and wait; start() and finish() split the two, so a test can act on the running
// program in between. Both ways lead to an Outcome, whose finished flag is checked before the
// rest. The cases expect 0 for a normal end, 1 without a host, 2 for a bad argument and 3 without
// a display.
const QString NoHostLine = QStringLiteral("parlavo: no host answered on 127.0.0.1:6918 within 2000 ms; ending");
const QString HostClosedLine = QStringLiteral("parlavo: the host closed the link on 127.0.0.1:6918; ending");

// The default values stand for a program that did not start. finished is also false when finish()
// had to kill it after the timeout, so the status says something about the program only when
// finished is true.
struct Outcome {
    bool finished = false;
    int status = -1; // -1: killed by a signal
    QString out;
    QString err;
    qint64 ms = 0;

    // Skipping empty parts drops the piece after the last line break: "a\nb\n" gives two lines,
    // not three.
    QStringList errLines() const { return err.split('\n', Qt::SkipEmptyParts); }
    std::string dump() const
    {
        // out and err go into one arg() call, which fills both places in a single pass; in
        // separate calls a "%4" printed by the program would be taken for a placeholder.
        return QStringLiteral("status %1 after %2 ms\n--- stdout\n%3--- stderr\n%4").arg(status).arg(ms).arg(out, err).toStdString();
    }
};

// The environment of a machine without any display, plus what a case sets.
QProcessEnvironment Environment(const QList<QPair<QString, QString>>& set = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed before the case's own values are set, so a case can put one of them back and the
    // developer's own session never decides a result.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "PARLAVO_TEST_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    for (const auto& [name, value] : set)
        env.insert(name, value);
    return env;
}

// The offscreen platform needs no display, so a run gets past the display check and on to the
// arguments or the host.
QProcessEnvironment Offscreen() { return Environment({{"QT_QPA_PLATFORM", "offscreen"}}); }

class ProgramExit : public ::testing::Test {
protected:
    // A copy of the binary in a folder of its own, so the settings file it finds is the test's.
    void SetUp() override
    {
        binary_ = folder_.filePath(QStringLiteral("parlavo"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(PARLAVO_BUILD_DIR "/parlavo"), binary_));
    }

    // For tests that need the program while it runs. The clock starts once the process exists, so
    // the time measured leaves out the launch itself.
    void start(QProcess& p, const QStringList& args, const QProcessEnvironment& env)
    {
        p.setProcessEnvironment(env);
        p.start(binary_, args);
        ASSERT_TRUE(p.waitForStarted(5000));
        clock_.start();
    }

    Outcome finish(QProcess& p, int timeoutMs)
    {
        Outcome o;
        // Waits for the end, and kills the program if it does not come, so that no child outlives
        // its test.
        o.finished = WaitUntil([&] { return p.state() == QProcess::NotRunning; }, timeoutMs);
        // Taken before any kill, or the time would include up to 5 s of waiting for the killed
        // process.
        o.ms = clock_.elapsed();
        if (!o.finished) {
            p.kill();
            p.waitForFinished(5000);
        }
        // exitCode() means nothing after a crash or a signal, hence -1, which no normal exit
        // gives.
        o.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        o.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        o.err = QString::fromLocal8Bit(p.readAllStandardError());
        return o;
    }

    // inChild runs in the child between fork and exec, so it can change the child's user without
    // touching the test. program replaces the copied binary when a tool has to start it; the
    // binary's path then belongs in args.
    Outcome run(const QStringList& args, const QProcessEnvironment& env, int timeoutMs = 20000,
                const std::function<void()>& inChild = nullptr, const QString& program = QString())
    {
        QProcess p;
        if (inChild)
            p.setChildProcessModifier(inChild);
        p.setProcessEnvironment(env);
        p.start(program.isEmpty() ? binary_ : program, args);
        // ASSERT_TRUE works only in functions that return void, so a failed start comes back as a
        // default Outcome and the caller's check of finished reports it.
        if (!p.waitForStarted(5000))
            return {};
        clock_.start();
        return finish(p, timeoutMs);
    }

    // Deleted with the fixture, together with the copied program and any settings file beside it.
    QTemporaryDir folder_;
    QString binary_;
    QElapsedTimer clock_;
};

TEST_F(ProgramExit, VersionAndHelpNeedNoDisplayAndOpenNoSocket)
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    ASSERT_FALSE(strace.isEmpty()) << "strace is one of the test packages (scripts/install-deps --test)";
    struct Case {
        QStringList args;
        bool help;
    };
    const Case cases[] = {
        {{"--version"}, false},
        {{"--help"}, true},
        {{"-h"}, true},
        {{"-platform", "xcb", "--version"}, false}, // Qt's options around it change nothing
        {{"--no-such-option", "--help"}, true},    // and neither does anything else
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const QString trace = folder_.filePath(QStringLiteral("trace"));
        // strace follows child processes (-f) and writes to its own file (-o), which keeps the
        // program's stderr clean for the comparison with "". It exits with the status of the
        // program it traced, so o.status is still the program's.
        const Outcome o = run(QStringList{"-f", "-qq", "-e", "trace=socket,connect", "-o", trace, binary_} + c.args,
                              Environment(), 20000, nullptr, strace);
        ASSERT_TRUE(o.finished) << o.dump();
        EXPECT_EQ(o.status, 0) << o.dump();
        EXPECT_EQ(o.err, "") << o.dump();
        if (c.help) {
            EXPECT_TRUE(o.out.startsWith("Usage: parlavo ")) << o.dump();
            for (const QString& piece : {QStringLiteral("PARLAVO_IRC_SERVER"), QStringLiteral("PARLAVO_IRC_PORT"),
                                         QStringLiteral("PARLAVO_IRC_TLS"), QStringLiteral("PARLAVO_IRC_CA_FILE"),
                                         QStringLiteral("127.0.0.1:6918"),
                                         QStringLiteral("Settings (nickname and log font): ") + folder_.path() + "/Parlavo.ini\n",
                                         QStringLiteral("\n  1  no host answered on 127.0.0.1:6918\n")})
                EXPECT_TRUE(o.out.contains(piece)) << piece.toStdString() << "\n" << o.dump();
        } else {
            // The whole output is compared, so this text has to change along with the program's
            // version.
            EXPECT_EQ(o.out, "parlavo 0.3.0.1003\n");
        }
        QFile f(trace);
        // With no matching call the trace is empty, which is the wanted result; that the file
        // exists shows strace did run.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray calls = f.readAll();
        EXPECT_FALSE(calls.contains("socket(") || calls.contains("connect(")) << calls.toStdString();
    }
}

TEST_F(ProgramExit, HelpNamesTheSettingsFileThisCopyUses)
{
    // Run as an ordinary user: beside the program when its folder is the user's or holds the user's file.
    const QString configHome = QStringLiteral("/nonexistent/parlavo-test-config");
    const QString beside = folder_.path() + "/Parlavo.ini";
    const QString xdg = configHome + "/parlavo/Parlavo.ini";
    struct Case {
        const char* what;
        bool folderWritable;
        bool fileThere;
        bool fileUsers;
        QString expected;
    };
    // The expected path is the one beside the program when the folder is writable or the file
    // there is the user's, and the one under XDG_CONFIG_HOME otherwise. A file that is merely
    // readable, as in the third case, does not count.
    const Case cases[] = {
        {"a copy in a folder of the user's", true, false, false, beside},
        {"another's folder holding the user's file", false, true, true, beside},
        {"another's folder holding another's file", false, true, false, xdg},
        {"an installed program", false, false, false, xdg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one folder. Opening an existing file for writing keeps its owner and
        // permissions, so the user's file from the second case would spoil the third.
        QFile::remove(beside);
        if (c.fileThere) {
            QFile f(beside);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("[Parlavo]\r\nNick=x\r\n");
            f.close();
            if (c.fileUsers)
                Unprivileged::HandOver(beside);
            else
                f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        }
        // The folder's state is set last, because the file above has to be created while the
        // folder can still be written.
        if (c.folderWritable)
            Unprivileged::HandOver(folder_.path());
        else
            Unprivileged::MakeReadOnly(folder_.path());
        // Root passes over permission bits, so the child gives up root before the program starts;
        // otherwise the read-only folder would look writable.
        const Outcome o = run({"--help"}, Environment({{"XDG_CONFIG_HOME", configHome}}), 20000, Unprivileged::DropRootInChild());
        // Restored before the assertions: a failed one leaves the test at once, and the folder
        // must be writable for the next case and for its removal.
        Unprivileged::MakeWritable(folder_.path());
        ASSERT_TRUE(o.finished) << o.dump();
        EXPECT_EQ(o.status, 0) << o.dump();
        EXPECT_TRUE(o.out.contains("Settings (nickname and log font): " + c.expected + "\n")) << o.dump();
    }
}

TEST_F(ProgramExit, AnArgumentNeitherOursNorQtsEndsWithStatus2)
{
    struct Case {
        QStringList args;
        QString named;
    };
    const Case cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"-platform", "offscreen", "-x"}, "-x"}, // Qt takes its own option and leaves the rest
        {{"stray"}, "stray"},
    };
    // Whatever the display: the arguments are checked before one is opened.
    const struct {
        const char* what;
        QProcessEnvironment env;
    } displays[] = {
        {"offscreen", Offscreen()},
        {"no display at all", Environment()},
        {"an X display that nobody serves", Environment({{"DISPLAY", ":987"}})},
    };
    // Each bad argument meets each display, nine runs in all. With no display, a program that
    // opened one first would end with 3 instead of 2.
    for (const auto& d : displays) {
        for (const Case& c : cases) {
            SCOPED_TRACE(d.what + (": " + c.args.join(' ')).toStdString());
            const Outcome o = run(c.args, d.env);
            ASSERT_TRUE(o.finished) << o.dump();
            EXPECT_EQ(o.status, 2) << o.dump();
            EXPECT_LT(o.ms, 5000) << "no start-up ran";
            // Compares all of stderr, so an extra warning from Qt or a second message fails the
            // case too.
            EXPECT_EQ(o.err, "parlavo: unknown option or argument '" + c.named + "'; parlavo --help lists the options\n")
                << o.dump();
        }
    }
}

TEST_F(ProgramExit, QtsOwnOptionsPassTheCheckAndMeetTheDisplay)
{
    // Known by name, so without a display they end as a plain start does there.
    const Outcome o = run({"-style", "fusion", "-reverse", "-display", ":987"}, Environment());
    // Status 3 is the proof here: a rejected option would have given 2 before any display was
    // tried.
    ASSERT_TRUE(o.finished) << o.dump();
    EXPECT_EQ(o.status, 3) << o.dump();
    // The option stands last with nothing after it. Status 2 shows that this is noticed before the
    // missing display, which would give 3.
    const Outcome missing = run({"-platform"}, Environment());
    ASSERT_TRUE(missing.finished) << missing.dump();
    EXPECT_EQ(missing.status, 2) << missing.dump();
    EXPECT_EQ(missing.err, "parlavo: the option '-platform' needs a value; parlavo --help lists the options\n")
        << missing.dump();
}

TEST_F(ProgramExit, NoDisplayEndsWithOneLineAndStatus3)
{
    struct Case {
        const char* what;
        QProcessEnvironment env;
        QString why;
    };
    // The reason in brackets names the variable that was tried and its value, or both variables
    // when neither is set.
    const Case cases[] = {
        {"no display at all", Environment(), "DISPLAY and WAYLAND_DISPLAY are not set"},
        {"an X display that nobody serves", Environment({{"DISPLAY", ":987"}}), "DISPLAY=:987"},
        {"a Wayland display that nobody serves",
         Environment({{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "parlavo-none"}}), "WAYLAND_DISPLAY=parlavo-none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = run({}, c.env);
        ASSERT_TRUE(o.finished) << o.dump();
        EXPECT_EQ(o.status, 3) << o.dump();
        EXPECT_EQ(o.err, "parlavo: a graphical session is needed, and no display could be opened (" + c.why + ")\n")
            << o.dump();
    }
}

TEST_F(ProgramExit, NoHostEndsWithStatus1AndOneLine)
{
    // No StandinHost is created in this test, so nothing of the test's answers on the port and the
    // program gives up by itself.
    const Outcome o = run({"-platform", "offscreen"}, Offscreen(), 30000);
    ASSERT_TRUE(o.finished) << o.dump();
    EXPECT_EQ(o.status, 1) << o.dump();
    // Counts the lines that mention a host at all, so the same failure reported twice in different
    // words is caught as well.
    EXPECT_EQ(o.errLines().filter("host").size(), 1) << o.dump();
    EXPECT_TRUE(o.errLines().contains(NoHostLine)) << o.dump();
    EXPECT_FALSE(o.err.contains("parlavo: parlavo:")) << o.dump();
}

// Adds a host to the fixture for tests that need the program past its start-up and linked.
class ProgramWithHost : public ProgramExit {
protected:
    // Starts the program on the offscreen platform and waits for its registration.
    void startLinked(QProcess& p)
    {
        // The host has to listen before the program starts, or the program could end with status 1
        // for want of one.
        ASSERT_TRUE(host.Listen());
        start(p, {}, Offscreen());
        ASSERT_TRUE(host.WaitLinked(30000)) << "the program never reached the host";
        // A link alone is only a connection; the JOIN shows the program has gone on to send its
        // registration.
        ASSERT_TRUE(WaitUntil([&] { return host.Received().contains("JOIN "); }, 5000));
    }

    StandinHost host;
};

TEST_F(ProgramWithHost, HostClosingTheLinkEndsWithStatus0)
{
    QProcess p;
    startLinked(p);
    host.CloseLink();
    // A host that goes away after the link was made is a normal end, status 0, unlike one that
    // never answered, status 1.
    const Outcome o = finish(p, 10000);
    ASSERT_TRUE(o.finished) << o.dump();
    EXPECT_EQ(o.status, 0) << o.dump();
    EXPECT_EQ(o.errLines().filter("host").size(), 1) << o.dump();
    EXPECT_TRUE(o.errLines().contains(HostClosedLine)) << o.dump();
}

TEST_F(ProgramWithHost, UnloadLikeTheExitItemEndsWithStatus0)
{
    // A termination request takes the exit item's way: the window is unloaded for real.
    QProcess p;
    startLinked(p);
    PumpFor(500);
    ::kill(pid_t(p.processId()), SIGTERM);
    const Outcome o = finish(p, 10000);
    ASSERT_TRUE(o.finished) << o.dump();
    // Also shows that the program handled the signal: by default SIGTERM kills the process, which
    // finish() would report as -1.
    EXPECT_EQ(o.status, 0) << o.dump();
    // The program left of its own accord, so the line about the host closing the link must not
    // appear.
    EXPECT_FALSE(o.err.contains("host")) << o.dump();
}

} // namespace

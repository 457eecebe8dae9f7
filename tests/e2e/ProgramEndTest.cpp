// The program as its own process: a termination request during the start-up's waits ends it soon.
#include "E2eSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>
#include <csignal>

namespace {

// True once the process catches SIGTERM, that is, once its handler is in place.
bool CatchesTerm(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("SigCgt:\\s*([0-9a-f]+)")).match(QString::fromLatin1(status.readAll()));
    return m.hasMatch() && (m.captured(1).toULongLong(nullptr, 16) & (1ull << (SIGTERM - 1)));
}

TEST(ProgramEnd, TerminationDuringStartUpEndsTheProcessSoon)
{
    // Offscreen there is no notification area, so half a second in, start-up is inside the
    // tray icon's retries, which with the IRC connect wait after them took 13 s in all.
    for (const bool storedNick : {true, false}) {
        SCOPED_TRACE(storedNick ? "stored nickname" : "first run");
        SharedTempDir dir;
        const QString exe = dir.file(QStringLiteral("parlavo"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(PARLAVO_BUILD_DIR "/parlavo"), exe));
        if (storedNick)
            WriteIni(dir.path(), QStringLiteral("alice"));
        StandinHost host;
        ASSERT_TRUE(host.Listen());

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer sinceStart;
        sinceStart.start();
        program.start(exe, {});
        ASSERT_TRUE(program.waitForStarted(5000));
        ASSERT_TRUE(WaitUntil([&] { return CatchesTerm(program.processId()); }, 10000));
        PumpFor(int(std::max<qint64>(0, 500 - sinceStart.elapsed())));
        ASSERT_EQ(program.state(), QProcess::Running);

        QElapsedTimer sinceTerm;
        sinceTerm.start();
        program.terminate();
        const bool ended = program.waitForFinished(20000);
        const qint64 took = sinceTerm.elapsed();
        if (!ended) {
            program.kill();
            program.waitForFinished(5000);
        }
        ASSERT_TRUE(ended);
        // A second when the machine is idle; the bound leaves room for a loaded one.
        EXPECT_LT(took, 3000);
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
    }
}

} // namespace

// The connect button's save under SIGKILL: every kill leaves the old file or the new one, and
// the next save leaves no temporary file behind.
#include "SaveSets.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <random>
#include <sys/file.h>

namespace {

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList Others(const QDir& dir)
{
    QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.removeAll(QStringLiteral("Parlavo.ini"));
    return names;
}

TEST(SaveUnderKill, EveryKillLeavesTheOldFileOrTheNewOneAndTheNextSaveTidiesUp)
{
    // A comment and another section, so the save rewrites around kept lines.
    const QByteArray initial = "; mine\r\n[Parlavo]\r\nNick=first\r\n[Other]\r\nK=v\r\n";

    // What each set makes of that file, by the same save in a folder of its own.
    QTemporaryDir scratch;
    QByteArray expected[2];
    for (size_t i = 0; i < SaveSets.size(); ++i) {
        const QString p = scratch.filePath(QStringLiteral("Parlavo.ini"));
        WriteBytes(p, initial);
        WriteStoredSettings(p, SaveSets[i]);
        expected[i] = ReadBytes(p);
    }
    ASSERT_NE(expected[0], expected[1]);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Parlavo.ini"));
    WriteBytes(path, initial);

    std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> delayUs(0, 3000);
    int kills = 0;
    int leftTemporary = 0;
    int mixes = 0;
    QElapsedTimer clock;
    clock.start();
    while (kills < 200 && clock.elapsed() < 20000) {
        QProcess saver;
        saver.start(QStringLiteral(SAVE_LOOP), {path});
        ASSERT_TRUE(saver.waitForReadyRead(10000)) << "the helper did not start saving";
        QThread::usleep(delayUs(random));
        saver.kill();
        saver.waitForFinished();
        ++kills;

        const QByteArray now = ReadBytes(path);
        if (now != initial && now != expected[0] && now != expected[1]) {
            ++mixes;
            ADD_FAILURE() << "kill " << kills << " left neither the old file nor the new one:\n" << now.toStdString();
        }
        if (!Others(QDir(dir.path())).isEmpty())
            ++leftTemporary;

        // The next save, as the next run's connect button makes it.
        WriteStoredSettings(path, SaveSets[1]);
        EXPECT_EQ(Others(QDir(dir.path())), QStringList()) << "after kill " << kills;
        EXPECT_EQ(ReadBytes(path), expected[1]);
        if (mixes > 5)
            break;
    }
    std::printf("%d kills in %lld ms: %d mixed files, %d left a temporary file\n", kills, clock.elapsed(), mixes,
                leftTemporary);
    EXPECT_GE(kills, 20) << "too few kills to say anything";
}

TEST(SaveUnderKill, TheNextSaveTakesOverWhatAKilledOneLeftAndTouchesNoOtherFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Parlavo.ini"));
    // What a save killed before its rename leaves, and files of the user's that merely look alike.
    WriteBytes(dir.filePath("Parlavo.ini.saving"), "[Parlavo]\r\nNick=half");
    const QStringList kept = {"Parlavo.ini.backup", "Parlavo.ini.HyuxAt", "Parlavo.ini.bak", "Other.ini.saving"};
    for (const QString& name : kept)
        WriteBytes(dir.filePath(name), "[Parlavo]\r\nNick=x\r\n");

    WriteStoredSettings(path, SaveSets[0]);

    QStringList left = Others(QDir(dir.path()));
    left.sort();
    QStringList want = kept;
    want.sort();
    EXPECT_EQ(left, want);
    EXPECT_TRUE(ReadBytes(path).contains("Nick=" + SaveSets[0].nick.toUtf8()));
}

TEST(SaveUnderKill, ASaveWaitsForAnotherCopysSaveAndFailsRatherThanMixWithIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Parlavo.ini"));
    WriteBytes(path, "[Parlavo]\r\nNick=old\r\n");
    QFile live(dir.filePath("Parlavo.ini.saving"));
    ASSERT_TRUE(live.open(QIODevice::ReadWrite));
    ASSERT_EQ(::flock(live.handle(), LOCK_EX | LOCK_NB), 0);

    WriteStoredSettings(path, SaveSets[0]);
    EXPECT_EQ(ReadBytes(path), QByteArray("[Parlavo]\r\nNick=old\r\n")) << "written past another save's lock";

    live.close();
    WriteStoredSettings(path, SaveSets[0]);
    EXPECT_TRUE(ReadBytes(path).contains("Nick=" + SaveSets[0].nick.toUtf8()));
    EXPECT_EQ(Others(QDir(dir.path())), QStringList());
}

} // namespace

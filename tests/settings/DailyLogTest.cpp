// The day files: where each line goes, what it looks like, who may read it, and a folder that takes none.
#include "settings/DailyLog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

// Exercises DailyLog against real temporary folders: lines are appended with chosen times,
// flushed, and the files read back as raw bytes to compare text, names and permissions. The date
// in each line's timestamp picks the file, and Flush comes before each read so the bytes have
// reached it. An unreadable file reads as a marker that no expected text equals.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(DailyLog, EachLineGoesToItsDaysFileOnOneLine)
{
    QTemporaryDir dir;
    // None of these nested folders exists yet, so appending works only if the log makes them.
    const QString folder = dir.filePath("state/parlavo/logs");
    const QDate first(2027, 1, 2);
    {
        DailyLog log(folder);
        EXPECT_TRUE(log.Append(QDateTime(first, QTime(23, 59, 58)), "bob", QStringLiteral("こんばんは") + QChar(0)));
        // Each line break character becomes one space: the \r\n pair gives two, the lone \r and \n
        // one each.
        EXPECT_TRUE(log.Append(QDateTime(first, QTime(23, 59, 59)), "SYSTEMMSG", "two\r\nlines\rand\nmore"));
        EXPECT_TRUE(log.Append(QDateTime(first.addDays(1), QTime(0, 0, 1)), "alice", QStringLiteral("😀 \x02" "bold")));
        log.Flush();
        EXPECT_EQ(ReadBytes(log.PathOf(first)),
                  QStringLiteral("23:59:58 bob こんばんは\n23:59:59 SYSTEMMSG two  lines and more\n").toUtf8());
    }
    // A later run appends to the day's file.
    DailyLog again(folder);
    EXPECT_TRUE(again.Append(QDateTime(first.addDays(1), QTime(8, 0, 0)), "bob", "morning"));
    again.Flush();
    const QString second = folder + "/2027-01-03.log";
    EXPECT_EQ(ReadBytes(second), QStringLiteral("00:00:01 alice 😀 \x02" "bold\n08:00:00 bob morning\n").toUtf8());
    EXPECT_EQ(QFile::permissions(second), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_EQ(QFile::permissions(folder), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                              QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), (QStringList{"2027-01-02.log", "2027-01-03.log"}));
}

TEST(DailyLog, AFolderThatTakesNoFileIsAFailureNotACrash)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath("logs"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    DailyLog log(dir.filePath("logs"));
    EXPECT_FALSE(log.Append(QDateTime(QDate(2027, 1, 2), QTime(1, 2, 3)), "bob", "lost"));
    // A second line fails the same way, and the Flush after it has to cope with nothing written.
    EXPECT_FALSE(log.Append(QDateTime(QDate(2027, 1, 2), QTime(1, 2, 4)), "bob", "lost too"));
    log.Flush();
}

} // namespace

// The session file: what it keeps, what a broken or hostile file gives, its mode, and kills mid-write.
#include "SessionSets.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <random>
#include <sys/stat.h>

namespace {

// Tests the saved session at three levels: the in-memory limits on lines and text, the JSON round
// trip through ToJson and FromJson, and WriteSession and ReadSession on real files. SameSession
// compares sessions field by field, and ModeOf reads the permission bits from the file system. The
// last test starts a helper program that writes without pause, kills it at random moments and
// reads what is left; it relies on the helper's two sessions being the ones SessionSet builds
// here.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

bool SameSession(const SavedSession& a, const SavedSession& b)
{
    if (a.geometry != b.geometry || a.Lines().size() != b.Lines().size())
        return false;
    for (size_t i = 0; i < a.Lines().size(); ++i) {
        const SavedLine &x = a.Lines()[i], &y = b.Lines()[i];
        if (x.nick != y.nick || x.kind != y.kind || x.text != y.text || x.time != y.time)
            return false;
    }
    return true;
}

unsigned ModeOf(const QString& path)
{
    struct stat st {};
    // A failed stat gives 0, which equals none of the modes expected below, so a missing file
    // fails the check.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(SavedSession, KeepsTheNewestLinesWholeAsTheyWere)
{
    SavedSession session;
    // The explicit length keeps the zero byte inside the data; without it the array would end
    // there.
    session.geometry = QByteArray("\x01\xD9\xD0\xCB\x00\x03", 6);
    const QDateTime at(QDate(2027, 1, 2), QTime(9, 5, 3, 7));
    // With the three lines added after the loop, MaxLines + 23 go in. The oldest 23, n0 to n22,
    // drop out, which is why the front is n23 below.
    for (int i = 0; i < SavedSession::MaxLines + 20; ++i)
        session.AddLine({QStringLiteral("n%1").arg(i), LogKindMessage, QStringLiteral("line %1").arg(i), at});
    session.AddLine({QStringLiteral("SYSTEMMSG"), LogKindError, QStringLiteral("赤い行"), at});
    // What received lines hold: the decoder's U+0000, control characters, quotes and backslashes.
    const QString odd = QStringLiteral("\"q\" \\ \x01\x02\x1F 絵文字") + QString::fromUtf8("\xF0\x9F\x98\x80") + QChar(0);
    session.AddLine({QStringLiteral("bob"), LogKindNotice, odd, at.addSecs(1)});
    session.AddLine({QStringLiteral("long"), LogKindMessage, QString(SavedSession::MaxTextChars + 10, u'x'), at});

    ASSERT_EQ(qsizetype(session.Lines().size()), SavedSession::MaxLines);
    EXPECT_EQ(session.Lines().front().nick, QStringLiteral("n23"));
    EXPECT_EQ(session.Lines().back().text.size(), SavedSession::MaxTextChars);

    const std::optional<SavedSession> back = SavedSession::FromJson(session.ToJson());
    ASSERT_TRUE(back);
    EXPECT_TRUE(SameSession(*back, session));
    // The over-long line sits last at MaxLines - 1, so the odd text is at MaxLines - 2 and the red
    // line at MaxLines - 3.
    EXPECT_EQ(back->Lines()[SavedSession::MaxLines - 2].text, odd);
    EXPECT_EQ(back->Lines()[SavedSession::MaxLines - 3].kind, LogKindError);
}

TEST(SavedSession, ABrokenOrHostileFileGivesNothingOrItsGoodLines)
{
    const QByteArray good = R"({"version":1,"geometry":"","lines":[{"time":"2027-01-02T09:05:03.000","nick":"a","kind":0,"text":"ok"}]})";
    // A damaged line costs that line, not the session: of the eight entries in the mixed array,
    // the one with a readable time, string fields and a known kind survives. Damage to the
    // document itself, or another version number, gives no session.
    const struct {
        const char* name;
        QByteArray json;
        int lines; // -1: no session at all
    } cases[] = {
        {"good", good, 1},
        {"empty", "", -1},
        {"cut short, as a write killed half-way would leave it", good.left(good.size() / 2), -1},
        {"not an object", "[1,2,3]", -1},
        {"another version", R"({"version":2,"lines":[]})", -1},
        {"no lines", R"({"version":1})", 0},
        {"lines of the wrong kind", R"({"version":1,"lines":[1,"x",null,{"nick":5},)"
                                    R"({"time":"2027-01-02T09:05:03","nick":"a","kind":99,"text":"refresh"},)"
                                    R"({"time":"2027-01-02T09:05:03","nick":"a","kind":300,"text":"big"},)"
                                    R"({"time":"yesterday","nick":"a","kind":0,"text":"t"},)"
                                    R"({"time":"2027-01-02T09:05:03","nick":"b","kind":3,"text":"kept"}]})", 1},
        {"binary", QByteArray("\xFF\xFE\x00\x01{", 5), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto session = SavedSession::FromJson(c.json);
        EXPECT_EQ(session ? int(session->Lines().size()) : -1, c.lines);
    }
    // 5001 empty objects parse as an array but hold no usable line, so the session exists and is
    // empty.
    const auto many = SavedSession::FromJson("{\"version\":1,\"lines\":[" + QByteArray("{},").repeated(5000) + "{}]}");
    ASSERT_TRUE(many);
    EXPECT_TRUE(many->Lines().empty());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("session.json"));
    EXPECT_FALSE(ReadSession(path)) << "missing";
    QByteArray huge = good;
    // Spaces after the opening brace leave the JSON valid, so the size alone is the reason for
    // refusing it.
    huge.insert(1, QByteArray(SavedSession::MaxFileBytes, ' '));
    WriteBytes(path, huge);
    EXPECT_FALSE(ReadSession(path)) << "larger than any session the program writes";
    WriteBytes(path, good);
    EXPECT_TRUE(ReadSession(path));

    // The largest session a hostile server can leave (every character escaped) still reads back.
    SavedSession worst;
    for (int i = 0; i < SavedSession::MaxLines + 1; ++i)
        worst.AddLine({QString(20, u'\x01'), LogKindMessage, QString(SavedSession::MaxTextChars * 2, u'\x01'),
                       QDateTime(QDate(2027, 1, 2), QTime(1, 2, 3))});
    ASSERT_EQ(WriteSession(path, worst), 0);
    const auto back = ReadSession(path);
    ASSERT_TRUE(back) << QFileInfo(path).size() << " bytes";
    EXPECT_EQ(qsizetype(back->Lines().size()), SavedSession::MaxLines);
}

TEST(SavedSession, TheFileIsTheUsersAloneInTheStateFolder)
{
    QTemporaryDir dir;
    const QByteArray before = qgetenv("XDG_STATE_HOME");
    // XDG_STATE_HOME counts only when absolute; the relative value and the unset one both lead to
    // .local/state under the home folder.
    qputenv("XDG_STATE_HOME", dir.path().toLocal8Bit());
    EXPECT_EQ(StateHome(), dir.path());
    qputenv("XDG_STATE_HOME", "relative/path");
    EXPECT_EQ(StateHome(), QDir::homePath() + QStringLiteral("/.local/state"));
    qunsetenv("XDG_STATE_HOME");
    EXPECT_EQ(StateHome(), QDir::homePath() + QStringLiteral("/.local/state"));
    qputenv("XDG_STATE_HOME", before);

    const QString path = SessionPath(dir.filePath(QStringLiteral("state")));
    EXPECT_EQ(path, dir.filePath(QStringLiteral("state/parlavo/session.json")));
    ASSERT_EQ(WriteSession(path, SessionSet(0)), 0);
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(ModeOf(dir.filePath(QStringLiteral("state/parlavo"))), 0700u);
    // A file someone made readable to all is the user's alone again after the next write.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    ASSERT_EQ(WriteSession(path, SessionSet(1)), 0);
    EXPECT_EQ(ModeOf(path), 0600u);
    const auto back = ReadSession(path);
    ASSERT_TRUE(back);
    EXPECT_TRUE(SameSession(*back, SessionSet(1)));
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden), QStringList{"session.json"});
}

TEST(SavedSession, EveryKillLeavesTheOldFileOrTheNewOne)
{
    QTemporaryDir dir;
    const QString path = SessionPath(dir.path());
    // Gives the first kill a whole file to find even if the helper never finishes a write.
    ASSERT_EQ(WriteSession(path, SessionSet(0)), 0);
    const SavedSession sets[2] = {SessionSet(0), SessionSet(1)};

    std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> delayUs(0, 5000);
    int kills = 0, broken = 0;
    QElapsedTimer clock;
    clock.start();
    while (kills < 100 && clock.elapsed() < 15000 && broken <= 5) {
        QProcess saver;
        saver.start(QStringLiteral(SESSION_SAVE_LOOP), {path});
        // The helper prints its line just before its loop, so the kill lands among writes and not
        // in its start-up.
        ASSERT_TRUE(saver.waitForReadyRead(10000)) << "the helper did not start writing";
        QThread::usleep(delayUs(random));
        saver.kill();
        // Waits until the process is gone, so nothing writes while the file is read.
        saver.waitForFinished();
        ++kills;
        const auto now = ReadSession(path);
        // A missing or unparsable file counts as broken too, since ReadSession then gives nothing.
        if (!now || (!SameSession(*now, sets[0]) && !SameSession(*now, sets[1]))) {
            ++broken;
            ADD_FAILURE() << "kill " << kills << " left a file that is neither session";
        }
    }
    std::printf("%d kills in %lld ms, %d broken files\n", kills, clock.elapsed(), broken);
    EXPECT_GE(kills, 20) << "too few kills to say anything";
    // The next write takes over what a killed one left.
    ASSERT_EQ(WriteSession(path, sets[0]), 0);
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden), QStringList{"session.json"});
}

} // namespace

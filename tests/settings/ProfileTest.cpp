// The profile classes and the private-profile layer under them, on real files in a temporary folder.
#include "platform/CodePage932.h"
#include "platform/PrivateProfile.h"
#include "settings/Profile.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Puts raw bytes into an ini file in a temporary folder, reads or writes it through
// cProfileSection and compares the values or the exact bytes left behind. Comparing bytes also
// shows line ends, spelling and order, which reading a value would hide. StringValue and LongValue
// read when given a key and a default; a third argument makes them write it. The last two tests
// need no file and look only at how a profile and a section are bound to their names.
class ProfileFile : public ::testing::Test {
protected:
    QString path() const { return dir_.filePath("test.ini"); }

    void writeBytes(const QByteArray& bytes) const
    {
        QFile f(path());
        // A failed ASSERT leaves this helper only; the calling test is marked as failed but runs
        // on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray readBytes() const
    {
        QFile f(path());
        // The marker keeps a file that cannot be opened apart from an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    cProfileSection section(const QString& name = "Main") const { return OpenProfile(path()).Section(name); }

    QTemporaryDir dir_;
};

TEST_F(ProfileFile, MissingFileSectionOrKeyGivesTheDefault)
{
    EXPECT_EQ(section().StringValue("Key", "fallback"), "fallback");
    EXPECT_EQ(section().StringValue("Key", ""), "");
    EXPECT_EQ(section().LongValue("Key", -7), -7);
    EXPECT_FALSE(QFile::exists(path())) << "a read must not create the file";

    // The wanted key stands in the wrong section and the wanted section holds another key, so both
    // parts of the name must match.
    writeBytes("[Other]\r\nKey=x\r\n[Main]\r\nOtherKey=y\r\n");
    EXPECT_EQ(section().StringValue("Key", "fallback"), "fallback") << "key absent from its section";
    EXPECT_EQ(section("Absent").StringValue("Key", "d"), "d");
    EXPECT_EQ(section().LongValue("Key", 42), 42);
}

TEST_F(ProfileFile, EmptyValueIsNotTheDefault)
{
    // The default stands in for an absent key only. A value of nothing but blanks is trimmed to an
    // empty one.
    writeBytes("[Main]\r\nKey=\r\nBlank=   \r\n");
    EXPECT_EQ(section().StringValue("Key", "fallback"), "");
    EXPECT_EQ(section().StringValue("Blank", "fallback"), "");
}

TEST_F(ProfileFile, WritingAnEmptyTextKeepsTheKey)
{
    cProfileSection s = section();
    // Something is stored first, so that the empty write has a value to clear and must neither
    // leave it nor remove the key.
    s.StringValue("Key", "", "something");
    s.StringValue("Key", "", "");
    EXPECT_EQ(readBytes(), "[Main]\r\nKey=\r\n");
    EXPECT_EQ(s.StringValue("Key", "fallback"), "");
}

TEST_F(ProfileFile, NewFileHoldsSectionAndKeysInWriteOrder)
{
    cProfileSection s = section("Parlavo");
    s.StringValue("Nick", "", "alice");
    // The middle argument has no effect on a write: neither this default nor the 99 below reaches
    // the file.
    s.StringValue("FontName", "ignored default", "ＭＳ ゴシック");
    s.LongValue("Size", 99, -5);
    s.LongValue("Zero", 1, 0);
    EXPECT_EQ(readBytes(), QByteArray("[Parlavo]\r\nNick=alice\r\nFontName=") + CodePage932::FromUnicode(u"ＭＳ ゴシック")
                               + "\r\nSize=-5\r\nZero=0\r\n");
    EXPECT_EQ(s.LongValue("Size", 0), -5);
    EXPECT_EQ(s.StringValue("FontName", ""), "ＭＳ ゴシック");
}

TEST_F(ProfileFile, ReplacementInPlaceKeepsEveryOtherLine)
{
    // LF-only lines, a comment, blanks and a later section must all survive byte for byte.
    const QByteArray before = "; settings\n[Main]\nA = 1\nKey = old value\nB=2\n\n[Next]\nKey=other\n";
    writeBytes(before);
    section().StringValue("Key", "", "new");
    // The line is kept up to and including its "=", so the blank before it stays and the one after
    // it goes. Only the rewritten line gets CR LF; its neighbours keep their bare LF.
    EXPECT_EQ(readBytes(), "; settings\n[Main]\nA = 1\nKey =new\r\nB=2\n\n[Next]\nKey=other\n");
    EXPECT_EQ(section("Next").StringValue("Key", ""), "other");
}

TEST_F(ProfileFile, MissingKeyGoesAtTheEndOfItsSectionAndMissingSectionAtTheEnd)
{
    // C goes in right after A=1, ahead of the blank line that parts the sections. B=2 has no line
    // end, so it must get one before [Third] can follow; E is written last but still lands in
    // [Next], above [Third].
    writeBytes("[Main]\r\nA=1\r\n\r\n[Next]\r\nB=2");
    section().StringValue("C", "", "3");
    section("Third").StringValue("D", "", "4");
    section("Next").StringValue("E", "", "5");
    EXPECT_EQ(readBytes(), "[Main]\r\nA=1\r\nC=3\r\n\r\n[Next]\r\nB=2\r\nE=5\r\n[Third]\r\nD=4\r\n");
}

TEST_F(ProfileFile, NamesMatchWithoutRegardToLetterCase)
{
    writeBytes("[parlavo]\r\nNICK=bob\r\n");
    EXPECT_EQ(section("PARLAVO").StringValue("nick", ""), "bob");
    section("Parlavo").StringValue("Nick", "", "carol");
    EXPECT_EQ(readBytes(), "[parlavo]\r\nNICK=carol\r\n") << "the file's own spelling is kept";

    // Full-width letters fold too; but a trail byte that happens to be an ASCII letter does not:
    // "ア" is 83 41 and "ヂ" is 83 61, which folding bytes would take for the same name.
    writeBytes(CodePage932::FromUnicode(u"[ア]\r\nＫｅｙ=1\r\n"));
    EXPECT_EQ(section("ア").StringValue("ｋＥＹ", ""), "1");
    EXPECT_EQ(section("ヂ").StringValue("Ｋｅｙ", "none"), "none");
}

TEST_F(ProfileFile, DoubleByteNamesWithBracketTrailBytes)
{
    // "ゾ" is 83 5D: its trail byte is "]" and must not end the section name.
    writeBytes(CodePage932::FromUnicode(u"[ゾ設定]\r\n名前=値\r\n"));
    EXPECT_EQ(section("ゾ設定").StringValue("名前", ""), "値");
}

TEST_F(ProfileFile, ValuesAreTrimmedAndUnquoted)
{
    // Blanks outside the quotes go and those inside stay. One matching pair of either kind is
    // removed, while a quote without its partner belongs to the value.
    writeBytes("[Main]\r\nA=\t spaced \t\r\nB=\"  kept  \"\r\nC='x'\r\nD=\"unbalanced\r\n");
    EXPECT_EQ(section().StringValue("A", ""), "spaced");
    EXPECT_EQ(section().StringValue("B", ""), "  kept  ");
    EXPECT_EQ(section().StringValue("C", ""), "x");
    EXPECT_EQ(section().StringValue("D", ""), "\"unbalanced");
}

TEST_F(ProfileFile, ReadIsCutTo1023BytesAtACharacterBoundary)
{
    struct Case {
        const char* what;
        QString stored;
        QString expected;
    };
    // The limit counts code page 932 bytes, not characters. 1022 single bytes and one double-byte
    // character make 1024, so that character is left out whole and 1022 remain. 600 double-byte
    // characters are 1200 bytes, of which 511 characters, or 1022 bytes, fit.
    const QString a1023(1023, 'a');
    const Case cases[] = {
        {"exactly 1023 single bytes", a1023, a1023},
        {"1500 single bytes", QString(1500, 'b'), QString(1023, 'b')},
        {"511 double-byte characters fit (1022 bytes)", QString(511, u'漢'), QString(511, u'漢')},
        {"a double-byte character across byte 1023 is left out", QString(1022, 'c') + QStringLiteral("漢漢"),
         QString(1022, 'c')},
        {"600 double-byte characters", QString(600, u'字'), QString(511, u'字')},
    };
    for (const Case& c : cases) {
        writeBytes("[Main]\r\nKey=" + CodePage932::FromUnicode(c.stored) + "\r\n");
        const QString got = section().StringValue("Key", "");
        EXPECT_EQ(got, c.expected) << c.what;
        EXPECT_LE(CodePage932::FromUnicode(got).size(), 1023) << c.what;
    }
}

TEST_F(ProfileFile, LongValueReadsTheLeadingInteger)
{
    struct Case {
        const char* stored;
        int32_t expected;
    };
    // Reading stops at the first character that is no digit, so "7px" gives 7. Text without a
    // leading number gives 0, but an empty value gives the default, unlike StringValue, which
    // returns it as empty.
    const Case cases[] = {
        {"12", 12}, {"-5", -5}, {"+8", 8}, {" 30 ", 30}, {"7px", 7}, {"abc", 0}, {"", 99}, {"2147483647", 2147483647},
    };
    for (const Case& c : cases) {
        writeBytes(QByteArray("[Main]\r\nN=") + c.stored + "\r\n");
        EXPECT_EQ(section().LongValue("N", 99), c.expected) << "stored: " << c.stored;
    }
}

TEST_F(ProfileFile, LineBreakInAValueCannotAddLines)
{
    // The value ends at the first line break; otherwise the rest would be read back as a key of
    // its own.
    section().StringValue("Nick", "", "eve\r\nAdmin=1");
    EXPECT_EQ(readBytes(), "[Main]\r\nNick=eve\r\n");
}

TEST_F(ProfileFile, WriteLeavesNoTemporaryFile)
{
    // The first write creates the file and the second replaces it, so both ways are covered.
    // Hidden files are listed too, in case a leftover starts with a dot.
    section().StringValue("Key", "", "1");
    section().StringValue("Key", "", "2");
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"test.ini"});
}

TEST_F(ProfileFile, WriteLeavesAnUnreadableFileAlone)
{
    writeBytes("[Main]\r\nKey=2\r\n");
    // The folder is handed over along with the file, since creating or renaming files in it
    // depends on the folder's own permissions.
    Unprivileged::HandOver(dir_.path());
    Unprivileged::HandOver(path());
    Unprivileged::Run([&] {
        // Writing stays allowed while reading fails. A write that took the failed read for an
        // empty file would leave only the new key. The superuser could read the file whatever its
        // mode, which is why this part goes through Unprivileged.
        QFile::setPermissions(path(), QFileDevice::WriteOwner);
        ASSERT_FALSE(QFile(path()).open(QIODevice::ReadOnly)) << "the file must be unreadable here";
        section().StringValue("Other", "", "x");
        // Reading must be allowed again before the comparison, or readBytes would return its
        // marker.
        QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        EXPECT_EQ(readBytes(), "[Main]\r\nKey=2\r\n") << "the old content must not be replaced";
    });
}

TEST_F(ProfileFile, WriteToAMissingFolderIsLostQuietly)
{
    // The folders are not made and the write reports nothing; that the value was lost shows only
    // when the read gives the default.
    cProfileSection s = OpenProfile(dir_.filePath("no/such/folder/x.ini")).Section("Main");
    s.StringValue("Key", "", "v");
    EXPECT_EQ(s.StringValue("Key", "d"), "d");
}

TEST(ProfileSection, EmptyPathRaisesTheErrorCode)
{
    cProfile never;
    cProfile empty;
    empty.Name("");
    // A name never set and one set to an empty text are treated alike: both raise when a section
    // is asked for, not earlier.
    for (const cProfile* p : {&never, &empty}) {
        try {
            p->Section("Parlavo");
            ADD_FAILURE() << "Section must raise";
        } catch (const ProfileError& e) {
            EXPECT_EQ(e.Code(), 0x80040201u);
            // The same 32 bits read as a signed number: 0x80040201 is 2147746305, and less
            // 4294967296 that is -2147220991.
            EXPECT_EQ(e.Number(), -2147220991);
        }
    }
}

TEST(ProfileSection, BindsOnce)
{
    cProfileSection s;
    s.internalInitialize("/tmp/a.ini", "");
    // Ignored without an error, because the first call has already bound the section.
    s.internalInitialize("/tmp/b.ini", "Other");
    EXPECT_EQ(s.ProfilePath(), "/tmp/a.ini");
    EXPECT_EQ(s.SectionName(), "") << "an empty section name still binds";

    cProfile p;
    p.Name("/tmp/c.ini");
    cProfileSection t = p.Section("Main");
    // Section has bound the object it returns, so this call comes too late to change the path or
    // the name.
    t.internalInitialize("/tmp/d.ini", "Else");
    EXPECT_EQ(t.ProfilePath(), "/tmp/c.ini");
    EXPECT_EQ(t.SectionName(), "Main");
}

} // namespace

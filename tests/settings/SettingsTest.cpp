// Loading and saving the three settings in "Parlavo.ini".
#include "platform/CodePage932.h"
#include "settings/Settings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(Settings, PathIsBesideTheExecutable)
{
    EXPECT_EQ(SettingsPath("/opt/parlavo"), "/opt/parlavo/Parlavo.ini");
    EXPECT_EQ(SettingsPath("/"), "//Parlavo.ini");
}

TEST(Settings, MissingFileGivesTheDefaults)
{
    QTemporaryDir dir;
    const StoredSettings s = ReadStoredSettings(SettingsPath(dir.path()));
    EXPECT_EQ(s.nick, "");
    EXPECT_EQ(s.fontName, "ＭＳ ゴシック");
    EXPECT_EQ(s.fontSize, "9");
}

TEST(Settings, FirstSaveWritesExactlyFourLines)
{
    QTemporaryDir dir;
    const QString path = SettingsPath(dir.path());
    WriteStoredSettings(path, {"太郎", "IPAGothic", "10.5"});
    EXPECT_EQ(ReadBytes(path), "[Parlavo]\r\nNick=" + CodePage932::FromUnicode(u"太郎")
                                   + "\r\nFontName=IPAGothic\r\nFontSize=10.5\r\n");

    const StoredSettings back = ReadStoredSettings(path);
    EXPECT_EQ(back.nick, "太郎");
    EXPECT_EQ(back.fontName, "IPAGothic");
    EXPECT_EQ(back.fontSize, "10.5") << "the size is text and keeps its decimal part";
}

TEST(Settings, LaterSavesReplaceInPlaceAndAnEmptyNickStaysStored)
{
    QTemporaryDir dir;
    const QString path = SettingsPath(dir.path());
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("; mine\r\n[Parlavo]\r\nFontSize=12\r\nNick=old\r\n[Else]\r\nK=v\r\n");
    }
    WriteStoredSettings(path, {"", "ＭＳ ゴシック", "9"});
    EXPECT_EQ(ReadBytes(path), "; mine\r\n[Parlavo]\r\nFontSize=9\r\nNick=\r\nFontName="
                                   + CodePage932::FromUnicode(u"ＭＳ ゴシック") + "\r\n[Else]\r\nK=v\r\n");
    EXPECT_EQ(ReadStoredSettings(path).nick, "");
}

TEST(Settings, StoredTextComesBackUnchangedEvenWhenItIsNoSize)
{
    QTemporaryDir dir;
    const QString path = SettingsPath(dir.path());
    WriteStoredSettings(path, {"bob", "Monospace", "big"});
    EXPECT_EQ(ReadStoredSettings(path).fontSize, "big");
}

} // namespace

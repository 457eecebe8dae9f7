// Loading and saving the three settings in "Parlavo.ini".
#include "platform/CodePage932.h"
#include "settings/Settings.h"
#include "support/QStringPrinter.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Tests reading, saving and locating the settings file by comparing raw bytes, permissions, inode
// numbers and error codes on real files. The saving tests put a file or folder in a known state,
// call WriteStoredSettings, then look at the bytes, at what ReadStoredSettings gives or at which
// files the folder holds. Where ownership matters, the Unprivileged helpers hand files over and
// run the call without root's rights, since root would pass the permission checks. The full-disk
// test does its work in a forked child with a tiny file system mounted on its folder.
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
    EXPECT_TRUE(s.notify);
}

TEST(Settings, FirstSaveWritesExactlyFourLines)
{
    QTemporaryDir dir;
    const QString path = SettingsPath(dir.path());
    WriteStoredSettings(path, {"太郎", "IPAGothic", "10.5"});
    // Lines end in CRLF and the nick is stored in code page 932, not UTF-8. The switches such as
    // Notify are not written.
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
        // FontSize stands before Nick here and FontName is missing. Keys that exist keep their
        // place, the missing one goes at the end of its section, before [Else], and the comment
        // and the other section stay as they are.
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

// Root of the machine, who can hand files to "nobody"; root of a user namespace maps no one else.
bool RealRoot()
{
    // The expected line maps user 0 to user 0 over the whole id range, as the initial namespace
    // shows it. Root inside a user namespace normally has a narrower map and is refused here.
    QFile map(QStringLiteral("/proc/self/uid_map"));
    return ::geteuid() == 0 && map.open(QIODevice::ReadOnly) && map.readLine().simplified() == "0 0 4294967295";
}

// Covers the choice between the file beside the program and the one under the configuration home.
// The table shows the rule: a file of the user's own beside the program wins even in another's
// folder; without one, the folder must belong to the user and not be a system folder. Root in a
// user's folder does not take up that user's file, though root could read it.
TEST(Settings, LocationBesideTheProgramOnlyInAFolderThatIsTheUsersOwn)
{
    if (!RealRoot())
        GTEST_SKIP() << "needs root, to run as root and as nobody in folders of either";
    enum class Who { Root, User };
    enum class Folder { Own, Others, OthersOpen, System };
    enum class File { None, Users, Others };
    struct Case {
        const char* what;
        Who who;
        Folder folder;
        const char* system; // for Folder::System
        File file;
        bool beside;
    };
    const Case cases[] = {
        {"a copy in a folder of the user's, first run", Who::User, Folder::Own, nullptr, File::None, true},
        {"a copy in a folder of the user's, with its file", Who::User, Folder::Own, nullptr, File::Users, true},
        {"another's folder holding the user's file", Who::User, Folder::Others, nullptr, File::Users, true},
        {"another's folder without a file", Who::User, Folder::Others, nullptr, File::None, false},
        {"another's folder with another's read-only file", Who::User, Folder::Others, nullptr, File::Others, false},
        {"a folder anyone may write, as /tmp", Who::User, Folder::OthersOpen, nullptr, File::None, false},
        {"an installed program in /usr/bin", Who::User, Folder::System, "/usr/bin", File::None, false},
        {"root's own copy in a build folder", Who::Root, Folder::Own, nullptr, File::None, true},
        {"root's own copy with its file", Who::Root, Folder::Own, nullptr, File::Users, true},
        {"root running the installed /usr/bin/parlavo", Who::Root, Folder::System, "/usr/bin", File::None, false},
        {"root running a copy in /usr/local/bin", Who::Root, Folder::System, "/usr/local/bin", File::None, false},
        {"root running a copy in /opt", Who::Root, Folder::System, "/opt", File::None, false},
        {"root in a user's folder with the user's file", Who::Root, Folder::Others, nullptr, File::Others, false},
    };
    const QByteArray fourLines = "[Parlavo]\r\nNick=dave\r\nFontName=IPAGothic\r\nFontSize=12\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir program;
        QTemporaryDir home;
        const QString configHome = home.filePath(QStringLiteral("config"));
        const QString folder = c.folder == Folder::System ? QString::fromLatin1(c.system) : program.path();
        if (c.folder == Folder::System && !QFileInfo(folder).isDir())
            continue; // a machine without that folder
        const QString beside = SettingsPath(folder);
        // A real settings file in the system folder could change which path is chosen, so the test
        // stops here.
        ASSERT_FALSE(c.folder == Folder::System && QFileInfo::exists(beside)) << beside.toStdString();
        // The user is nobody for Who::User and root for Who::Root; "another" is the other one.
        const bool userIsRoot = c.who == Who::Root;
        const auto giveToUser = [&](const QString& path) {
            if (!userIsRoot)
                Unprivileged::HandOver(path);
        };
        const auto giveToOther = [&](const QString& path) {
            if (userIsRoot)
                Unprivileged::HandOver(path);
        };
        if (c.file != File::None) {
            QFile f(beside);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("[Parlavo]\r\nNick=eve\r\n");
            f.close();
            if (c.file == File::Users) {
                giveToUser(beside);
            } else {
                giveToOther(beside);
                f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
            }
        }
        if (c.folder == Folder::Own) {
            giveToUser(program.path());
        } else if (c.folder == Folder::Others) {
            // For Who::User the other one is root, so giveToOther does nothing and the folder
            // stays root's; for Who::Root it hands the folder to nobody.
            Unprivileged::MakeReadOnly(program.path()); // root's, 0755
            giveToOther(program.path());
        } else if (c.folder == Folder::OthersOpen) {
            // In Qt's flags each hex digit is one class, owner, user, group and other, so 0x7777
            // is mode 0777.
            QFile::setPermissions(program.path(), QFileDevice::Permissions(0x7777));
        }
        giveToUser(home.path());

        const auto body = [&] {
            const QString path = LocateSettings(folder, configHome);
            if (c.beside) {
                EXPECT_EQ(path, beside);
                EXPECT_EQ(ReadStoredSettings(path).nick, c.file != File::None ? "eve" : "");
                return;
            }
            // Asserted: a save to a wrong place would write into a system folder.
            ASSERT_EQ(path, configHome + "/parlavo/Parlavo.ini");
            EXPECT_EQ(ReadStoredSettings(path).nick, "");
            EXPECT_FALSE(QFile::exists(configHome)) << "a load creates nothing";
            EXPECT_EQ(WriteStoredSettings(path, {"dave", "IPAGothic", "12"}), 0);
            EXPECT_EQ(ReadBytes(path), fourLines) << "the same bytes as beside the program";
            // The low two hex digits are group and other; both must be zero on each folder the
            // save made.
            for (const QString& f : {configHome, configHome + "/parlavo"})
                EXPECT_EQ(QFileInfo(f).permissions() & 0x0077, 0) << "not private: " << f.toStdString();
            EXPECT_EQ(LocateSettings(folder, configHome), path) << "the next run finds it there";
        };
        if (userIsRoot)
            body();
        else
            Unprivileged::Run(body);
        if (c.file != File::None && c.folder != Folder::System) {
            EXPECT_EQ(ReadBytes(beside), "[Parlavo]\r\nNick=eve\r\n") << "the file beside is left alone";
        }
    }
}

TEST(Settings, ConfigHomeIsTheBaseDirectoryVariableWhenItIsAbsolute)
{
    const QByteArray savedXdg = qgetenv("XDG_CONFIG_HOME");
    // qgetenv gives an empty array both for an empty and for an unset variable, so whether it was
    // set is kept apart for the restore at the end.
    const bool hadXdg = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", "/home/frank");
    struct Case {
        const char* value; // nullptr: unset
        const char* expected;
    };
    // An unset, empty or relative value falls back to .config under HOME; the absolute one is
    // taken as it is.
    const Case cases[] = {
        {"/srv/conf", "/srv/conf"},
        {nullptr, "/home/frank/.config"},
        {"", "/home/frank/.config"},
        {"relative/conf", "/home/frank/.config"},
    };
    for (const Case& c : cases) {
        if (c.value)
            qputenv("XDG_CONFIG_HOME", c.value);
        else
            qunsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(ConfigHome(), c.expected) << (c.value ? c.value : "(unset)");
    }
    qputenv("HOME", savedHome);
    if (hadXdg)
        qputenv("XDG_CONFIG_HOME", savedXdg);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

// Zero stands for a missing file. A changed number tells a file replaced by rename from one
// rewritten in place.
ino_t Inode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Each case sets the rights of the folder and the file apart, because they decide different
// things: creating a temporary file and renaming it need a writable folder, rewriting in place
// needs a writable file. A rename would replace a read-only file with no error, so the third case
// proves that the save respects the file's own mode and reports EACCES.
TEST(Settings, SaveAsAnOrdinaryUserInFoldersAndFilesOfEachKind)
{
    const QByteArray old = "[Parlavo]\r\nNick=old\r\nFontName=Monospace\r\nFontSize=9\r\n";
    const QByteArray saved = "[Parlavo]\r\nNick=carol\r\nFontName=IPAGothic\r\nFontSize=10.5\r\n";
    struct Case {
        const char* what;
        bool folderWritable;
        bool fileThere;
        QFileDevice::Permissions fileMode;
        QByteArray expected;   // "" for no file
        bool replacedByRename; // a new file took the old one's place
        int error;             // what the save reports
    };
    const auto rw = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const auto ro = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const Case cases[] = {
        {"writable folder: a new file is renamed over the old one", true, true, rw, saved, true, 0},
        {"read-only folder, writable file: rewritten in place", false, true, rw, saved, false, 0},
        {"writable folder, read-only file: left alone", true, true, ro, old, false, EACCES},
        {"read-only folder, read-only file: left alone", false, true, ro, old, false, EACCES},
        {"read-only folder and no file: nothing to write into", false, false, rw, "", false, EACCES},
        {"writable folder and no file: created", true, false, rw, saved, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = SettingsPath(dir.path());
        if (c.fileThere) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(old);
            f.close();
            Unprivileged::HandOver(path);
            QFile::setPermissions(path, c.fileMode);
        }
        if (c.folderWritable) {
            Unprivileged::HandOver(dir.path());
        } else {
            Unprivileged::MakeReadOnly(dir.path());
        }
        const ino_t before = Inode(path);
        Unprivileged::Run([&] { EXPECT_EQ(WriteStoredSettings(path, {"carol", "IPAGothic", "10.5"}), c.error); });
        // Opens the folder again for the checks and for QTemporaryDir, which has to delete its
        // contents.
        Unprivileged::MakeWritable(dir.path());

        EXPECT_EQ(ReadBytes(path), c.expected);
        // The inode means something only where there was a file and the save went through. The old
        // file still exists while the new one is made, so a rename cannot show the same number.
        if (c.fileThere && c.expected == saved) {
            EXPECT_EQ(Inode(path) != before, c.replacedByRename);
        }
        // One file, or none, also means that no temporary file stayed behind, even after a failed
        // save.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), c.expected.isEmpty() ? 0 : 1);
    }
}

// The save has to follow the links to the real file and put its temporary file beside that, in
// conf. Renaming over Parlavo.ini itself would turn the link into a plain file. The last case
// shows this from the other side: the link's folder takes no file, and the save still succeeds.
TEST(Settings, ASaveThroughALinkWritesWhatItPointsAtAndTheLinkStays)
{
    const QByteArray old = "; mine\r\n[Parlavo]\r\nNick=old\r\n";
    const QByteArray saved = "; mine\r\n[Parlavo]\r\nNick=carol\r\nFontName=IPAGothic\r\nFontSize=10.5\r\n";
    struct Case {
        const char* what;
        QStringList links; // each names the next: "Parlavo.ini" first, the real file last
        bool targetThere;
        bool linkFolderWritable;
    };
    const Case cases[] = {
        {"a relative link into a folder below", {"Parlavo.ini", "conf/real.ini"}, true, true},
        {"a chain of two links", {"Parlavo.ini", "conf/middle.ini", "conf/real.ini"}, true, true},
        {"a link to a file not made yet", {"Parlavo.ini", "conf/real.ini"}, false, true},
        {"a link in a folder that takes no file", {"Parlavo.ini", "conf/real.ini"}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(QDir(dir.path()).mkdir("conf"));
        const QString real = dir.filePath(c.links.back());
        if (c.targetThere) {
            QFile f(real);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(old);
        }
        // Relative links, as a user makes them beside the program.
        for (qsizetype i = 0; i + 1 < c.links.size(); ++i) {
            const QString from = dir.filePath(c.links[i]);
            // A relative link is resolved from the folder that holds it, so the target is worked
            // out from there: conf/middle.ini gets "real.ini", not "conf/real.ini".
            const QString to = QFileInfo(from).dir().relativeFilePath(dir.filePath(c.links[i + 1]));
            ASSERT_EQ(::symlink(QFile::encodeName(to).constData(), QFile::encodeName(from).constData()), 0);
        }
        const QString path = SettingsPath(dir.path());
        // conf is the user's in every case, so a temporary file can be made beside the target.
        Unprivileged::HandOver(dir.filePath("conf"));
        if (c.targetThere)
            Unprivileged::HandOver(real);
        if (c.linkFolderWritable)
            Unprivileged::HandOver(dir.path());
        else
            Unprivileged::MakeReadOnly(dir.path());

        Unprivileged::Run([&] { EXPECT_EQ(WriteStoredSettings(path, {"carol", "IPAGothic", "10.5"}), 0); });
        Unprivileged::MakeWritable(dir.path());

        // symLinkTarget follows one step, so in the chain of two the expected target is
        // middle.ini, not real.ini.
        EXPECT_EQ(QFileInfo(path).symLinkTarget(), QFileInfo(dir.filePath(c.links[1])).absoluteFilePath())
            << "the link stays";
        // A new file holds just the section, so the expected bytes start at the bracket, without
        // the comment line.
        EXPECT_EQ(ReadBytes(real), c.targetThere ? saved : saved.sliced(saved.indexOf('[')));
        EXPECT_EQ(ReadStoredSettings(path).nick, "carol");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden), QStringList{"Parlavo.ini"});
        QStringList inConf = QDir(dir.filePath("conf")).entryList(QDir::Files | QDir::System | QDir::Hidden);
        QStringList expected = c.links.mid(1);
        for (QString& name : expected)
            name.remove("conf/");
        inConf.sort();
        expected.sort();
        EXPECT_EQ(inConf, expected) << "no temporary file is left beside the target";
    }
}

TEST(Settings, ALoopOfLinksIsNotReplacedByAFile)
{
    QTemporaryDir dir;
    const QString path = SettingsPath(dir.path());
    ASSERT_EQ(::symlink("other.ini", QFile::encodeName(path).constData()), 0);
    ASSERT_EQ(::symlink("Parlavo.ini", QFile::encodeName(dir.filePath("other.ini")).constData()), 0);
    // Each link names the other, so no real file is ever reached. The save must report ELOOP and
    // leave both links in place.
    EXPECT_EQ(WriteStoredSettings(path, {"carol", "IPAGothic", "10.5"}), ELOOP);
    EXPECT_EQ(QFileInfo(path).symLinkTarget(), dir.filePath("other.ini"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden).size(), 2);
}

// Runs body in a child process, in a mount namespace of its own with a tmpfs of sizeKiB mounted
// on folder. Skips the test where no such namespace can be made.
void InSmallTmpfs(const QString& folder, int sizeKiB, const std::function<void()>& body)
{
    // Text still in the buffers would be copied into the child and printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    // Read before unshare: in a new user namespace without a map the ids no longer show as the
    // real ones.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto write = [](const char* file, const QByteArray& text) {
            const int fd = ::open(file, O_WRONLY);
            // The kernel takes an id map in one write, so a short write counts as failure.
            const bool ok = fd >= 0 && ::write(fd, text.constData(), size_t(text.size())) == text.size();
            if (fd >= 0)
                ::close(fd);
            return ok;
        };
        // Root can unshare the mount namespace directly; another user needs a new user namespace
        // to gain that right. There, setgroups must be denied before an unprivileged process may
        // write gid_map. Each map covers one id mapped to itself, as "1000 1000 1" for user 1000.
        const bool own = uid == 0 ? ::unshare(CLONE_NEWNS) == 0
                                  : ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && write("/proc/self/setgroups", "deny") &&
                                        write("/proc/self/uid_map", QByteArray::number(uid) + " " + QByteArray::number(uid) + " 1") &&
                                        write("/proc/self/gid_map", QByteArray::number(gid) + " " + QByteArray::number(gid) + " 1");
        const QByteArray options = "size=" + QByteArray::number(sizeKiB) + "k";
        // Mounts are made private first, so that the tmpfs does not spread to the parent's
        // namespace. Status 77 tells the parent that the setup failed, which it turns into a skip
        // and not a failure.
        if (!own || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("parlavo-test", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) != 0)
            std::_Exit(77);
        body();
        std::fflush(stdout);
        std::fflush(stderr);
        // _Exit runs no destructors and no exit handlers, so the child does not delete the
        // temporary folder that belongs to the parent. It need not flush either, hence the two
        // calls above. The status carries the result, as failures recorded in the child do not
        // reach the parent's copy of the test.
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no mount namespace for a small tmpfs";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the part in the small tmpfs failed (its messages are above)";
}

TEST(Settings, ASaveIntoAFullFolderKeepsTheOldFileAndSaysWhy)
{
    QTemporaryDir dir;
    const QByteArray old = "[Parlavo]\r\nNick=old\r\nFontName=Monospace\r\nFontSize=9\r\n";
    InSmallTmpfs(dir.path(), 16, [&] {
        const QString path = SettingsPath(dir.path());
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(old), old.size());
        }
        QFile filler(dir.filePath("filler"));
        // Unbuffered, so each write reports what the file system really took; a buffer would hide
        // the moment it is full.
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }

        EXPECT_EQ(WriteStoredSettings(path, {"carol", "IPAGothic", "10.5"}), ENOSPC);
        EXPECT_EQ(ReadBytes(path), old);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file is left";
        EXPECT_EQ(SaveFailedText(path, ENOSPC),
                  "エラー:設定を保存できませんでした(" + path + ": 空き容量がありません)。");

        filler.remove();
        EXPECT_EQ(WriteStoredSettings(path, {"carol", "IPAGothic", "10.5"}), 0) << "once there is room it saves";
        EXPECT_EQ(ReadStoredSettings(path).nick, "carol");
    });
}

TEST(Settings, TheFailedSavesLineNamesTheFileAndWhy)
{
    const QString path = QStringLiteral("/home/u/.config/parlavo/Parlavo.ini");
    // Two codes may share one wording: ENOSPC with EDQUOT, EACCES with EPERM. ELOOP has no
    // Japanese wording and gets the system's English message.
    const struct {
        int error;
        QString why;
    } cases[] = {
        {ENOSPC, "空き容量がありません"},
        {EDQUOT, "空き容量がありません"},
        {EACCES, "書き込む権限がありません"},
        {EPERM, "書き込む権限がありません"},
        {EROFS, "読み取り専用の場所です"},
        {ELOOP, "Too many levels of symbolic links"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SaveFailedText(path, c.error), "エラー:設定を保存できませんでした(" + path + ": " + c.why + ")。");
}

TEST(Settings, BytesTheCodePageDoesNotMapSurviveALoadAndASave)
{
    QTemporaryDir dir;
    const QString path = SettingsPath(dir.path());
    // The high bytes here have no character in the code page's mapping. The load has to give them
    // characters that can be told apart, neither a question mark nor U+FFFD, or the save could not
    // write the same bytes back.
    const QByteArray bytes = "[Parlavo]\r\nNick=\x80nick\xA0\r\nFontName=Font\x80\xA0\xFD\xFE\xFF" "Name\r\n"
                             "FontSize=9\xFF\r\n";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const StoredSettings loaded = ReadStoredSettings(path);
    EXPECT_FALSE(loaded.fontName.contains(u'?'));
    EXPECT_FALSE(loaded.fontName.contains(QChar::ReplacementCharacter));
    WriteStoredSettings(path, loaded);
    EXPECT_EQ(ReadBytes(path), bytes);
}

TEST(Settings, TheViewsSwitchesAreReadAsNumbersEachOnItsOwn)
{
    QTemporaryDir dir;
    const QString path = SettingsPath(dir.path());
    // Key names ignore case and spaces may surround the equals sign. An empty value counts as
    // missing and leaves the switch on, and 2 counts as on just like 1.
    const struct {
        QByteArray lines;
        bool links, formatting, mentions;
    } cases[] = {{"", true, true, true},
                 {"Links=0\r\n", false, true, true},
                 {"formatting = 0\r\n", true, false, true},
                 {"MENTIONS=0\r\n", true, true, false},
                 {"Links=0\r\nFormatting=0\r\nMentions=0\r\n", false, false, false},
                 {"Links=1\r\nFormatting=\r\nMentions=2\r\n", true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.toStdString());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Parlavo]\r\nNick=a\r\n" + c.lines);
        f.close();
        const StoredSettings s = ReadStoredSettings(path);
        EXPECT_EQ(s.links, c.links);
        EXPECT_EQ(s.formatting, c.formatting);
        EXPECT_EQ(s.mentions, c.mentions);
    }
}

TEST(Settings, NotifyHistoryLogFilesAndEventsAreReadAsNumbersAndASaveLeavesThemAlone)
{
    QTemporaryDir dir;
    const QString path = SettingsPath(dir.path());
    // Text that is no number reads as 0, so off, no and yes all give false; LogFiles=yes therefore
    // does not turn the logs on. A missing key leaves the default, which is on for Notify, History
    // and Events and off for LogFiles, and so do the empty values of the last case.
    const struct {
        QByteArray line;
        bool notify, history, logFiles, events = true;
    } cases[] = {{"", true, true, false},
                 {"Notify=0\r\n", false, true, false},
                 {"NOTIFY = 0\r\n", false, true, false},
                 {"Notify=off\r\n", false, true, false},
                 {"Notify=1\r\n", true, true, false},
                 {"History=0\r\n", true, false, false},
                 {"history = 0\r\n", true, false, false},
                 {"History=1\r\n", true, true, false},
                 {"LogFiles=1\r\n", true, true, true},
                 {"logfiles = 0\r\n", true, true, false},
                 {"LogFiles=yes\r\n", true, true, false},
                 {"Events=0\r\n", true, true, false, false},
                 {"events = 0\r\n", true, true, false, false},
                 {"Events=1\r\n", true, true, false, true},
                 {"Events=no\r\n", true, true, false, false},
                 {"Notify=\r\nHistory=\r\nLogFiles=\r\n", true, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Parlavo]\r\nNick=a\r\n" + c.line);
        f.close();
        const StoredSettings s = ReadStoredSettings(path);
        EXPECT_EQ(s.notify, c.notify);
        EXPECT_EQ(s.history, c.history);
        EXPECT_EQ(s.logFiles, c.logFiles);
        EXPECT_EQ(s.events, c.events);
    }
    // The file still holds the last case, with three empty switch lines. The settings passed here
    // have notify on by default, yet its line stays empty: a save replaces Nick and adds the two
    // font keys, and rewrites no switch.
    WriteStoredSettings(path, {"b", "IPAGothic", "9"});
    EXPECT_EQ(ReadBytes(path),
              "[Parlavo]\r\nNick=b\r\nNotify=\r\nHistory=\r\nLogFiles=\r\nFontName=IPAGothic\r\nFontSize=9\r\n");
}

} // namespace

// The log fonts as the program sees them: checked in a fresh process that sets them up before its application.
#include "desktop/Fonts.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QMap>
#include <QProcess>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Checks the fonts mostly from outside. The fonts have to be prepared before the application
// exists, so ProbeEnvironment sets up the surroundings, RunProbe starts the probe program in them,
// and the tab-separated lines it prints come back as a ProbeResult for the tests to compare. The
// cache folder passed in is the state two runs can share, which is how a second start is told from
// a first. The test of the configuration text needs no process and works on strings alone.
struct ProbeResult {
    // Stays -1 when the probe did not start, did not end in time or crashed, so a check for 0
    // covers all of these.
    int exitCode = -1;
    QMap<QString, QStringList> lines; // first field -> the others; "font <name>" for each name
};

ProbeResult RunProbe(const QProcessEnvironment& env)
{
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(FONTS_PROBE), {});
    ProbeResult result;
    // False both when the program could not be started and when a minute has passed; the result
    // then has no lines.
    if (!probe.waitForFinished(60000))
        return result;
    // After a crash exitCode() means nothing, so -1 is put in its place.
    result.exitCode = probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
    for (const QString& line : QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        QStringList fields = line.split(u'\t');
        QString key = fields.takeFirst();
        // The font name joins the key, because insert() replaces an equal key and just the last
        // font line would be left. The fields "font", NAME, "IPAGothic", "1", "1" become the key
        // "font NAME" with the values IPAGothic, 1, 1.
        if (key == u"font" && !fields.isEmpty())
            key += u' ' + fields.takeFirst();
        result.lines.insert(key, fields);
    }
    return result;
}

QProcessEnvironment ProbeEnvironment(const QString& cacheHome)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the probe run without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cacheHome);
    // A value inherited from the caller's shell would otherwise decide which configuration the
    // probe reads.
    env.remove(QStringLiteral("FONTCONFIG_FILE"));
    return env;
}

bool IpaGothicInstalled()
{
    return QFontDatabase::families().contains(QStringLiteral("IPAGothic"));
}

} // namespace

TEST(Fonts, LogFontNamesResolveToAFixedPitchJapaneseFontAndTheDialogListsIt)
{
    if (!IpaGothicInstalled())
        GTEST_SKIP() << "IPAGothic (fonts-ipafont-gothic) is not installed";
    QTemporaryDir cache;
    const ProbeResult r = RunProbe(ProbeEnvironment(cache.path()));
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.lines.value(QStringLiteral("prepared")), QStringList{QStringLiteral("1")});
    for (const QString& name : Fonts::JapaneseFontNames()) {
        SCOPED_TRACE(name.toStdString());
        // family, fixed pitch, has a glyph for hiragana A
        EXPECT_EQ(r.lines.value(QStringLiteral("font ") + name),
                  (QStringList{QStringLiteral("IPAGothic"), QStringLiteral("1"), QStringLiteral("1")}));
    }
    // The families come as one field joined by commas. If the line is absent, value(0) gives an
    // empty string and the first check below fails instead of crashing.
    const QStringList dialog = r.lines.value(QStringLiteral("dialog")).value(0).split(u',');
    EXPECT_TRUE(dialog.contains(QStringLiteral("IPAGothic"))) << dialog.join(u',').toStdString();
    EXPECT_FALSE(dialog.contains(QStringLiteral("IPAPGothic"))) << "a proportional font in a fixed-pitch list";
}

TEST(Fonts, TheProgramStartsWhenItsFontFileCannotBeWrittenOrFontconfigHasNoConfiguration)
{
    // Not even root can create a folder under /proc, so writing the file fails whoever runs the
    // test.
    QProcessEnvironment env = ProbeEnvironment(QStringLiteral("/proc/parlavo-no-such-folder"));
    // Must come after ProbeEnvironment, which removes this variable.
    env.insert(QStringLiteral("FONTCONFIG_FILE"), QStringLiteral("/nonexistent/fonts.conf"));
    const ProbeResult r = RunProbe(env);
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.lines.value(QStringLiteral("prepared")), QStringList{QStringLiteral("0")});
    // The substitutions alone still find the Japanese font.
    if (IpaGothicInstalled()) {
        EXPECT_EQ(r.lines.value(QStringLiteral("font ") + Fonts::JapaneseFontNames().first()).value(0),
                  QStringLiteral("IPAGothic"));
    }
}

TEST(Fonts, OwnFileKeepsTheSystemRulesAndCachesAfterItsOwnCache)
{
    const QString system = QStringLiteral(
        "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>/usr/share/fonts</dir>\n"
        "  <include ignore_missing=\"yes\">conf.d</include>\n"
        "  <cachedir>/var/cache/fontconfig</cachedir>\n  <cachedir prefix=\"xdg\">fontconfig</cachedir>\n"
        "</fontconfig>\n");
    const QString own = Fonts::FontConfigText(system, QStringLiteral("/home/u/.cache/parlavo/cache"));
    EXPECT_TRUE(own.contains(QStringLiteral("<dir>/usr/share/fonts</dir>")));
    EXPECT_TRUE(own.contains(QStringLiteral("<include ignore_missing=\"yes\">conf.d</include>")));
    // The system's caches stay, so that a first start scans no more than the fonts the spacing
    // rule changes; ours comes first, where fontconfig writes what it scans.
    const qsizetype ours = own.indexOf(QStringLiteral("<cachedir>/home/u/.cache/parlavo/cache</cachedir>"));
    // indexOf gives -1 for text that is not found, and the two order checks below would then pass
    // for any position, so this one has to hold first.
    EXPECT_GE(ours, 0);
    EXPECT_GT(own.indexOf(QStringLiteral("<cachedir>/var/cache/fontconfig</cachedir>")), ours);
    EXPECT_GT(own.indexOf(QStringLiteral("<cachedir prefix=\"xdg\">fontconfig</cachedir>")), ours);
    EXPECT_TRUE(own.contains(QStringLiteral("<string>ＭＳ ゴシック</string>")));

    // With no system text to build on, the result must still name a font folder and the cache.
    const QString fallback = Fonts::FontConfigText(QString(), QStringLiteral("/c"));
    EXPECT_TRUE(fallback.contains(QStringLiteral("<dir>/usr/share/fonts</dir>")));
    EXPECT_TRUE(fallback.contains(QStringLiteral("<cachedir>/c</cachedir>")));
}

TEST(Fonts, AFirstStartScansOnlyTheFoldersOfTheFontsTheRuleChanges)
{
    if (!IpaGothicInstalled())
        GTEST_SKIP() << "IPAGothic (fonts-ipafont-gothic) is not installed";
    QTemporaryDir cache;
    // Maps each cache file's name to its time of change, so that comparing two maps shows a
    // rewritten file as well as an added or removed one. A folder that does not exist gives an
    // empty map.
    const auto cacheFiles = [&] {
        QMap<QString, QDateTime> files;
        for (const QFileInfo& f : QDir(cache.filePath(QStringLiteral("parlavo/cache"))).entryInfoList({QStringLiteral("*.cache-*")}, QDir::Files))
            files.insert(f.fileName(), f.lastModified());
        return files;
    };
    ASSERT_EQ(RunProbe(ProbeEnvironment(cache.path())).exitCode, 0);
    const QMap<QString, QDateTime> first = cacheFiles();
    // The Japanese font's folder (and the folder of a link to it), not the dozens the system has.
    EXPECT_GE(first.size(), 1);
    EXPECT_LE(first.size(), 4) << first.keys().join(u' ').toStdString();

    // The same cache folder as before makes this a second start.
    const ProbeResult again = RunProbe(ProbeEnvironment(cache.path()));
    ASSERT_EQ(again.exitCode, 0);
    EXPECT_EQ(cacheFiles(), first) << "a second start scans nothing";
    // Value 1 is the fixed-pitch flag: it must hold as well when the fonts come from the cache.
    EXPECT_EQ(again.lines.value(QStringLiteral("font ") + Fonts::JapaneseFontNames().first()).value(1), QStringLiteral("1"));
}

// Reading and writing the three stored settings through the profile classes.
#include "settings/Settings.h"

#include "settings/Profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char SettingsFile[] = "Parlavo.ini";
constexpr char ConfigFolder[] = "parlavo";
constexpr char SettingsSection[] = "Parlavo";
constexpr char KeyNick[] = "Nick";
constexpr char KeyFontName[] = "FontName";
constexpr char KeyFontSize[] = "FontSize";
constexpr char KeyNotify[] = "Notify";
constexpr char KeyLinks[] = "Links";
constexpr char KeyFormatting[] = "Formatting";
constexpr char KeyMentions[] = "Mentions";
constexpr char KeyHistory[] = "History";
constexpr char KeyLogFiles[] = "LogFiles";
constexpr char KeyEvents[] = "Events";

} // namespace

QString SettingsPath(const QString& executableFolder)
{
    // No test for a trailing separator: at the root the path holds "//", which the system reads as "/".
    return executableFolder + '/' + QLatin1String(SettingsFile);
}

QString XdgBaseDirectory(const char* variable, const QString& belowHome)
{
    // The base directory rules: a relative path in the variable is to be ignored.
    QString fromEnvironment = qEnvironmentVariable(variable);
    if (QDir::isAbsolutePath(fromEnvironment))
        return fromEnvironment;
    return QDir::homePath() + '/' + belowHome;
}

QString ConfigHome()
{
    return XdgBaseDirectory("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

namespace {

// Where packages put programs: no user's settings belong there, root's included.
bool IsSystemFolder(const QString& folder)
{
    const QString real = QFileInfo(folder).canonicalFilePath();
    for (const char* system : {"/usr", "/opt", "/bin", "/sbin"}) {
        const QLatin1String prefix(system);
        if (real == prefix || real.startsWith(prefix + '/'))
            return true;
    }
    return false;
}

// A folder the user owns, or one holding a Parlavo.ini that is the user's to write. Root may
// write any file, so for root only its own counts: a save there would take the file from its owner.
bool IsUsersOwn(const QString& folder, const QString& file)
{
    const uid_t user = ::geteuid();
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) == 0 && st.st_uid == user)
        return true;
    const QByteArray native = QFile::encodeName(file);
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return st.st_uid == user || (user != 0 && ::faccessat(AT_FDCWD, native.constData(), W_OK, AT_EACCESS) == 0);
}

} // namespace

QString LocateSettings(const QString& executableFolder, const QString& configHome)
{
    QString beside = SettingsPath(executableFolder);
    if (!IsSystemFolder(executableFolder) && IsUsersOwn(executableFolder, beside))
        return beside;
    return configHome + '/' + QLatin1String(ConfigFolder) + '/' + QLatin1String(SettingsFile);
}

// Missing folders are made private to the user, as the base directory rules ask.
void MakePrivateFolder(const QString& folder)
{
    QStringList missing;
    for (QString f = QDir::cleanPath(folder); !f.isEmpty() && !QFileInfo::exists(f); f = QFileInfo(f).path()) {
        missing.prepend(f);
        if (f == QFileInfo(f).path())
            break;
    }
    for (const QString& f : missing)
        QDir().mkdir(f, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

StoredSettings ReadStoredSettings(const QString& path)
{
    const cProfileSection section = OpenProfile(path).Section(SettingsSection);
    StoredSettings settings;
    settings.nick = section.StringValue(KeyNick, QString());
    settings.fontName = section.StringValue(KeyFontName, DefaultFontName);
    settings.fontSize = section.StringValue(KeyFontSize, DefaultFontSize);
    settings.notify = section.LongValue(KeyNotify, 1) != 0;
    settings.links = section.LongValue(KeyLinks, 1) != 0;
    settings.formatting = section.LongValue(KeyFormatting, 1) != 0;
    settings.mentions = section.LongValue(KeyMentions, 1) != 0;
    settings.history = section.LongValue(KeyHistory, 1) != 0;
    settings.logFiles = section.LongValue(KeyLogFiles, 0) != 0;
    settings.events = section.LongValue(KeyEvents, 1) != 0;
    return settings;
}

int WriteStoredSettings(const QString& path, const StoredSettings& settings)
{
    MakePrivateFolder(QFileInfo(path).path());
    // One rewrite for the three: a save cut short never pairs a new nickname with an old font.
    cProfileSection section = OpenProfile(path).Section(SettingsSection);
    return section.StringValues(
        {{KeyNick, settings.nick}, {KeyFontName, settings.fontName}, {KeyFontSize, settings.fontSize}});
}

QString SaveFailedText(const QString& path, int error)
{
    QString why;
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        why = QStringLiteral("空き容量がありません");
        break;
    case EACCES:
    case EPERM:
        why = QStringLiteral("書き込む権限がありません");
        break;
    case EROFS:
        why = QStringLiteral("読み取り専用の場所です");
        break;
    default:
        why = QString::fromLocal8Bit(std::strerror(error));
        break;
    }
    return QStringLiteral("エラー:設定を保存できませんでした(%1: %2)。").arg(path, why);
}

// Reading and writing the three stored settings through the profile classes.
#include "settings/Settings.h"

#include "settings/Profile.h"

namespace {

constexpr char SettingsFile[] = "Parlavo.ini";
constexpr char SettingsSection[] = "Parlavo";
constexpr char KeyNick[] = "Nick";
constexpr char KeyFontName[] = "FontName";
constexpr char KeyFontSize[] = "FontSize";

} // namespace

QString SettingsPath(const QString& executableFolder)
{
    // No test for a trailing separator: at the root the path holds "//", which the system reads as "/".
    return executableFolder + '/' + QLatin1String(SettingsFile);
}

StoredSettings ReadStoredSettings(const QString& path)
{
    const cProfileSection section = OpenProfile(path).Section(SettingsSection);
    StoredSettings settings;
    settings.nick = section.StringValue(KeyNick, QString());
    settings.fontName = section.StringValue(KeyFontName, DefaultFontName);
    settings.fontSize = section.StringValue(KeyFontSize, DefaultFontSize);
    return settings;
}

void WriteStoredSettings(const QString& path, const StoredSettings& settings)
{
    cProfileSection section = OpenProfile(path).Section(SettingsSection);
    section.StringValue(KeyNick, QString(), settings.nick);
    section.StringValue(KeyFontName, QString(), settings.fontName);
    section.StringValue(KeyFontSize, QString(), settings.fontSize);
}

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
    // One rewrite for the three: a save cut short never pairs a new nickname with an old font.
    cProfileSection section = OpenProfile(path).Section(SettingsSection);
    section.StringValues({{KeyNick, settings.nick}, {KeyFontName, settings.fontName}, {KeyFontSize, settings.fontSize}});
}

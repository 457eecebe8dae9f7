// The three stored settings: nickname, log font name and size, in "Parlavo.ini" beside the executable.
#pragma once

#include <QString>

struct StoredSettings {
    QString nick;
    QString fontName;
    QString fontSize;
};

// folder + "/Parlavo.ini".
QString SettingsPath(const QString& executableFolder);
// Missing file, section or key: "", "ＭＳ ゴシック", "9".
StoredSettings ReadStoredSettings(const QString& path);
void WriteStoredSettings(const QString& path, const StoredSettings& settings);

// The three stored settings: nickname, log font name and size, in "Parlavo.ini" beside the executable.
#pragma once

#include <QString>

inline const QString DefaultFontName = QStringLiteral("ＭＳ ゴシック");
inline const QString DefaultFontSize = QStringLiteral("9");

// All three are text as stored: a font size keeps its decimal part, and one that is not a
// number comes back unchanged for the font code to refuse.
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

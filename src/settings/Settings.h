// The three stored settings: nickname, log font name and size, in "Parlavo.ini" beside the executable
// (or, for an installed program, in the user's configuration folder).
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
    // "Notify": desktop notifications for channel lines while the window is away; only read,
    // so a first save still writes the four lines.
    bool notify = true;
    // "Links", "Formatting", "Mentions": how the log's view dresses lines; only read, like "Notify".
    bool links = true;
    bool formatting = true;
    bool mentions = true;
    // "History": the window's place and the log's last lines kept for the next start; only read.
    bool history = true;
    // "LogFiles": every line of the log on disk, a file a day; on when not 0, off without it; only read.
    bool logFiles = false;
    // "Events": the channel's joins, parts, quits, nickname changes, kicks and topics; only read.
    bool events = true;
};

// folder + "/Parlavo.ini".
QString SettingsPath(const QString& executableFolder);
// The variable's folder when it is an absolute path, else belowHome in the home folder.
QString XdgBaseDirectory(const char* variable, const QString& belowHome);
// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
QString ConfigHome();
// Makes the folder and any missing one above it, each readable by the user alone (0700).
void MakePrivateFolder(const QString& folder);
// Beside the executable when its folder is the user's own (the user owns it, or it holds a
// Parlavo.ini the user may write) and no system folder (/usr, /opt); otherwise (an installed
// program, a folder of another user) configHome/parlavo/Parlavo.ini.
QString LocateSettings(const QString& executableFolder, const QString& configHome);
// Missing file, section or key: "", "ＭＳ ゴシック", "9", notifications and the view's dressings on.
StoredSettings ReadStoredSettings(const QString& path);
// Creates the file's folder (0700) when it is missing. 0 when saved, else the errno that kept the
// save out; the file then keeps what it held.
int WriteStoredSettings(const QString& path, const StoredSettings& settings);
// The log's error line for a save that failed with error.
QString SaveFailedText(const QString& path, int error);

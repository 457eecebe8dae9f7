// The command line: the program's own options, Qt's by name, the help and version texts, the
// settings a user may make (the one table --help and the manual page are made from), and the
// program's one-line complaints.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

enum class OwnOption { None, Help, Version };

// --help (or -h) and --version anywhere on the line win over everything else; the first one counts.
OwnOption FindOwnOption(int argc, const char* const* argv);

// An argument that neither the program nor Qt takes.
struct ArgumentProblem {
    QString argument;
    bool missingValue = false; // one of Qt's options that takes a value, last on the line
};
// The first such argument, or none. Qt's options are known by name, so this needs no display.
std::optional<ArgumentProblem> FindArgumentProblem(int argc, const char* const* argv);

// One setting a user can make outside the program's window.
struct SettingRow {
    enum class Kind { Environment, IniKey };
    Kind kind;
    QString name;
    // Lower case and without a full stop, as --help prints it; a "\n" is where --help breaks the line.
    QString meaning;
    // The value in force, for --help; none where the row has no such value.
    std::function<QString()> now = nullptr;
};
// Every setting, each in one row: --help and the manual page are both made from these.
const std::vector<SettingRow>& SettingRows();
// Where the settings file lives, in words, for --help and the manual page.
QString SettingsLocationText();
// The manual page from its template: @ENVIRONMENT@ and @KEYS@ become the rows' entries, and
// @LOCATION@ the settings file's place.
QString ManPage(QString page);

QString VersionText();
// settingsFile: the Parlavo.ini this copy uses.
QString UsageText(const QString& settingsFile);
QString ArgumentProblemText(const ArgumentProblem& problem);
// For a start where no display could be opened.
QString NoDisplayText();

// The command line: the program's own options, its help and version texts, and its one-line complaints.
#pragma once

#include <QString>

enum class OwnOption { None, Help, Version };

// --help (or -h) and --version anywhere on the line win over everything else; the first one counts.
OwnOption FindOwnOption(int argc, const char* const* argv);

QString VersionText();
// settingsFile: the Parlavo.ini this copy uses.
QString UsageText(const QString& settingsFile);
// For an argument left over once Qt has taken its own options.
QString UnknownArgumentText(const QString& argument);
// For a start where no display could be opened.
QString NoDisplayText();

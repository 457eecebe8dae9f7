// The program's fonts: the Japanese log font names resolve to an installed fixed-pitch Japanese font.
#pragma once

#include <QString>
#include <QStringList>

namespace Fonts {

// The log font names the window uses that no Debian font answers to.
QStringList JapaneseFontNames();
// The proportional names its labels use.
QStringList JapaneseUiFontNames();
// What the log font names resolve to, best first.
QStringList JapaneseFixedPitchFonts();
// What one of the names above resolves to, best first.
QStringList FontsFor(const QString& name);

// Call in main() before QApplication is constructed. It writes the program's own fontconfig
// file (the system's, plus a rule that counts Japanese fonts with fixed-width Latin letters,
// fontconfig spacing "dual", as fixed-pitch, plus aliases for the names above) into the
// user's cache folder, points FONTCONFIG_FILE at it, scans again only the font folders that
// rule changes, makes that configuration fontconfig's current one, and adds the same names as QFont
// substitutions. Returns false when the file could not be written; the substitutions are
// in place either way and the program runs on with the system's fonts.
bool PrepareFonts();
// The same with the folder given; an empty folder writes nothing.
bool PrepareFonts(const QString& folder);

// The program's fontconfig file built on the text of the system's (empty when there is none).
QString FontConfigText(const QString& systemConfig, const QString& cacheFolder);

} // namespace Fonts

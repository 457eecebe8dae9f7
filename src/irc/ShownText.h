// Received text made safe to show: no line breaks, no invisible control characters.
#pragma once

#include <QString>
#include <QStringView>

// A CR, LF, tab or line or paragraph separator becomes a space, so a peer cannot start a line of
// its own in the log (one that would read like the program's); any other control character but
// IRC's formatting codes becomes a visible mark (U+2400 and on for C0, U+FFFD for the rest). The
// line's final U+0000 stays, and so does CTCP's U+0001 at the start and the end of a message.
// A text that needs nothing changed comes back as it is, shared.
QString ShownText(const QString& text);
// True when ShownText would change nothing: the common case, found without a copy.
bool IsShownAsIs(QStringView text);

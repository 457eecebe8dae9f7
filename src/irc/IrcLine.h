// One received IRC line cut into head words and trailing text; parsing only, no actions.
#pragma once

#include <QString>
#include <QStringList>

struct IrcLine {
    // The head split at every single space: two spaces give an empty word, and the space
    // in front of the trailing ":" gives an empty last word. Never empty: word 0 always exists.
    QStringList words;
    // Everything behind the first " :" after the prefix (or after character 1 when there is
    // no prefix), CR LF pairs removed; it keeps the line's final U+0000.
    QString trailing;
    bool hasTrailing = false;

    bool has(qsizetype word) const { return word < words.size(); }
};

// Character 1 (the ":" of a prefix, or the first letter of a command without one) belongs
// neither to the head nor to the trailing text and is never searched.
IrcLine ParseIrcLine(const QString& line);

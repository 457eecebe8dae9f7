// The IRC line parser.
#include "irc/IrcLine.h"

IrcLine ParseIrcLine(const QString& line)
{
    IrcLine parsed;
    const qsizetype colon = line.indexOf(u':', 1);
    QStringView head;
    if (colon >= 0) {
        head = QStringView(line).sliced(1, colon - 1);
        parsed.trailing = line.sliced(colon + 1);
        parsed.trailing.remove(QStringLiteral("\r\n"));
        parsed.hasTrailing = true;
    } else if (!line.isEmpty()) {
        head = QStringView(line).sliced(1);
    }
    for (const QStringView word : head.split(u' '))
        parsed.words.append(word.toString());
    return parsed;
}

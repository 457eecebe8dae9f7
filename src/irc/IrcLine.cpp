// The IRC line parser.
#include "irc/IrcLine.h"

namespace {

// Where the trailing part's ":" stands, or -1. A prefix ends at its first space, so a host
// such as [0::1] or 2001:db8::1 never starts the trailing part.
qsizetype TrailingColon(const QString& line)
{
    qsizetype from = 1;
    if (line.startsWith(u':')) {
        from = line.indexOf(u' ', 1);
        if (from < 0)
            return -1;
    }
    // Space by space: a search for the two characters together costs more than the line.
    for (qsizetype at = line.indexOf(u' ', from); at >= 0; at = line.indexOf(u' ', at + 1))
        if (at + 1 < line.size() && line[at + 1] == u':')
            return at + 1;
    return -1;
}

} // namespace

IrcLine ParseIrcLine(const QString& line)
{
    IrcLine parsed;
    const qsizetype colon = TrailingColon(line);
    QStringView head;
    if (colon >= 0) {
        head = QStringView(line).sliced(1, colon - 1);
        parsed.trailing = line.sliced(colon + 1);
        // The framer splits at CR LF, so only a line from elsewhere holds one: a search for the
        // pair would cost every line a string search.
        if (parsed.trailing.contains(u'\r'))
            parsed.trailing.remove(QStringLiteral("\r\n"));
        parsed.hasTrailing = true;
    } else if (!line.isEmpty()) {
        head = QStringView(line).sliced(1);
    }
    parsed.words.reserve(4);
    for (const QStringView word : head.tokenize(u' '))
        parsed.words.append(word.toString());
    return parsed;
}

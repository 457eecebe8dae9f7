// Building and reading CTCP actions.
#include "irc/Ctcp.h"

namespace {

// Frames outgoing actions and unwraps received ones around one request word, so both directions
// agree on it.
const QString ActionWord = QStringLiteral("ACTION");

} // namespace

QString CtcpAction(QStringView text)
{
    QString wrapped = CtcpMark + ActionWord + u' ';
    return wrapped.append(text).append(CtcpMark);
}

std::optional<QStringView> ActionText(QStringView message)
{
    if (!message.startsWith(CtcpMark))
        return std::nullopt;
    QStringView body = message.sliced(1);
    // Goes first, since a final U+0000 would hide the closing mark from the next check.
    if (body.endsWith(QChar(0)))
        body.chop(1);
    if (body.endsWith(CtcpMark))
        body.chop(1);
    const qsizetype space = body.indexOf(u' ');
    const QStringView request = space < 0 ? body : body.left(space);
    if (request.compare(ActionWord, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // "ACTION" without a space is still an action, with empty text.
    return space < 0 ? QStringView() : body.sliced(space + 1);
}

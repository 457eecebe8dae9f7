// Routing: only the channel's messages reach the log; CTCP requests are answered by notice.
#include "irc/IrcRouter.h"

#include "base/Program.h"
#include "irc/ChannelList.h"
#include "irc/Ctcp.h"

namespace {

// The character that the locale puts between the fields of a short date or time format.
QString SeparatorOf(const QString& format, const QString& fallback)
{
    bool inQuote = false;
    for (const QChar c : format) {
        if (c == u'\'')
            inQuote = !inQuote;
        else if (!inQuote && !c.isLetter() && !c.isSpace())
            return QString(c);
    }
    return fallback;
}

QString TwoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QChar(u'0'));
}

} // namespace

QString NickFromPrefix(const QString& prefix)
{
    const qsizetype bang = prefix.indexOf(u'!');
    return bang < 0 ? prefix : prefix.left(bang);
}

IrcRouter::IrcRouter(IrcConnection& connection, Clock& clock, IrcEvents& events, const QString& myNick,
                     const QLocale& locale)
    : connection_(connection), clock_(clock), events_(events), myNick_(myNick), locale_(locale),
      dateSeparator_(SeparatorOf(locale_.dateFormat(QLocale::ShortFormat), QStringLiteral("/"))),
      timeSeparator_(SeparatorOf(locale_.timeFormat(QLocale::ShortFormat), QStringLiteral(":")))
{
}

void IrcRouter::OnPrivmsg(const QString& prefix, const QString& nick, QString target, const QString& text)
{
    const bool toUs = IsOwnNick(target);
    QString said = text;
    const bool action = text.startsWith(CtcpMark);
    if (action) {
        // An action is said, not asked: shown like a message, never answered.
        const std::optional<QStringView> actionText = ActionText(text);
        if (!actionText) {
            ReplyCtcp(nick, text);
            return;
        }
        said = actionText->toString();
        if (text.endsWith(QChar(0)))
            said += QChar(0); // kept like the final U+0000 of any received message
    }
    if (toUs) {
        // Meant for the user alone: shown as such, never answered.
        events_.Report(IrcEvent::PrivateMessage{prefix, nick, said, action, false, !prefix.contains(u'!')});
        return;
    }
    // The target is looked for inside the channel list, not the other way round.
    if (ChannelList.contains(target))
        events_.Report(IrcEvent::ChannelMessage{prefix, nick, target, said, action});
}

void IrcRouter::OnNotice(const QString& prefix, const QString& nick, QString target, const QString& text)
{
    if (text.startsWith(CtcpMark))
        return; // a notice is never answered
    if (IsOwnNick(target)) {
        events_.Report(IrcEvent::PrivateMessage{prefix, nick, text, false, true, !prefix.contains(u'!')});
        return;
    }
    if (ChannelList.contains(target))
        events_.Report(IrcEvent::ChannelNotice{prefix, nick, target, text});
}

bool IrcRouter::IsOwnNick(const QString& target) const
{
    // Servers write our nickname as we registered it; letter case aside, it is ours.
    return !target.isEmpty() && target.compare(myNick_, Qt::CaseInsensitive) == 0;
}

void IrcRouter::ReplyCtcp(const QString& nick, const QString& text)
{
    // The opening U+0001 goes, and the last two characters: the closing U+0001 and the
    // line's final U+0000 of a well-formed request.
    const qsizetype bodyLength = text.size() - 3;
    if (bodyLength < 0)
        return; // U+0001 alone: nothing to answer
    const QStringView body = QStringView(text).sliced(1, bodyLength);
    const qsizetype space = body.indexOf(u' ');
    const QStringView request = space < 0 ? body : body.left(space);
    const QStringView argument = space < 0 ? QStringView() : body.sliced(space + 1);

    QString reply = CtcpReplyText(request.toString().toLower(), argument);
    if (reply.isNull())
        return;
    // One line on the wire: the reply (for PING its echoed argument) is cut to the room the
    // nickname leaves. A nickname that leaves none cannot be anyone's on the server.
    const qsizetype marks = 2; // one byte each
    const qsizetype fits = FittingLength(reply, connection_.NoticeRoom(nick) - marks);
    if (fits == 0 || !TakeCtcpTurn())
        return;
    reply.truncate(fits);
    connection_.SendNotice(nick, CtcpMark + reply + CtcpMark);
}

QString IrcRouter::CtcpReplyText(const QString& request, QStringView argument)
{
    if (request == u"ping")
        return QStringLiteral("PING ") + argument.toString();
    if (request == u"time")
        return TimeReply(clock_.Now());
    if (request == u"version")
        return QStringLiteral("VERSION PARLAVO PLUGIN(OSTROVA)");
    if (request == u"userinfo")
        return QStringLiteral("USERINFO ") + ProgramCaption;
    if (request == u"clientinfo")
        return QStringLiteral("CLIENTINFO :VERSION CLIENTINFO PING TIME");
    return QString();
}

QString IrcRouter::TimeReply(const QDateTime& now) const
{
    const QDate date = now.date();
    const QTime time = now.time();
    // Hundredths of the seconds since midnight, rounded half to even: 0.995 s and more
    // give "00" without carrying into the seconds.
    const int ms = time.msecsSinceStartOfDay();
    int hundredths = ms / 10;
    const int rest = ms % 10;
    if (rest > 5 || (rest == 5 && hundredths % 2 == 1))
        ++hundredths;
    return QStringLiteral("TIME ") + QString::number(date.year()).rightJustified(4, u'0') + dateSeparator_
        + TwoDigits(date.month()) + dateSeparator_ + TwoDigits(date.day()) + u'('
        + locale_.dayName(date.dayOfWeek(), QLocale::ShortFormat) + QStringLiteral(") ") + TwoDigits(time.hour())
        + timeSeparator_ + TwoDigits(time.minute()) + timeSeparator_ + TwoDigits(time.second()) + u'.'
        + TwoDigits(hundredths % 100);
}

bool IrcRouter::TakeCtcpTurn()
{
    // A sliding window: once CtcpBurst answers were given, the oldest of them must be
    // CtcpWindowMs old before another one goes out.
    const uint32_t now = clock_.TickCount();
    uint32_t& oldest = ctcpTimes_[size_t(ctcpNext_)];
    if (ctcpCount_ == CtcpBurst && ElapsedMs(oldest, now) < CtcpWindowMs)
        return false;
    oldest = now;
    ctcpNext_ = (ctcpNext_ + 1) % CtcpBurst;
    ctcpCount_ = std::min(ctcpCount_ + 1, CtcpBurst);
    return true;
}

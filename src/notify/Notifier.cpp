// The notification rate rule and the text of a notification.
#include "notify/Notifier.h"

bool Notifier::Due()
{
    return Enabled && (!sentAny_ || ElapsedMs(lastSent_, clock_.TickCount()) >= NotifyIntervalMs);
}

bool Notifier::ChannelMessage(const QString& nick, const QString& text, bool mention)
{
    if (!Due())
        return false;
    sentAny_ = true;
    lastSent_ = clock_.TickCount();
    service_.Notify(mention ? nick + MentionSummarySuffix : nick, NotificationBody(text), mention);
    return true;
}

QString NotificationBody(const QString& text)
{
    QString body;
    body.reserve(std::min(text.size(), NotifyBodyChars + 1));
    qsizetype shown = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // The line's final U+0000, CTCP marks and IRC's formatting codes are not text.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            continue;
        if (shown == NotifyBodyChars) {
            body += u'…';
            break;
        }
        body += c;
        // A surrogate pair counts as one character and is never cut in two.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            body += text[++i];
        ++shown;
    }
    return body;
}

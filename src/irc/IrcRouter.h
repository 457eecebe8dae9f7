// Routing of received channel messages and notices, and the CTCP replies.
#pragma once

#include "irc/IrcConnection.h"
#include "irc/IrcEvents.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <array>
#include <cstdint>

// Answer at most this many CTCP requests in any window of this length; drop the rest.
constexpr int CtcpBurst = 5;
constexpr uint32_t CtcpWindowMs = 10000;

class IrcRouter {
public:
    IrcRouter(IrcConnection& connection, Clock& clock, IrcEvents& events, const QString& myNick, const QLocale& locale);

    void OnPrivmsg(const QString& prefix, const QString& nick, QString target, const QString& text);
    void OnNotice(const QString& prefix, const QString& nick, QString target, const QString& text);
    // text is the whole message, its opening U+0001 included.
    void ReplyCtcp(const QString& nick, const QString& text);

    // "TIME " and the local date, time of day and hundredths of a second, in the locale's form.
    QString TimeReply(const QDateTime& now) const;

private:
    bool IsOwnNick(const QString& target) const;
    // The reply text to a CTCP request (lower case), or a null text when there is none.
    QString CtcpReplyText(const QString& request, QStringView argument);
    bool TakeCtcpTurn();

    IrcConnection& connection_;
    Clock& clock_;
    IrcEvents& events_;
    const QString& myNick_;
    const QLocale locale_;
    QString dateSeparator_;
    QString timeSeparator_;
    std::array<uint32_t, CtcpBurst> ctcpTimes_{}; // the ticks of the latest answers, a ring
    int ctcpNext_ = 0;
    int ctcpCount_ = 0;
};

// The nickname in front of the first "!", or the whole prefix when it has none.
QString NickFromPrefix(const QString& prefix);

// The channel as the server tells of it: who is in it and what happens there, the topic, away and
// whois replies, and the server's word on our nickname (001, 005, NICK).
#pragma once

#include "irc/IrcConnection.h"
#include "irc/IrcEvents.h"
#include "irc/IrcLine.h"
#include "irc/MemberList.h"
#include "irc/ServerSupport.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <array>

class IrcChannel {
public:
    // Remembered away messages, so that each is shown once; more are forgotten all at once.
    static constexpr qsizetype MaxAwayNotes = 1000;

    // myNick is the session's nickname: the server's word replaces it.
    IrcChannel(IrcConnection& connection, IrcEvents& events, QString& myNick);

    // true when the command word (lower case) was one of ours.
    bool Handle(const QString& command, const IrcLine& parsed);
    // 001: the nickname in force, which a server may have cut or changed.
    void Welcomed(const IrcLine& parsed);
    // A burst of a netsplit's QUITs ends with the next other line or the end of a read.
    void FlushSplit();
    // A new connection knows nothing of the old one's server.
    void Reset();

    const MemberList& Members() const { return members_; }
    const ServerSupport& Support() const { return support_; }
    bool InChannel() const { return inChannel_; }
    bool IsMe(const QString& nick) const;

private:
    using Handler = void (IrcChannel::*)(const IrcLine& parsed);
    // As the receiver's: a line with fewer head words after the command word than minParams, or
    // without a trailing text where one is needed, has no effect.
    struct Command {
        QStringView word;
        int minParams;
        bool needsTrailing;
        Handler handler;
    };
    static const std::array<Command, 23> Commands;

    void OnSupport(const IrcLine& parsed);
    void OnNames(const IrcLine& parsed);
    void OnEndOfNames(const IrcLine& parsed);
    void OnJoin(const IrcLine& parsed);
    void OnPart(const IrcLine& parsed);
    void OnQuit(const IrcLine& parsed);
    void OnKick(const IrcLine& parsed);
    void OnNick(const IrcLine& parsed);
    void OnMode(const IrcLine& parsed);
    void OnTopic(const IrcLine& parsed);
    void OnNoTopic(const IrcLine& parsed);
    void OnTopicReply(const IrcLine& parsed);
    void OnTopicSetBy(const IrcLine& parsed);
    void OnAway(const IrcLine& parsed);
    void OnUnaway(const IrcLine& parsed);
    void OnNowAway(const IrcLine& parsed);
    void OnWhoisUser(const IrcLine& parsed);
    void OnWhoisServer(const IrcLine& parsed);
    void OnWhoisOperator(const IrcLine& parsed);
    void OnWhoisIdle(const IrcLine& parsed);
    void OnWhoisChannels(const IrcLine& parsed);
    void OnEndOfWhois(const IrcLine& parsed);
    void OnNoSuchNick(const IrcLine& parsed);
    void OnOtherReply(const IrcLine& parsed);

    bool IsOurChannel(const QString& channel) const;
    void Left();
    void ReportCount();

    IrcConnection& connection_;
    IrcEvents& events_;
    QString& myNick_;
    MemberList members_;
    ServerSupport support_;
    bool inChannel_ = false;
    QSet<QString> awayNotes_; // folded nickname, a space, the message
    IrcEvent::NetSplit split_;
};

// A QUIT message of a netsplit: the two servers' names, as servers write them.
bool IsSplitMessage(QStringView message);

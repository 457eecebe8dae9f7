// The IRC client's events in the user's words: log lines, the status, the caption, the tray picture, notifications.
#pragma once

#include "irc/IrcEvents.h"
#include "notify/Notifier.h"
#include "present/ChatWindow.h"
#include "view/LineMarkup.h"

#include <QString>
#include <QStringList>

// The sender of the program's own system and error lines in the log.
inline const QString SystemSender = QString::fromUtf16(SystemNick);
// How the log shows an action: the sender in the sender field, its text behind this mark.
inline const QString ActionMark = QStringLiteral("＊");

// What "/help" shows, one command a line.
QStringList HelpLines();

class Presenter final : public IrcEvents {
public:
    // markup is read at each channel line, so it may change meanwhile.
    Presenter(ChatWindow& window, Notifier& notifier, const Markup::Switches& markup);

    // The user's nickname, read at each channel line (a line that names it is a mention); it must
    // outlive the presenter.
    void SetOwnNick(const QString* nick) { ownNick_ = nick; }

    void Report(const IrcEvent::Any& event) override;

    // The INI key "Events": joins, parts, quits, nickname changes, kicks of others and topics.
    void SetEventsShown(bool shown) { eventsShown_ = shown; }

private:
    void Present(const IrcEvent::Connecting&);
    void Present(const IrcEvent::ConnectFailed& e);
    void Present(const IrcEvent::LoggingIn&);
    void Present(const IrcEvent::LoggedIn& e);
    void Present(const IrcEvent::ConnectionError& e);
    void Present(const IrcEvent::Disconnected& e);
    void Present(const IrcEvent::ServerSilent& e);
    void Present(const IrcEvent::FailuresRepeated& e);
    void Present(const IrcEvent::SendWaiting& e);
    void Present(const IrcEvent::SendDropped& e);
    void Present(const IrcEvent::SendRefused&);
    void Present(const IrcEvent::JoinRefused& e);
    void Present(const IrcEvent::NotConnected&);
    void Present(const IrcEvent::NotInChannel&);
    void Present(const IrcEvent::LoginRefused& e);
    void Present(const IrcEvent::OtherNickTried& e);
    void Present(const IrcEvent::CannotSend& e);
    void Present(const IrcEvent::ServerError& e);
    void Present(const IrcEvent::Kicked& e);
    void Present(const IrcEvent::MembersChanged& e);
    void Present(const IrcEvent::PrivmsgReceived&);
    void Present(const IrcEvent::ChannelMessage& e);
    void Present(const IrcEvent::ChannelNotice& e);
    void Present(const IrcEvent::OwnLineSent& e);
    void Present(const IrcEvent::LineReceived& e);
    void Present(const IrcEvent::LineDropped& e);
    // The channel's and the commands' lines (PresenterChannel.cpp).
    void Present(const IrcEvent::PrivateMessage& e);
    void Present(const IrcEvent::PrivateSent& e);
    void Present(const IrcEvent::OwnJoined& e);
    void Present(const IrcEvent::OwnParted& e);
    void Present(const IrcEvent::Joined& e);
    void Present(const IrcEvent::Parted& e);
    void Present(const IrcEvent::Quit& e);
    void Present(const IrcEvent::NetSplit& e);
    void Present(const IrcEvent::NickChanged& e);
    void Present(const IrcEvent::OwnNickChanged& e);
    void Present(const IrcEvent::NickRefusedInSession& e);
    void Present(const IrcEvent::TopicChanged& e);
    void Present(const IrcEvent::TopicShown& e);
    void Present(const IrcEvent::TopicSetBy& e);
    void Present(const IrcEvent::NamesListed& e);
    void Present(const IrcEvent::AwayMessage& e);
    void Present(const IrcEvent::AwayChanged& e);
    void Present(const IrcEvent::WhoisReply& e);
    void Present(const IrcEvent::NoSuchNick& e);
    void Present(const IrcEvent::ServerRefused& e);
    void Present(const IrcEvent::CommandRefused& e);
    void Present(const IrcEvent::HelpAsked&);
    void Present(const IrcEvent::QueryWithoutText& e);
    void KickedOther(const IrcEvent::Kicked& e);
    // A line of what happens in the channel, unless "Events" hides them.
    void Event(const QString& sender, const QString& text);
    QString OwnNick() const { return ownNick_ ? *ownNick_ : QString(); }

    void System(const QString& text);
    void Error(const QString& text);
    // The status line, with the count of lines waiting to be sent behind it while there are any.
    void Status(const QString& text);
    // In the channel again: the status stops saying why the program was out.
    void StatusInChannel();

    ChatWindow& window_;
    Notifier& notifier_;
    const Markup::Switches& markup_;
    const QString* ownNick_ = nullptr;
    QString status_;
    int waiting_ = 0;
    bool eventsShown_ = true;
};

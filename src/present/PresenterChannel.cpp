// The presenter's words for private lines, the channel's events, names, away, whois and the message box's commands.
#include "present/Presenter.h"

#include "base/Pictures.h"
#include "base/Program.h"
#include "irc/ChannelList.h"
#include "irc/ShownText.h"

#include <QDateTime>
#include <array>

namespace {

// Senders that no nickname can be: "<" and ">" are not allowed in one, and none starts with "-".
const QString JoinSender = QStringLiteral("-->");
const QString LeaveSender = QStringLiteral("<--");
const QString EventSender = QStringLiteral("---");
const QString PrivateFrom = QStringLiteral("*%1*");
const QString PrivateNoticeFrom = QStringLiteral("-%1-");
// The arrow marks what the user sent: with nick "bob" a private line goes out as "→*bob*" and
// comes in as "*bob*".
const QString PrivateTo = QStringLiteral("→*%1*");
const QString NoticeTo = QStringLiteral("→-%1-");

const QString OwnJoin = QStringLiteral("%1 に参加しました。");
const QString OwnPart = QStringLiteral("%1 から退出しました。");
const QString JoinLine = QStringLiteral("%1 が参加しました。");
const QString PartLine = QStringLiteral("%1 が退出しました。");
const QString PartWhy = QStringLiteral("%1 が退出しました(%2)。");
const QString QuitLine = QStringLiteral("%1 が切断しました。");
const QString QuitWhy = QStringLiteral("%1 が切断しました(%2)。");
const QString SplitLine = QStringLiteral("ネットスプリット(%1)で %2人が切断しました: %3");
const QString KickLine = QStringLiteral("%1 が %2 を追い出しました。");
const QString KickWhy = QStringLiteral("%1 が %2 を追い出しました(%3)。");
const QString NickLine = QStringLiteral("%1 は名前を %2 に変えました。");
const QString OwnNickLine = QStringLiteral("あなたの名前は %1 になりました。");
const QString NickTaken = QStringLiteral("エラー:指定した名前 %1 は既に使われています。");
const QString NickNotAllowed = QStringLiteral("エラー:指定した名前 %1 は使えません(%2)。");
const QString TopicLine = QStringLiteral("%1 が話題を変えました: %2");
const QString TopicCleared = QStringLiteral("%1 が話題を消しました。");
const QString TopicIs = QStringLiteral("話題: %1");
const QString NoTopic = QStringLiteral("話題はありません。");
const QString TopicBy = QStringLiteral("話題を設定した人: %1");
const QString TopicByAt = QStringLiteral("話題を設定した人: %1 (%2)");
const QString NamesLine = QStringLiteral("%1 にいる人(%2人): %3");
const QString AwayLine = QStringLiteral("%1 は離席中です(%2)。");
const QString NowAway = QStringLiteral("離席中にしました。");
const QString NoLongerAway = QStringLiteral("離席中をやめました。");
const QString WhoisUser = QStringLiteral("%1 (%2@%3): %4");
const QString WhoisServer = QStringLiteral("%1 のサーバ: %2 (%3)");
const QString WhoisOperator = QStringLiteral("%1 はIRCオペレータです。");
const QString WhoisIdle = QStringLiteral("%1 の無操作時間: %2秒");
const QString WhoisChannels = QStringLiteral("%1 のチャンネル: %2");
const QString WhoisOther = QStringLiteral("%1: %2");
const QString NoSuchNick = QStringLiteral("エラー:%1 という名前の人はいません。");
const QString Refused = QStringLiteral("エラー:%1");
const QString RefusedAbout = QStringLiteral("エラー:%1: %2");
const QString UnknownCommand = QStringLiteral("エラー:/%1 というコマンドはありません(/help で一覧を表示します)。");
const QString UsageLine = QStringLiteral("エラー:使い方: %1");
const QString BadNameLine = QStringLiteral("エラー:/%1 の「%2」は名前に使えません。");
const QString NickTooLongLine = QStringLiteral("エラー:このサーバの名前は%1文字までです(%2)。");
const QString OtherChannelLine = QStringLiteral("エラー:参加できるチャンネルは %1 だけです(%2)。");
// %1 stands here twice; a single arg() call fills both places with the same name.
const QString NoQueryWindow = QStringLiteral("個人宛ての窓はありません。%1 宛ての発言は /msg %1 本文 で送ります。");
const QString HelpLine = QStringLiteral("%1 … %2");
// MM is the month and mm the minute; hh runs from 00 to 23 because the format has no AM/PM mark.
const QString TimeFormat = QStringLiteral("yyyy/MM/dd hh:mm");

// How "/help" and the usage lines name each command.
struct CommandText {
    // The views point into string literals, which live as long as the program, so the table owns
    // and copies nothing.
    QStringView word;
    QStringView usage;
    QStringView help;
};
// The rows appear in "/help" in this order. The size must follow the number of rows: with too few
// rows the rest are empty and "/help" would show blank entries, and with too many the array does
// not compile.
const std::array<CommandText, 16> CommandTexts = {{
    {u"me", u"/me 動作", u"動作として発言します"},
    {u"msg", u"/msg 名前 本文", u"その人だけに送ります"},
    {u"query", u"/query 名前 [本文]", u"/msg と同じです"},
    {u"notice", u"/notice 名前 本文", u"その人に通知(NOTICE)を送ります"},
    {u"nick", u"/nick 新しい名前", u"名前を変えます(設定にも保存します)"},
    {u"names", u"/names", u"チャンネルにいる人を表示します"},
    {u"topic", u"/topic [話題]", u"話題を表示します。話題を書くと変えます"},
    {u"away", u"/away [理由]", u"離席中にします"},
    {u"back", u"/back", u"離席中をやめます"},
    {u"whois", u"/whois 名前", u"その人の情報を表示します"},
    {u"join", u"/join [#Ostrova]", u"チャンネルに参加します"},
    {u"part", u"/part [理由]", u"チャンネルから退出します"},
    {u"quote", u"/quote 行", u"サーバにそのまま送ります"},
    {u"raw", u"/raw 行", u"/quote と同じです"},
    {u"help", u"/help", u"この一覧を表示します"},
    {u"", u"//本文", u"/ で始まる本文を送ります"},
}};

// The mark goes into the text because the sender field is already taken by the nickname in its
// private-line brackets.
QString Shown(const QString& text, bool action)
{
    return action ? ActionMark + text : text;
}

// "text" or "text(why)": never empty brackets.
QString WithReason(const QString& bare, const QString& withReason, const QString& who, const QString& why)
{
    // The two-argument arg() fills both places in one pass, so a "%1" or "%2" inside a nickname or
    // a quit message stays as typed. Chained arg() calls would take it for a place to fill.
    return why.isEmpty() ? bare.arg(who) : withReason.arg(who, why);
}

// Looks the command up by its exact word, upper and lower case being different, without the slash:
// "whois" gives "/whois 名前". A word that is not in the table gives an empty string.
QString UsageOf(const QString& command)
{
    for (const CommandText& c : CommandTexts)
        if (c.word == command)
            return c.usage.toString();
    return QString();
}

} // namespace

QStringList HelpLines()
{
    QStringList lines;
    for (const CommandText& c : CommandTexts)
        lines.append(HelpLine.arg(c.usage, c.help));
    return lines;
}

void Presenter::Event(const QString& sender, const QString& text)
{
    // A hidden line is dropped, not kept for later, so turning the events on again does not bring
    // it back. Lines about the user's own joins, parts and nickname changes call AddLog directly
    // and appear either way.
    if (eventsShown_)
        window_.AddLog(sender, text, LogKindNotice);
}

void Presenter::Present(const IrcEvent::PrivateMessage& e)
{
    // The log line is written before the test below, so a private line is logged even when nobody
    // is to be notified of it.
    window_.AddLog((e.notice ? PrivateNoticeFrom : PrivateFrom).arg(e.nick), Shown(e.text, e.action),
                   e.notice ? LogKindNotice : LogKindMessage);
    // Server lines and lines that arrive while the window can be seen need no notification.
    if (e.fromServer || window_.WindowVisible())
        return;
    // Meant for the user like a mention: the tray and the desktop hear of it. A PRIVMSG has
    // changed the picture already.
    if (e.notice)
        window_.TrayModify(TrayIconNewMessage, QString());
    // AddLog above was given the text with its formatting codes still in it; the notification gets
    // them stripped, but only while formatting is switched on. With it off, the codes stay in
    // both.
    const QString shown = Shown(e.text, e.action);
    notifier_.ChannelMessage(e.nick, markup_.formatting ? Markup::StripFormatting(shown) : shown, true);
}

void Presenter::Present(const IrcEvent::PrivateSent& e)
{
    // A line sent to the channel itself is no private one: it stands under the user's own
    // nickname, without the arrow, and always as a notice.
    if (e.target == ChannelList) {
        window_.AddLog(OwnNick(), e.text, LogKindNotice);
        return;
    }
    window_.AddLog((e.notice ? NoticeTo : PrivateTo).arg(e.target), e.text, e.notice ? LogKindNotice : LogKindMessage);
}

void Presenter::Present(const IrcEvent::OwnJoined& e)
{
    // Goes past Event, so the user sees the own join even with the channel's events hidden.
    window_.AddLog(JoinSender, OwnJoin.arg(e.channel), LogKindNotice);
    StatusInChannel();
}

void Presenter::Present(const IrcEvent::OwnParted& e)
{
    window_.AddLog(LeaveSender, OwnPart.arg(e.channel), LogKindNotice);
    // Out of the channel, the caption goes back to the program's own.
    window_.SetCaption(ProgramCaption);
}

void Presenter::Present(const IrcEvent::Joined& e)
{
    Event(JoinSender, JoinLine.arg(e.nick));
}

void Presenter::Present(const IrcEvent::Parted& e)
{
    Event(LeaveSender, WithReason(PartLine, PartWhy, e.nick, e.reason));
}

void Presenter::Present(const IrcEvent::Quit& e)
{
    Event(LeaveSender, WithReason(QuitLine, QuitWhy, e.nick, e.message));
}

void Presenter::Present(const IrcEvent::NetSplit& e)
{
    // One line stands for the whole split instead of a quit line for each nickname. With servers
    // "hub leaf" and nicknames a, b and c it reads "ネットスプリット(hub leaf)で 3人が切断しました: a b c".
    Event(LeaveSender, SplitLine.arg(e.servers, QString::number(e.nicks.size()), e.nicks.join(u' ')));
}

// WithReason fills in only one name and a reason; a kick names two people, so the choice between
// the bare and the bracketed line is made here.
void Presenter::KickedOther(const IrcEvent::Kicked& e)
{
    if (e.reason.isEmpty())
        Event(LeaveSender, KickLine.arg(e.by, e.nick));
    else
        Event(LeaveSender, KickWhy.arg(e.by, e.nick, e.reason));
}

void Presenter::Present(const IrcEvent::NickChanged& e)
{
    Event(EventSender, NickLine.arg(e.from, e.to));
}

void Presenter::Present(const IrcEvent::OwnNickChanged& e)
{
    window_.AddLog(EventSender, OwnNickLine.arg(e.nick), LogKindNotice);
    // Only a change that was asked for is stored. Any other is logged, and the stored nickname
    // stays as it was.
    if (e.asked)
        window_.StoreNick(e.nick);
}

void Presenter::Present(const IrcEvent::NickRefusedInSession& e)
{
    // The server's own words are shown only when the name is not in use by another; for a name in
    // use the fixed sentence says it all.
    Error(e.inUse ? NickTaken.arg(e.nick) : NickNotAllowed.arg(e.nick, e.serverText));
}

void Presenter::Present(const IrcEvent::TopicChanged& e)
{
    // An empty topic means that it was removed, which gets a sentence of its own rather than a
    // line ending in a bare colon.
    Event(EventSender, e.topic.isEmpty() ? TopicCleared.arg(e.nick) : TopicLine.arg(e.nick, e.topic));
}

void Presenter::Present(const IrcEvent::TopicShown& e)
{
    Event(EventSender, e.topic.isEmpty() ? NoTopic : TopicIs.arg(e.topic));
}

void Presenter::Present(const IrcEvent::TopicSetBy& e)
{
    // Without a usable time only the name is shown; a zero would otherwise be printed as a date in
    // 1970 or just before it.
    if (e.secondsSinceEpoch <= 0) {
        Event(EventSender, TopicBy.arg(e.nick));
        return;
    }
    // The seconds count from the epoch in UTC; QDateTime turns them into the user's local time.
    const QString when = QDateTime::fromSecsSinceEpoch(e.secondsSinceEpoch).toString(TimeFormat);
    Event(EventSender, TopicByAt.arg(e.nick, when));
}

void Presenter::Present(const IrcEvent::NamesListed& e)
{
    // The number is taken from the same list that is printed, so the two always agree. System is
    // used rather than Event, so hiding the events does not hide this line.
    System(NamesLine.arg(e.channel, QString::number(e.shown.size()), e.shown.join(u' ')));
}

void Presenter::Present(const IrcEvent::AwayMessage& e)
{
    System(AwayLine.arg(e.nick, e.message));
}

void Presenter::Present(const IrcEvent::AwayChanged& e)
{
    System(e.away ? NowAway : NoLongerAway);
}

void Presenter::Present(const IrcEvent::WhoisReply& e)
{
    using Field = IrcEvent::WhoisReply::Field;
    // A reply may carry fewer values than its line has places. A missing one becomes empty text
    // instead of a read past the end: with two values, value(2) in the User line is empty.
    const auto value = [&e](qsizetype i) { return i < e.values.size() ? e.values[i] : QString(); };
    // There is no default branch, so a field added to the enum shows nothing until it gets a case
    // here.
    switch (e.field) {
    case Field::User:
        System(WhoisUser.arg(e.nick, value(0), value(1), value(2)));
        break;
    case Field::Server:
        System(WhoisServer.arg(e.nick, value(0), value(1)));
        break;
    case Field::Operator:
        System(WhoisOperator.arg(e.nick));
        break;
    case Field::Idle:
        // The idle time is put in as the text that came, without conversion: "90" reads 90秒.
        System(WhoisIdle.arg(e.nick, value(0)));
        break;
    case Field::Channels:
        System(WhoisChannels.arg(e.nick, value(0)));
        break;
    case Field::Other:
        System(WhoisOther.arg(e.nick, value(0)));
        break;
    }
}

void Presenter::Present(const IrcEvent::NoSuchNick& e)
{
    Error(NoSuchNick.arg(e.nick));
}

void Presenter::Present(const IrcEvent::ServerRefused& e)
{
    // The parameters say what the refusal is about. Parameters "bob" and "#room" with the text
    // "No" give "エラー:bob #room: No"; if either side is empty, the other stands alone without the
    // colon between them.
    const QString about = e.parameters.join(u' ');
    if (about.isEmpty())
        Error(Refused.arg(e.serverText));
    else if (e.serverText.isEmpty())
        Error(Refused.arg(about));
    else
        Error(RefusedAbout.arg(about, e.serverText));
}

void Presenter::Present(const IrcEvent::CommandRefused& e)
{
    using Problem = IrcEvent::CommandRefused::Problem;
    // The typed words come back in an error line: shown, never able to break it.
    switch (e.problem) {
    case Problem::Unknown:
        Error(UnknownCommand.arg(ShownText(e.command)));
        break;
    case Problem::Usage:
        // For "whois" this reads "エラー:使い方: /whois 名前". A command that can be refused for its usage
        // therefore needs a row in CommandTexts, or the line ends after the colon.
        Error(UsageLine.arg(UsageOf(e.command)));
        break;
    case Problem::BadName:
        Error(BadNameLine.arg(e.command, ShownText(e.word)));
        break;
    case Problem::OtherChannel:
        Error(OtherChannelLine.arg(ChannelList, ShownText(e.word)));
        break;
    case Problem::NickTooLong:
        // The limit is made a string first because the arg() that takes several values at once
        // accepts only strings. A limit of 9 and the word "abcdefghij" give "9文字までです(abcdefghij)".
        Error(NickTooLongLine.arg(QString::number(e.limit), ShownText(e.word)));
        break;
    }
}

void Presenter::Present(const IrcEvent::HelpAsked&)
{
    // Each command is a log line of its own, so System is called once a row.
    for (const QString& line : HelpLines())
        System(line);
}

void Presenter::Present(const IrcEvent::QueryWithoutText& e)
{
    System(NoQueryWindow.arg(e.nick));
}

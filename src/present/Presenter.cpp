// The presenter: every word the user sees of the IRC client, and when the tray and the desktop hear of a line.
#include "present/Presenter.h"

#include "base/Pictures.h"
#include "base/Program.h"

#include <QStringList>

namespace {

const QString Connecting = QStringLiteral("接続しています...");
const QString ConnectFailedLog = QStringLiteral("接続できませんでした(%1: %2)。");
const QString ConnectFailedStatus = QStringLiteral("接続できませんでした(%1)。");
const QString RepeatedStatus = QStringLiteral("接続できませんでした(%1回目: %2、%3)。");
const QString RetryInSeconds = QStringLiteral("%1秒後に再試行します");
const QString RetryInMinutes = QStringLiteral("%1分後に再試行します");
const QString NextServer = QStringLiteral("%1に接続します");
const QString Refused = QStringLiteral("接続を拒否されました");
const QString TimedOut = QStringLiteral("応答がありません");
const QString NoRoute = QStringLiteral("サーバへの経路がありません");
const QString HostNotFound = QStringLiteral("ホスト名が見つかりません");
const QString TlsFailed = QStringLiteral("TLSで接続できません");
const QString OtherFailure = QStringLiteral("エラーが発生しました");
const QString FailuresRepeated = QStringLiteral("接続できませんでした(同じ失敗が%1回続きました)。");
const QString NoWelcome = QStringLiteral("エラー:サーバが%1秒たってもログインを受け付けません。接続を切ります。");
const QString NoAnswer = QStringLiteral("エラー:サーバが%1秒間応答しません。接続を切ります。");
// Appended by Status() to whatever the status says, so it has to read well after any of the status
// texts.
const QString SendWaiting = QStringLiteral("(送信待ち %1 行)");
const QString SendDropped = QStringLiteral("エラー:送信待ちの%1行は送信されませんでした。");
const QString SendRefused = QStringLiteral("エラー:送信待ちの行が多すぎるため、送信しませんでした。");
const QString JoinRefused = QStringLiteral("エラー:%1に参加できません(%2: %3)。");
const QString ChannelFull = QStringLiteral("満員です");
const QString InviteOnly = QStringLiteral("招待された人だけが参加できます");
const QString Banned = QStringLiteral("参加を禁止されています");
const QString NeedsKey = QStringLiteral("キーが必要です");
const QString Unavailable = QStringLiteral("一時的に使えません");
const QString LoggingIn = QStringLiteral("ログインしています...");
const QString LoggedIn = QStringLiteral("ログインしました。");
const QString WelcomeTo = QStringLiteral("WELCOME TO ");
const QString WelcomeServer = QStringLiteral(" SERVER! - ");
const QString ErrorLog = QStringLiteral("エラーが発生しました。");
const QString ErrorStatus = QStringLiteral("エラーが発生しました(%1)。");
const QString DisconnectedLog = QStringLiteral("切断されました。");
const QString DisconnectedStatus = QStringLiteral("切断されました(%1)。");
const QString NotConnected = QStringLiteral("エラー:接続されていません!");
const QString NotInChannel = QStringLiteral("エラー:チャンネルに参加していません!");
const QString TlsHandshakeFailed = QStringLiteral("エラー:TLSで接続できませんでした。");
const QString CertificateRefused = QStringLiteral("エラー:サーバの証明書を受け入れられません(%1)。");
const QString WrongHost = QStringLiteral("ホスト名が%1と一致しません");
const QString Expired = QStringLiteral("有効期限が切れています");
const QString NotYetValid = QStringLiteral("まだ有効期間に入っていません");
const QString UnknownIssuer = QStringLiteral("発行者を信頼できません");
const QString OtherCertificate = QStringLiteral("検証に失敗しました");
const QString ReasonSeparator = QStringLiteral("、");
const QString NickInUse = QStringLiteral("エラー:指定した名前は既に使われています。");
const QString NoNickGiven = QStringLiteral("エラー:名前が指定されていません(%1)。");
const QString NickRefused = QStringLiteral("エラー:指定した名前は使えません(%1)。");
const QString NickUnavailable = QStringLiteral("エラー:指定した名前は今は使えません(%1)。");
const QString TryingOtherNick = QStringLiteral("代わりに%1で接続します。");
const QString LoginFailed = QStringLiteral("接続に失敗しました。");
const QString CannotSend = QStringLiteral("エラー:%1に発言できませんでした(%2)。");
const QString Kicked = QStringLiteral("エラー:%1によって%2から追い出されました(%3)。");
const QString KickedBare = QStringLiteral("エラー:%1によって%2から追い出されました。");
const QString ServerClosing = QStringLiteral("エラー:サーバが接続を閉じました(%1)。");
const QString ServerClosed = QStringLiteral("エラー:サーバが接続を閉じました。");
const QString MemberCount = QStringLiteral("(%1人)");
const QString DroppedLine = QStringLiteral("[dropped: a line longer than %1 bytes]");

// The one error line of a secure connection that failed: why, in the user's words.
QString TlsErrorLine(TlsProblems problems, const QString& host)
{
    // The reasons are joined in this fixed order: an expired certificate from an unknown issuer
    // gives both texts with "、" between them. TlsProblem::Handshake adds no reason, so on its own
    // it leaves the list empty and the line speaks of TLS without blaming a certificate.
    QStringList why;
    if (problems & TlsProblem::WrongHost)
        why << WrongHost.arg(host);
    if (problems & TlsProblem::Expired)
        why << Expired;
    if (problems & TlsProblem::NotYetValid)
        why << NotYetValid;
    if (problems & TlsProblem::UnknownIssuer)
        why << UnknownIssuer;
    if (problems & TlsProblem::OtherCertificate)
        why << OtherCertificate;
    return why.isEmpty() ? TlsHandshakeFailed : CertificateRefused.arg(why.join(ReasonSeparator));
}

// When the next attempt comes: "30秒後に再試行します" as the first retries always said.
QString RetryText(const IrcEvent::RetryPlan& retry)
{
    // A delay of 0 stands for going on to another server at once, so the text names that server
    // instead of a time.
    if (retry.delayMs == 0)
        return NextServer.arg(retry.server);
    // Adding half a unit before the division rounds to the nearest: 30000 ms give 30 seconds, and
    // 1499 ms give 1.
    if (retry.delayMs < 60000)
        return RetryInSeconds.arg((retry.delayMs + 500) / 1000);
    // From 60000 ms on, whole minutes are shown, rounded the same way: 89999 ms give 1 minute and
    // 90000 ms give 2.
    return RetryInMinutes.arg((retry.delayMs + 30000) / 60000);
}

QString FailureText(SocketFailure why)
{
    switch (why) {
    case SocketFailure::Refused:
        return Refused;
    case SocketFailure::TimedOut:
        return TimedOut;
    case SocketFailure::NoRoute:
        return NoRoute;
    case SocketFailure::HostNotFound:
        return HostNotFound;
    case SocketFailure::Tls:
        return TlsFailed;
    // None has no text of its own and shares the general one. With no default label, a compiler
    // can warn when a new enumerator is not handled here.
    case SocketFailure::None:
    case SocketFailure::Other:
        break;
    }
    return OtherFailure;
}

QString NickRefusal(IrcEvent::LoginRefused::Why why, const QString& serverText)
{
    using Why = IrcEvent::LoginRefused::Why;
    switch (why) {
    case Why::NickInUse:
        // This text has no place for the server's words; the other refusals quote them.
        return NickInUse;
    case Why::NoNick:
        return NoNickGiven.arg(serverText);
    case Why::NickRefused:
        return NickRefused.arg(serverText);
    case Why::NickUnavailable:
        break;
    }
    return NickUnavailable.arg(serverText);
}

QString Shown(const QString& text, bool action)
{
    // Messages received and lines the user sent both pass through here, so an action looks the
    // same in the log whoever wrote it.
    return action ? ActionMark + text : text;
}

} // namespace

Presenter::Presenter(ChatWindow& window, Notifier& notifier, const Markup::Switches& markup)
    : window_(window), notifier_(notifier), markup_(markup)
{
}

void Presenter::Report(const IrcEvent::Any& event)
{
    // The type held by the variant selects the Present overload at compile time, so a new event
    // type needs an overload before this compiles.
    std::visit([this](const auto& e) { Present(e); }, event);
}

void Presenter::System(const QString& text)
{
    window_.AddLog(SystemSender, text, LogKindSystem);
}

// Errors carry the same sender as System() lines; only the kind tells the two apart for the log.
void Presenter::Error(const QString& text)
{
    window_.AddLog(SystemSender, text, LogKindError);
}

void Presenter::Status(const QString& text)
{
    // status_ keeps the bare text, and the count of waiting lines is added only to what the window
    // gets. A changed count can thus be shown anew without one suffix piling up on another, and
    // StatusInChannel() can compare with LoggedIn while lines wait.
    status_ = text;
    window_.SetStatus(waiting_ > 0 ? text + SendWaiting.arg(waiting_) : text);
}

void Presenter::StatusInChannel()
{
    // After a kick or a refused JOIN the status tells why; at the login's JOIN it already says this.
    if (status_ != LoggedIn)
        Status(LoggedIn);
}

void Presenter::Present(const IrcEvent::Connecting&)
{
    Status(Connecting);
    System(Connecting);
}

void Presenter::Present(const IrcEvent::ConnectFailed& e)
{
    // One line for a run of the same failure; the status counts them.
    if (e.repeat == 1)
        Error(e.tlsProblems ? TlsErrorLine(e.tlsProblems, e.host) : ConnectFailedLog.arg(e.server, FailureText(e.why)));
    // The first failure's status leaves the reason to the log line. Later ones add no log line, so
    // the status carries it: a third refusal with 30000 ms to go reads "接続できませんでした(3回目:
    // 接続を拒否されました、30秒後に再試行します)。" The number is made a string so that one arg() call fills all three
    // places at once.
    Status(e.repeat == 1 ? ConnectFailedStatus.arg(RetryText(e.retry))
                         : RepeatedStatus.arg(QString::number(e.repeat), FailureText(e.why), RetryText(e.retry)));
}

void Presenter::Present(const IrcEvent::FailuresRepeated& e)
{
    // Puts into the log the count that repeated ConnectFailed events show in the status alone.
    Error(FailuresRepeated.arg(e.count));
}

void Presenter::Present(const IrcEvent::ServerSilent& e)
{
    // The wording depends on whether the server had accepted the login before it fell silent. The
    // time is rounded to whole seconds, so 20499 ms read as 20.
    Error((e.welcomed ? NoAnswer : NoWelcome).arg((e.silentMs + 500) / 1000));
    Status(DisconnectedStatus.arg(RetryText(e.retry)));
}

void Presenter::Present(const IrcEvent::SendWaiting& e)
{
    waiting_ = e.lines;
    // Sets the same base text again, which only redoes the suffix; at 0 waiting lines the suffix
    // disappears.
    Status(status_);
}

void Presenter::Present(const IrcEvent::SendDropped& e)
{
    Error(SendDropped.arg(e.lines));
}

void Presenter::Present(const IrcEvent::SendRefused&)
{
    Error(SendRefused);
}

void Presenter::Present(const IrcEvent::JoinRefused& e)
{
    using Why = IrcEvent::JoinRefused::Why;
    // Every reason not named here, whatever its cause, is told as temporarily unavailable; the
    // server's own text follows it in the line.
    const QString why = e.why == Why::Full         ? ChannelFull
                        : e.why == Why::InviteOnly ? InviteOnly
                        : e.why == Why::Banned     ? Banned
                        : e.why == Why::NeedsKey   ? NeedsKey
                                                   : Unavailable;
    // All three texts go into one arg() call, which fills the places together. In chained calls a
    // "%2" inside a channel name would be taken for a place to fill.
    const QString text = JoinRefused.arg(e.channel, why, e.serverText);
    Error(text);
    // The reason stays in the status until another text replaces it; StatusInChannel() does so
    // because the text differs from LoggedIn.
    Status(text);
    // Outside the channel there is no count to show.
    window_.SetCaption(ProgramCaption);
}

void Presenter::Present(const IrcEvent::LoggingIn&)
{
    Status(LoggingIn);
    System(LoggingIn);
}

void Presenter::Present(const IrcEvent::LoggedIn& e)
{
    // StatusInChannel() compares the status with exactly this text, so a different wording here
    // would make it set the status again.
    Status(LoggedIn);
    System(WelcomeTo + e.serverHost + WelcomeServer + LoggedIn);
}

void Presenter::Present(const IrcEvent::ConnectionError& e)
{
    // Without TLS problems the log gets only the general line, as this event's reason is not put
    // into words; the status tells when the next attempt comes.
    Error(e.tlsProblems ? TlsErrorLine(e.tlsProblems, e.serverHost) : ErrorLog);
    Status(ErrorStatus.arg(RetryText(e.retry)));
}

void Presenter::Present(const IrcEvent::Disconnected& e)
{
    System(DisconnectedLog);
    Status(DisconnectedStatus.arg(RetryText(e.retry)));
}

void Presenter::Present(const IrcEvent::NotConnected&)
{
    Error(NotConnected);
}

void Presenter::Present(const IrcEvent::NotInChannel&)
{
    Error(NotInChannel);
}

void Presenter::Present(const IrcEvent::LoginRefused& e)
{
    Error(NickRefusal(e.why, e.serverText));
    Status(LoginFailed);
}

void Presenter::Present(const IrcEvent::OtherNickTried& e)
{
    // The refusal and the replacement nickname share one error line. Unlike LoginRefused, this
    // leaves the status alone, because the login goes on with the other nickname.
    Error(NickRefusal(e.why, e.serverText) + TryingOtherNick.arg(e.nick));
}

void Presenter::Present(const IrcEvent::CannotSend& e)
{
    Error(CannotSend.arg(e.target, e.serverText));
}

void Presenter::Present(const IrcEvent::ServerError& e)
{
    // An empty reason takes the wording without brackets, which would otherwise stand empty; a
    // kick without a reason is treated the same way.
    Error(e.reason.isEmpty() ? ServerClosed : ServerClosing.arg(e.reason));
}

void Presenter::Present(const IrcEvent::Kicked& e)
{
    // Somebody else's kick must not touch the status or the caption, since the user is still in
    // the channel.
    if (!e.us) {
        KickedOther(e);
        return;
    }
    const QString text = e.reason.isEmpty() ? KickedBare.arg(e.by, e.channel) : Kicked.arg(e.by, e.channel, e.reason);
    Error(text);
    Status(text);
    // Outside the channel there is no count to show.
    window_.SetCaption(ProgramCaption);
}

void Presenter::Present(const IrcEvent::MembersChanged& e)
{
    // The caption is built from ProgramCaption each time, so counts replace one another: 5 members
    // add "(5人)".
    window_.SetCaption(ProgramCaption + MemberCount.arg(e.count));
}

// Adds nothing to the log; that is left to the events that carry the text.
void Presenter::Present(const IrcEvent::PrivmsgReceived&)
{
    // The tray hears of every PRIVMSG, whether or not it is then shown.
    if (!window_.WindowVisible())
        window_.TrayModify(TrayIconNewMessage, QString());
}

void Presenter::Present(const IrcEvent::ChannelMessage& e)
{
    const QString shown = Shown(e.text, e.action);
    // The line is logged first, whatever the window's state, and with its formatting codes still
    // in it. What follows only decides how the user's attention is drawn.
    window_.AddLog(e.nick, shown, LogKindMessage);
    // Evaluated only where it is called, so a line that leads to neither a hint nor a notification
    // is not searched. ownNick_ is tested before it is dereferenced, as it may be unset.
    const auto namesUser = [&] { return markup_.mentions && ownNick_ && Markup::MentionsNick(shown, *ownNick_); };
    // A shown window needs no notification: the line is in front of the user, though perhaps
    // behind another window, where a line naming the user asks for a look.
    if (window_.WindowVisible()) {
        if (namesUser())
            window_.RequestAttention();
        return;
    }
    // Asked before the search and the stripping, so a line that is not due costs neither. This
    // holds for mentions too: naming the user does not force a notification.
    if (!notifier_.Due())
        return;
    const bool mention = namesUser();
    // Formatting codes are removed for the notification alone, and only while the formatting
    // switch is on; with it off they count as ordinary text.
    notifier_.ChannelMessage(e.nick, markup_.formatting ? Markup::StripFormatting(shown) : shown, mention);
}

void Presenter::Present(const IrcEvent::ChannelNotice& e)
{
    // Notices are only logged: they request no attention and reach no notifier, even when they
    // name the user.
    window_.AddLog(e.nick, e.text, LogKindNotice);
}

void Presenter::Present(const IrcEvent::OwnLineSent& e)
{
    // The user's own line needs neither a notification nor a search for the nickname, so it goes
    // straight to the log.
    window_.AddLog(e.nick, Shown(e.text, e.action), LogKindMessage);
}

void Presenter::Present(const IrcEvent::LineReceived& e)
{
    window_.AddDebugLine(e.line);
}

void Presenter::Present(const IrcEvent::LineDropped& e)
{
    // The line's content is not available here, so the debug list gets the limit it exceeded in
    // its place.
    window_.AddDebugLine(DroppedLine.arg(e.limitBytes));
}

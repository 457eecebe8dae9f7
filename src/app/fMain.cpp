// The main window: controls, layout, start-up, close request, settings panel buttons.
#include "app/fMain.h"

#include "app/ExitStatus.h"
#include "app/NoHostNotice.h"
#include "base/Pictures.h"
#include "base/Program.h"
#include "platform/QtSocket.h"
#include "desktop/PictureIcon.h"
#include "desktop/QtNotificationService.h"
#include "desktop/LinkLabel.h"
#include "desktop/QtTrayService.h"
#include "desktop/RichTextView.h"
#include "desktop/SendBox.h"
#include "settings/Settings.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTime>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>

namespace {

// The member list and its link, in twips; the status line's right edge, which the link keeps clear of.
constexpr float MembersListTwips = 1800;
constexpr float MembersLinkTwips = 840;
constexpr float LinkGapTwips = 60;
constexpr float StatusRightTwips = 60 + 4755;

const QString StatusPrefix = QStringLiteral("[状態]");
// Below the lines of the last run, above this run's.
const QString EarlierLinesMark = QStringLiteral("―――――― ここまでが前回のログです ――――――");
constexpr int NickMaxLength = 9;

// The secure connection the settings ask for; what is wrong with them goes to stderr, once.
TlsSettings SecureSettings(const IrcTransport& transport, QStringList problems)
{
    TlsSettings tls{transport.tls, {}};
    if (transport.tls && !transport.caFile.isEmpty()) {
        tls.extraCaCertificates = QtSocket::ReadCertificates(transport.caFile);
        if (tls.extraCaCertificates.isEmpty())
            problems << QStringLiteral("PARLAVO_IRC_CA_FILE: no certificate in '%1'; only the system's are trusted")
                            .arg(transport.caFile);
    }
    for (const QString& problem : problems)
        std::fprintf(stderr, "parlavo: %s\n", problem.toLocal8Bit().constData());
    return tls;
}

} // namespace

QString JoinHint(const QString& host, quint16 port)
{
    const QString portText = port == IrcPort ? QString() : QStringLiteral(" ポート：%1").arg(port);
    return QStringLiteral("この雑談には、IRCクライアントでも参加できます（サーバ：") + host + portText
        + QStringLiteral(" チャンネル：#Ostrova）。");
}

fMain::fMain(fMainServices services)
    : services_(std::move(services)), clock_(services_.clock ? *services_.clock : systemClock_)
{
    QStringList problems;
    transport_ = IrcTransportSettings(&problems);
    const TlsSettings tls = SecureSettings(transport_, problems);
    if (!services_.wsIRC)
        ownIrcSocket_ = std::make_unique<QtSocket>(tls);
    if (!services_.wsPlugin)
        ownPluginSocket_ = std::make_unique<QtSocket>();
    if (!services_.tray)
        ownTray_ = std::make_unique<QtTrayService>();
    wsIRC_ = services_.wsIRC ? services_.wsIRC : ownIrcSocket_.get();
    wsPlugin_ = services_.wsPlugin ? services_.wsPlugin : ownPluginSocket_.get();
    trayService_ = services_.tray ? services_.tray : ownTray_.get();
    TrayService& trayService = *trayService_;
    if (!services_.notifications)
        ownNotifications_ = std::make_unique<QtNotificationService>(ProgramCaption);
    notifications_ = services_.notifications ? services_.notifications : ownNotifications_.get();
    NotificationService& notifications = *notifications_;

    tError = std::make_unique<QtTimer>(500);
    tRetry = std::make_unique<QtTimer>(30000);
    trayRetry = std::make_unique<QtTimer>(Tray::TrayRetryMs);
    sessionSave_ = std::make_unique<QtTimer>(SessionSaveDelayMs);
    sessionSave_->onTimer = [this] { SaveSession(); };
    buildControls();
    if (ownTray_)
        ownTray_->SetMenu(mPopup);

    chatLog_ = std::make_unique<ChatLog>(*rIRC, clock_);
    chatLog_->onStored = [this](const LogEntry& entry) { KeepLine(entry); };
    tray_ = std::make_unique<Tray>(trayService, clock_, *trayRetry);
    tray_->onPresenceChanged = [this] { trayPresenceChanged(); };
    notifier_ = std::make_unique<Notifier>(notifications, clock_);
    presenter_ = std::make_unique<Presenter>(static_cast<ChatWindow&>(*this), *notifier_, chatLog_->MarkupSwitches());
    irc_ = std::make_unique<IrcClient>(*wsIRC_, *tError, *tRetry, clock_, *presenter_, IrcServerHost(),
                                       QLocale::system(), transport_.port);
    // A certificate names the host, not its addresses.
    irc_->connection().SetExpandNames(!transport_.tls);
    chatLog_->SetOwnNick(&irc_->MyNick);
    presenter_->SetOwnNick(&irc_->MyNick);
    // Tab completes the channel's members, the user aside.
    tSend->completionNames = [this] {
        QStringList names = irc_->members().Members();
        names.removeIf([this](const QString& name) { return name.compare(irc_->MyNick, Qt::CaseInsensitive) == 0; });
        return names;
    };
    plugin_ = std::make_unique<PluginLink>(
        *wsPlugin_, clock_, [this] { ShowWindow(); }, [this](PluginEnd end, const char* why) { endNow(end, why); });

    trayService.onContextPress = [this] { pTray_ContextPress(); };
    trayService.onShowRequest = [this] { mp_Show_Click(); };
    notifications.onActivated = [this] { mp_Show_Click(); };
    tError->SetEnabled(true);
}

fMain::~fMain()
{
    chatLog_->onStored = nullptr;
    tSend->completionNames = nullptr;
    // The services may outlive the window (a test's fakes do): they must not call into it.
    trayService_->onContextPress = nullptr;
    trayService_->onShowRequest = nullptr;
    notifications_->onActivated = nullptr;
}

void fMain::buildControls()
{
    caption_ = ProgramCaption;
    setWindowTitle(caption_);
    setWindowIcon(PictureIcon(PictureProgram));
    // The controls were laid out for a 9-point Japanese UI font; a larger default cuts their captions.
    setFont(QFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));
    const double dpiX = logicalDpiX();
    const double dpiY = logicalDpiY();
    resize(TwipsToPixels(DesignWidthTwips, dpiX), TwipsToPixels(DesignHeightTwips, dpiY));
    auto place = [this](QWidget* w, float left, float top, float width, float height) {
        placeTwips(w, {left, top, width, height});
    };
    auto label = [&](QWidget* parent, const QString& text, float l, float t, float w, float h) {
        auto* lab = new QLabel(text, parent);
        lab->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        place(lab, l, t, w, h);
        return lab;
    };
    auto fontBox = [&](QWidget* parent, float l, float t) {
        auto* box = new QLineEdit(parent);
        box->setEnabled(false);
        box->setReadOnly(true);
        box->setAlignment(Qt::AlignRight);
        place(box, l, t, 1515, 270);
        return box;
    };

    tSend = new SendBox(this);
    // Not limited: a long paste goes out in as many lines as it takes.
    tSend->setMaxLength(std::numeric_limits<int>::max());
    connect(tSend, &SendBox::linesEntered, this, &fMain::tSend_Enter);

    lDebug = new QListWidget(this);
    place(lDebug, 360, 2940, 7995, 780);
    lDebug->hide();
    lDebug->installEventFilter(this);

    pTray = new QWidget(this);
    place(pTray, 2400, 2400, 255, 195);
    pTray->hide();

    rIRC = new RichTextView(this);
    rIRC->setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 9));

    // Who is in the channel, beside the log; hidden until "メンバー" shows it.
    lMembers = new QListWidget(this);
    lMembers->setAccessibleName(QStringLiteral("チャンネルのメンバー"));
    lMembers->hide();
    connect(lMembers, &QListWidget::itemActivated, this, &fMain::lMembers_Activated);

    // The panel lies over the view, so it is made after it.
    fOption = new QGroupBox(QStringLiteral("接続設定"), this);
    // A group box paints only its frame: the log would show through it.
    fOption->setAutoFillBackground(true);
    tBBSFontSize = fontBox(fOption, 1440, 960);
    tBBSFontName = fontBox(fOption, 1440, 660);
    cbFont = new QPushButton(QStringLiteral("選択"), fOption);
    place(cbFont, 3000, 660, 975, 615);
    connect(cbFont, &QPushButton::clicked, this, &fMain::cbFont_Click);
    tName = new QLineEdit(fOption);
    place(tName, 1800, 240, 1095, 270);
    // A validator rather than maxLength: a stored nickname longer than 9 characters must
    // still go into the box whole, only typing is limited.
    tName->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^.{0,%1}$").arg(NickMaxLength),
                           QRegularExpression::DotMatchesEverythingOption),
        tName));
    cbConnect = new QPushButton(QStringLiteral("接続する"), fOption);
    place(cbConnect, 3000, 180, 975, 375);
    connect(cbConnect, &QPushButton::clicked, this, &fMain::cbConnect_Click);
    Label2 = label(fOption, QStringLiteral("フォントサイズ："), 180, 1020, 1275, 195);
    Label1 = label(fOption, QStringLiteral("フォント名："), 180, 720, 1275, 195);
    lvName = label(fOption, QStringLiteral("名前（日本語不可）："), 120, 300, 1635, 195);

    Label3 = new QLabel(JoinHint(IrcServerHost(), transport_.port), this);

    QFont linkFont(QStringLiteral("ＭＳ Ｐゴシック"), 9);
    linkFont.setUnderline(true);
    auto* settingsLink = new LinkLabel(QStringLiteral("設定"), this);
    connect(settingsLink, &LinkLabel::activated, this, &fMain::lLvSetting_Click);
    lLvSetting = settingsLink;
    lLvSetting->setFont(linkFont);
    lLvSetting->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* membersLink = new LinkLabel(QStringLiteral("メンバー"), this);
    connect(membersLink, &LinkLabel::activated, this, &fMain::lvMembers_Click);
    lvMembers = membersLink;
    lvMembers->setFont(linkFont);
    lvMembers->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lvMembers->setToolTip(QStringLiteral("チャンネルにいる人の一覧を表示する・閉じる"));

    QFont statusFont(QStringLiteral("ＭＳ Ｐゴシック"), 9);
    statusFont.setBold(true);
    lStatus = new QLabel(StatusPrefix + QStringLiteral("起動しました。"), this);
    lStatus->setFont(statusFont);
    place(lStatus, 60, 60, 4755, 195);

    // The controls that the layout moves start at their design values.
    applyGeometry();

    mPopup = new QMenu(QStringLiteral("ポップ(&P)"), this);
    mp_Show = mPopup->addAction(QStringLiteral("表示(&V)"));
    mp_Line1 = mPopup->addSeparator();
    mp_Exit = mPopup->addAction(QStringLiteral("終了(&X)"));
    connect(mp_Show, &QAction::triggered, this, &fMain::mp_Show_Click);
    connect(mp_Exit, &QAction::triggered, this, &fMain::Unload);
    buildAccess();
}

// ---- start-up, status, ending

void fMain::Load()
{
    // Every step but the settings load waits with events pumped, so the window may be
    // unloaded inside any of them; after that no step runs.
    loading_ = true;
    random_.seed(uint32_t(QTime::currentTime().msecsSinceStartOfDay()));
    tray_->TrayAdd(TrayIconNormal, QStringLiteral("動作しています."));
    if (!tray_->Present()) {
        std::fprintf(stderr, "parlavo: no system tray; gave up adding the icon after %d tries in %d s, "
                             "so the window minimises instead of hiding until a tray appears\n",
                     Tray::TrayAddAttempts, (Tray::TrayAddAttempts - 1) * Tray::TrayAddRetryMs / 1000);
        std::fflush(stderr);
    }
    if (!startUpOver())
        plugin_->PluginConnect();
    if (!startUpOver())
        finishStartUp();
    loading_ = false;
}

bool fMain::startUpOver() const
{
    return ended_ || Exiting == 1;
}

void fMain::finishStartUp()
{
    const int stored = LoadSettings();
    RestoreSession();
    if (stored == 1) {
        irc_->connection().ConnectIrc();
        if (startUpOver())
            return;
        fOption->hide();
        HideWindow();
        return;
    }
    std::uniform_real_distribution<double> next(0.0, 1.0);
    const int number = int(std::floor(next(random_) * 8999 + 1000));
    tName->setText(QStringLiteral("user_") + QString::number(number));
    show();
}

void fMain::SetStatus(const QString& text)
{
    lStatus->setText(StatusPrefix + text);
}

void fMain::Unload()
{
    unloading_ = true;
    close();
    if (Exiting != 1)
        return;
    if (loading_) {
        // Inside a start-up wait there is no loop to leave yet, and the wait would hold the
        // process for seconds; nothing is left to do on the way out.
        endAfterUnload();
        return;
    }
    QCoreApplication::quit();
}

void fMain::closeEvent(QCloseEvent* event)
{
    if (!unloading_) {
        // The user's close command only sends the window to the tray.
        HideWindow();
        event->ignore();
        return;
    }
    tray_->TrayDelete();
    Exiting = 1;
    SaveSession();
    event->accept();
}

void fMain::endNow(PluginEnd end, const char* why)
{
    ended_ = true;
    if (services_.endNow) {
        services_.endNow(why);
        return;
    }
    std::fprintf(stderr, "parlavo: %s\n", why);
    if (end == PluginEnd::NoHost) {
        // A start from the desktop's menu shows no standard error. While the notice is up, the
        // tray's clicks must not bring up a window whose start-up never ran.
        std::fflush(stderr);
        trayService_->onContextPress = nullptr;
        trayService_->onShowRequest = nullptr;
        NoHostNotice::Tell(dynamic_cast<QtNotificationService*>(notifications_));
    }
    // A host that never answered is a failure a launcher should see; the host going away is a normal end.
    exitAtOnce(end == PluginEnd::NoHost ? ExitStatus::NoHost : ExitStatus::Ended);
}

void fMain::endAfterUnload()
{
    if (services_.endAfterUnload) {
        services_.endAfterUnload();
        return;
    }
    exitAtOnce(ExitStatus::Ended);
}

void fMain::exitAtOnce(int status)
{
    SaveSession();
    std::fflush(stdout);
    std::fflush(stderr);
    wsIRC_->Close();
    wsPlugin_->Close();
    std::_Exit(status);
}

// ---- layout

void fMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    RunLayout();
    KeepGeometry();
}

void fMain::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    KeepGeometry();
}

void fMain::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    if (windowState() & Qt::WindowMinimized) {
        RunLayout();
        return;
    }
    KeepGeometry();
    if (isVisible() && !HidesToTray() && tray_->TrayIconIndex() == TrayIconNewMessage)
        // Raised from the taskbar: the message has been seen, as after "表示(&V)".
        TrayModify(TrayIconNormal, QString());
}

void fMain::RunLayout()
{
    if ((windowState() & Qt::WindowMinimized) && HidesToTray()) {
        // Back to the normal state (not maximised or full-screen either) before hiding: a
        // minimised window given the normal state again is mapped again by the window system.
        leavingForTray_ = true;
        setWindowState(Qt::WindowNoState);
        minimisedToTray_ = true;
        hide();
        leavingForTray_ = false;
        clock_.PumpEvents();
    }
    const double dpiX = logicalDpiX();
    const double dpiY = logicalDpiY();
    LayOutWindow(layout_, PixelsToTwips(width(), dpiX), PixelsToTwips(height(), dpiY),
                 [dpiY](float h) { return PixelsToTwips(TwipsToPixels(h, dpiY), dpiY); });
    applyGeometry();
}

void fMain::applyGeometry()
{
    placeTwips(Label3, layout_.label3);
    placeTwips(tSend, layout_.tSend);
    // The member list, when shown, takes the right of the log's place; the panel still covers both.
    TwipsBox log = layout_.rIRC;
    if (lMembers && !lMembers->isHidden()) {
        TwipsBox list = log;
        list.width = std::min(MembersListTwips, log.width / 2);
        log.width -= list.width;
        list.left = log.left + log.width;
        placeTwips(lMembers, list);
    }
    placeTwips(rIRC, log);
    placeTwips(fOption, layout_.fOption);
    placeTwips(lLvSetting, layout_.lLvSetting);
    if (lvMembers) {
        // Left of "設定", where the status line leaves room for it.
        TwipsBox link = layout_.lLvSetting;
        link.width = MembersLinkTwips;
        link.left = layout_.lLvSetting.left - LinkGapTwips - MembersLinkTwips;
        placeTwips(lvMembers, link);
        lvMembers->setHidden(link.left < StatusRightTwips + LinkGapTwips);
    }
}

void fMain::placeTwips(QWidget* w, const TwipsBox& b) const
{
    const double dpiX = logicalDpiX();
    const double dpiY = logicalDpiY();
    w->setGeometry(TwipsToPixels(b.left, dpiX), TwipsToPixels(b.top, dpiY), TwipsToPixels(b.width, dpiX),
                   TwipsToPixels(b.height, dpiY));
}

bool fMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lDebug) {
        if (event->type() == QEvent::Show)
            SyncDebugList();
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

void fMain::lLvSetting_Click()
{
    fOption->setVisible(!fOption->isVisible());
}

void fMain::lvMembers_Click()
{
    lMembers->setHidden(!lMembers->isHidden());
    applyGeometry();
    showMembers();
}

void fMain::refreshMembers()
{
    // Once after a burst of changes: a flood of joins must not rebuild a long list for each.
    if (lMembers->isHidden() || irc_->members().Revision() == membersShown_ || std::exchange(membersRefreshPending_, true))
        return;
    QTimer::singleShot(0, this, [this] {
        membersRefreshPending_ = false;
        showMembers();
    });
}

void fMain::showMembers()
{
    const MemberList& members = irc_->members();
    if (lMembers->isHidden() || members.Revision() == membersShown_)
        return;
    membersShown_ = members.Revision();
    lMembers->clear();
    lMembers->addItems(members.Shown());
}

void fMain::lMembers_Activated(QListWidgetItem* item)
{
    // The name without its mark, as Tab would complete it.
    const QString nick = irc_->members().Members().value(lMembers->row(item));
    if (nick.isEmpty())
        return;
    tSend->insert(nick + QStringLiteral(": "));
    tSend->setFocus(Qt::OtherFocusReason);
}

// ---- settings and the panel's buttons

QString fMain::settingsPath() const
{
    if (!services_.settingsFolder.isEmpty())
        return SettingsPath(services_.settingsFolder);
    return LocateSettings(QCoreApplication::applicationDirPath(), ConfigHome());
}

int fMain::LoadSettings()
{
    const StoredSettings stored = ReadStoredSettings(settingsPath());
    irc_->MyNick = stored.nick;
    tName->setText(irc_->MyNick);
    const int result = irc_->MyNick.isEmpty() ? 0 : 1;
    tBBSFontName->setText(stored.fontName);
    tBBSFontSize->setText(stored.fontSize);
    notifier_->Enabled = stored.notify;
    keepSession_ = stored.history;
    if (stored.logFiles)
        dailyLog_ = std::make_unique<DailyLog>(QFileInfo(sessionPath()).path() + QStringLiteral("/logs"));
    presenter_->SetEventsShown(stored.events);
    chatLog_->SetMarkup({stored.links, stored.formatting, stored.mentions});
    if (!ApplyFont()) {
        // A stored size that is not a number: the log keeps the size it has, the size box
        // shows that size so the font button still works, and the log still gets a header.
        tBBSFontSize->setText(QString::number(rIRC->font().pointSizeF(), 'g', 7));
        chatLog_->AddLog(QString(), QString(), LogKindRefresh);
    }
    return result;
}

void fMain::SaveSettings()
{
    // The user must hear of a save that did not happen: the next start would show the first run again.
    const QString path = settingsPath();
    if (const int error = WriteStoredSettings(path, {tName->text(), tBBSFontName->text(), tBBSFontSize->text()}))
        AddLog(QString::fromUtf16(SystemNick), SaveFailedText(path, error), LogKindError);
}

bool fMain::ApplyFont()
{
    return chatLog_->ApplyFont(tBBSFontName->text(), tBBSFontSize->text());
}

void fMain::cbConnect_Click()
{
    irc_->MyNick = tName->text();
    SaveSettings();
    fOption->hide();
    irc_->connection().ConnectIrc();
}

void fMain::cbFont_Click()
{
    bool isNumber = false;
    const float size = tBBSFontSize->text().toFloat(&isNumber);
    if (!isNumber)
        return;
    cdFont.FontName = tBBSFontName->text();
    cdFont.FontSize = size;
    if (!cdFont.ShowFont(this))
        return; // a cancel changes nothing
    tBBSFontName->setText(cdFont.FontName);
    tBBSFontSize->setText(FontDialog::SizeText(cdFont.FontSize));
    if (!ApplyFont())
        return;
    SaveSettings();
}

void fMain::tSend_Enter(const QStringList& lines)
{
    if (!tSend->ConfirmLines(lines.size()))
        return;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!irc_->connection().SendTypedLine(lines[i])) {
            // What did not go out stays in the box; the error line just logged says why.
            tSend->Accept(i);
            tSend->ShowRefusal(chatLog_->Entry(0).text);
            return;
        }
    }
    tSend->Accept();
}

// ---- what the next start gets back

QString fMain::sessionPath() const
{
    return SessionPath(services_.stateHome.isEmpty() ? StateHome() : services_.stateHome);
}

void fMain::RestoreSession()
{
    if (!keepSession_)
        return;
    std::optional<SavedSession> saved = ReadSession(sessionPath());
    if (!saved)
        return;
    if (!saved->geometry.isEmpty())
        restoreGeometry(saved->geometry);
    session_.geometry = saved->geometry;
    if (saved->Lines().empty())
        return;
    for (const SavedLine& line : saved->Lines()) {
        chatLog_->AddEarlierLog(line.nick, line.text, line.time);
        session_.AddLine(line);
    }
    // The mark is this start's, not a line to keep.
    restoring_ = true;
    chatLog_->AddLog(SystemSender, EarlierLinesMark, LogKindSystem);
    restoring_ = false;
}

void fMain::KeepGeometry()
{
    // Only what the user sees: not the normal state the layout gives a window on its way to the
    // tray, nor the design size of a window not shown yet.
    if (!keepSession_ || !isVisible() || (windowState() & Qt::WindowMinimized) || leavingForTray_)
        return;
    session_.geometry = saveGeometry();
    sessionSave_->SetEnabled(true);
}

void fMain::KeepLine(const LogEntry& entry)
{
    if (restoring_)
        return;
    if (dailyLog_)
        dailyLog_->Append(entry.time, entry.nick.trimmed(), entry.text);
    if (keepSession_)
        session_.AddLine({entry.nick.trimmed(), entry.kind, entry.text, entry.time});
    if (dailyLog_ || keepSession_)
        sessionSave_->SetEnabled(true);
}

void fMain::SaveSession()
{
    sessionSave_->SetEnabled(false);
    if (dailyLog_)
        dailyLog_->Flush();
    if (keepSession_)
        WriteSession(sessionPath(), session_);
}

// ---- tray

void fMain::mp_Show_Click()
{
    ShowWindow();
    TrayModify(TrayIconNormal, QString());
}

void fMain::pTray_ContextPress()
{
    mPopup->exec(QCursor::pos());
    // After the exit item the window is going away: nothing more may touch it. Otherwise
    // there is nothing to do either, since the menu here closes by itself.
}

bool fMain::HidesToTray() const
{
    return tray_->Present();
}

void fMain::HideWindow()
{
    if (HidesToTray())
        hide();
    else
        showMinimized();
}

void fMain::ShowWindow()
{
    // The window manager may report the old maximised or full-screen state after the layout
    // cleared it on minimising to the tray, and Qt would map the window in that state again.
    if (std::exchange(minimisedToTray_, false))
        setWindowState(Qt::WindowNoState);
    else if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void fMain::trayPresenceChanged()
{
    // An icon that came late takes over the new-message picture from the caption; a window
    // hidden to an icon that is gone would be out of reach, so it goes to the taskbar.
    if (!HidesToTray() && !isVisible() && Exiting == 0)
        HideWindow();
    refreshCaption();
}

void fMain::refreshCaption()
{
    const bool marked = !HidesToTray() && tray_->TrayIconIndex() == TrayIconNewMessage;
    setWindowTitle(marked ? CaptionMark + caption_ : caption_);
}

// ---- what the presenter needs of the window

void fMain::AddLog(const QString& nick, const QString& text, LogKind kind)
{
    chatLog_->AddLog(nick, text, kind);
}

void fMain::SetCaption(const QString& caption)
{
    caption_ = caption;
    refreshCaption();
    // The count changed, or who is behind it.
    refreshMembers();
}

bool fMain::WindowVisible() const
{
    // Minimised counts as hidden: with a tray the layout hides a minimised window at once, and
    // without one a minimised window is where a hidden one would be.
    return isVisible() && !(windowState() & Qt::WindowMinimized);
}

void fMain::TrayModify(int iconIndex, const QString& text)
{
    tray_->TrayModify(iconIndex, text);
    refreshCaption();
}

void fMain::RequestAttention()
{
    if (!isActiveWindow())
        QApplication::alert(this);
}

void fMain::StoreNick(const QString& nick)
{
    tName->setText(nick);
    SaveSettings();
}

void fMain::AddDebugLine(const QString& line)
{
    debugLines_[size_t(debugNext_)] = line;
    debugNext_ = (debugNext_ + 1) % LDebugLines;
    debugCount_ = std::min(debugCount_ + 1, LDebugLines);
    debugStale_ = true;
    if (lDebug->isVisible())
        SyncDebugList();
}

// The list as adding each line, selecting it and dropping the 21st would have left it: oldest first, the newest selected.
void fMain::SyncDebugList()
{
    if (!std::exchange(debugStale_, false))
        return;
    QStringList lines;
    for (int i = 0; i < debugCount_; ++i)
        lines.append(debugLines_[size_t((debugNext_ - debugCount_ + i + LDebugLines) % LDebugLines)]);
    lDebug->clear();
    lDebug->addItems(lines);
    lDebug->setCurrentRow(lDebug->count() - 1);
}

QListWidget* fMain::DebugList()
{
    SyncDebugList();
    return lDebug;
}

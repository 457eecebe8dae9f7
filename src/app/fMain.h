// The main and only window: its controls and layout, the start-up, the close request and the settings panel buttons.
#pragma once

#include "app/Layout.h"
#include "irc/IrcClient.h"
#include "platform/Clock.h"
#include "platform/Socket.h"
#include "platform/Timer.h"
#include "desktop/FontDialog.h"
#include "desktop/SendBox.h"
#include "plugin/PluginLink.h"
#include "settings/DailyLog.h"
#include "settings/SavedSession.h"
#include "notify/Notifier.h"
#include "present/ChatWindow.h"
#include "present/Presenter.h"
#include "tray/Tray.h"
#include "view/ChatLog.h"

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QtTrayService;
class RichTextView;

// What a test may put in place of the real thing; an empty field means the real one.
struct fMainServices {
    Socket* wsIRC = nullptr;
    Socket* wsPlugin = nullptr;
    TrayService* tray = nullptr;
    QString settingsFolder;                     // the folder of "Parlavo.ini"; default: by LocateSettings
    std::function<void(const char* why)> endNow; // default: one line on stderr, then end at once
    Clock* clock = nullptr;
    std::function<void()> endAfterUnload = {};    // an unload during start-up; default: end at once
    NotificationService* notifications = nullptr;
    QString stateHome = {};                     // where "parlavo/session.json" lives; default: StateHome()
};

// The hint at the bottom of the window: where another IRC client finds the chat.
QString JoinHint(const QString& host, quint16 port);

class fMain final : public QWidget, private ChatWindow {
    Q_OBJECT

public:
    explicit fMain(fMainServices services = {});
    ~fMain() override;

    // Start-up; the window is shown at its end unless a stored nickname sent it to the tray.
    void Load();
    void SetStatus(const QString& text) override;
    // Unloads the window for real, as the tray menu's exit item does.
    void Unload();

    // The controls, in the order of the window's design.
    std::unique_ptr<Timer> tError;
    SendBox* tSend = nullptr;
    std::unique_ptr<Timer> tRetry;
    QListWidget* lDebug = nullptr; // hidden: filled from the newest received lines only when shown or read
    static constexpr int LDebugLines = 20;
    QWidget* pTray = nullptr;
    QGroupBox* fOption = nullptr;
    FontDialog cdFont;
    QLineEdit* tBBSFontSize = nullptr;
    QLineEdit* tBBSFontName = nullptr;
    QPushButton* cbFont = nullptr;
    QLineEdit* tName = nullptr;
    QPushButton* cbConnect = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* lvName = nullptr;
    RichTextView* rIRC = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* lLvSetting = nullptr;
    // Who is in the channel, beside the log, and the link that shows and hides it.
    QListWidget* lMembers = nullptr;
    QLabel* lvMembers = nullptr;
    QLabel* lStatus = nullptr;
    QMenu* mPopup = nullptr;
    QAction* mp_Show = nullptr;
    QAction* mp_Line1 = nullptr;
    QAction* mp_Exit = nullptr;
    // Adds the tray icon later when the start-up could not (the tray's own retry timer).
    std::unique_ptr<Timer> trayRetry;

    uint8_t Exiting = 0;
    // Put before the caption while a channel message waits unseen and there is no tray icon to show it.
    static inline const QString CaptionMark = QStringLiteral("＊");

    // lDebug brought up to date, for reading it.
    QListWidget* DebugList();
    IrcClient& irc() { return *irc_; }
    ChatLog& chatLog() { return *chatLog_; }
    Tray& tray() { return *tray_; }
    Notifier& notifier() { return *notifier_; }
    QString settingsPath() const;
    QString sessionPath() const;
    // Writes the session file now, when History allows it, and the day file's buffered lines.
    void SaveSession();
    // The design positions and sizes in twips, as the layout last left them.
    const WindowLayout& layoutTwipsForTests() const { return layout_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // ChatWindow
    void AddLog(const QString& nick, const QString& text, LogKind kind) override;
    void SetCaption(const QString& caption) override;
    bool WindowVisible() const override;
    void TrayModify(int iconIndex, const QString& text) override;
    void AddDebugLine(const QString& line) override;
    void RequestAttention() override;
    void StoreNick(const QString& nick) override;

    void buildControls();
    void buildAccess(); // fMainAccess.cpp
    void RunLayout();
    void applyGeometry();
    void placeTwips(QWidget* w, const TwipsBox& box) const;
    int LoadSettings();
    void SaveSettings();
    bool ApplyFont();
    void cbConnect_Click();
    void cbFont_Click();
    void lLvSetting_Click();
    void lvMembers_Click();
    void lMembers_Activated(QListWidgetItem* item);
    void refreshMembers(); // soon
    void showMembers();    // now
    void tSend_Enter(const QStringList& lines);
    void mp_Show_Click();
    void ShowWindow();
    void pTray_ContextPress();
    // Hiding and showing as the rest of the program means them. With no tray icon to come back
    // from, hiding minimises instead, so the window stays reachable from the taskbar.
    void HideWindow();
    bool HidesToTray() const;
    void trayPresenceChanged();
    void refreshCaption();
    bool startUpOver() const;
    void finishStartUp();
    void endNow(PluginEnd end, const char* why);
    void SyncDebugList();
    void RestoreSession();
    void KeepGeometry();
    void KeepLine(const LogEntry& entry);
    void endAfterUnload();
    [[noreturn]] void exitAtOnce(int status);

    fMainServices services_;
    IrcTransport transport_;
    SystemClock systemClock_;
    Clock& clock_;
    std::unique_ptr<Socket> ownIrcSocket_;
    std::unique_ptr<Socket> ownPluginSocket_;
    std::unique_ptr<QtTrayService> ownTray_;
    std::unique_ptr<NotificationService> ownNotifications_;
    TrayService* trayService_ = nullptr;
    NotificationService* notifications_ = nullptr;
    Socket* wsIRC_ = nullptr;
    Socket* wsPlugin_ = nullptr;
    std::unique_ptr<ChatLog> chatLog_;
    std::unique_ptr<Tray> tray_;
    std::unique_ptr<Notifier> notifier_;
    std::unique_ptr<Presenter> presenter_;
    std::unique_ptr<IrcClient> irc_;
    std::unique_ptr<PluginLink> plugin_;
    std::mt19937 random_;
    WindowLayout layout_;
    QString caption_; // as the IRC side last set it, without the mark
    // The newest received lines, a ring: putting each into the list widget costs more than the rest of a line's way.
    std::array<QString, LDebugLines> debugLines_;
    int debugNext_ = 0;
    int debugCount_ = 0;
    bool debugStale_ = false;
    bool unloading_ = false;
    bool loading_ = false;
    bool minimisedToTray_ = false;
    bool leavingForTray_ = false; // the layout is giving a minimised window the normal state
    bool ended_ = false; // the host link ended the program (only a test's endNow returns)
    uint64_t membersShown_ = UINT64_MAX; // the member list's revision that lMembers shows
    bool membersRefreshPending_ = false;
    // What the next start gets back; written a little after each change and at the end.
    SavedSession session_;
    bool keepSession_ = false; // History is on and the settings have been read
    bool restoring_ = false;   // the lines shown come from the file, not from this run
    std::unique_ptr<DailyLog> dailyLog_; // LogFiles is on
    std::unique_ptr<Timer> sessionSave_;
    static constexpr int SessionSaveDelayMs = 2000;
};

// The window with fakes around it: start-up branches, the close request, the settings link and boxes.
#include "app/fMain.h"
#include "base/Pictures.h"
#include "desktop/Fonts.h"
#include "desktop/LogFindBar.h"
#include "desktop/RichTextView.h"
#include "support/FakeClock.h"
#include "support/FakeNotificationService.h"
#include "support/FakeSocket.h"
#include "support/FakeTrayService.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QInputMethodEvent>
#include <QGroupBox>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

// Drives a real fMain with fake sockets, tray and notifications around it, and checks what it
// shows, sends and stores. A test usually writes an INI file with storeNick, builds the window
// with make, starts it with Load, then feeds raw IRC lines to the fake socket or works the
// widgets. Settings and state lie in a temporary folder that outlives a window, so a second make
// plays the program's next start. The window is declared after the fakes it uses and is therefore
// destroyed before them.
struct Window : ::testing::Test {
    QTemporaryDir folder;
    FakeSocket irc;
    FakeSocket host;
    FakeTrayService tray;
    FakeNotificationService notifications;
    // The reasons passed to the callback that ends the program from start-up; an empty list means
    // that start-up was not broken off this way.
    std::vector<std::string> ended;
    // How often the window called its after-unload callback, kept apart from the reasons above.
    int endedAfterUnload = 0;
    std::unique_ptr<fMain> w;

    void SetUp() override
    {
        // Both peers answer at once by default, so Load gets through its waits without a real
        // network. Tests that need a silent or late peer replace these handlers.
        host.onConnectCalled = [this] { host.state = Socket::StateConnected; };
        irc.onConnectCalled = [this] { irc.Accept(); };
    }
    void make(Clock* clock = nullptr)
    {
        fMainServices services{&irc, &host, &tray, folder.path(), [this](const char* why) { ended.emplace_back(why); },
                               clock, [this] { ++endedAfterUnload; }};
        services.notifications = &notifications;
        services.stateHome = folder.filePath("state");
        w.reset(); // the old window lets go of the services before the new one binds them
        w = std::make_unique<fMain>(std::move(services));
    }
    // Writes a whole new INI file, with more appended as further key lines. The bytes are written
    // as they stand, because the font name is in Shift_JIS and not in UTF-8.
    void storeNick(const QByteArray& nick, const QByteArray& more = {})
    {
        QFile f(folder.filePath("Parlavo.ini"));
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Parlavo]\r\nNick=" + nick + "\r\nFontName=\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E\r\nFontSize=9\r\n" + more);
    }
    // Hands the window a message to the channel as the server would relay it, with the sender's
    // prefix in front and CR LF at the end.
    void channelLine(const QByteArray& from, const QByteArray& text)
    {
        irc.Receive(":" + from + "!u@h PRIVMSG #Ostrova :" + text + "\r\n");
    }
};

// Without an INI file there is no nickname, so start-up must stop short of connecting and let the
// user confirm a name first.
TEST_F(Window, FirstRunProposesANicknameAndShowsThePanel)
{
    make();
    w->Load();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->fOption->isVisible());
    // The proposal is "user_" and a four-digit number that does not begin with 0, nine characters
    // in all, which just fits the limit of the name box.
    EXPECT_TRUE(QRegularExpression("^user_[1-9][0-9]{3}$").match(w->tName->text()).hasMatch()) << w->tName->text().toStdString();
    EXPECT_EQ(w->lStatus->text(), QStringLiteral("[状態]起動しました。"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Quivera 雑談プラグイン"));
    EXPECT_TRUE(w->rIRC->Text().isEmpty());
    EXPECT_EQ(irc.connectCalls, 0);
    // The proposed name stands in the box only; it does not become the connection's nickname until
    // the user connects.
    EXPECT_TRUE(w->irc().MyNick.isEmpty());
    ASSERT_FALSE(tray.calls.empty());
    EXPECT_EQ(tray.calls.front().kind, FakeTrayService::Call::Add);
    EXPECT_EQ(tray.calls.front().iconIndex, 2);
    // The host heard the registration.
    EXPECT_EQ(host.sent, QByteArray("JOIN BBS \x8E\x47\x92\x6B\x83\x76\x83\x89\x83\x4F\x83\x43\x83\x93\r\n"));
    EXPECT_TRUE(ended.empty());
}

// With a stored name nothing has to be asked, so Load connects by itself and leaves the window in
// the tray.
TEST_F(Window, StoredNicknameConnectsAtOnceAndStartsHidden)
{
    storeNick("alice");
    make();
    w->Load();
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->fOption->isVisible());
    EXPECT_EQ(irc.connectCalls, 1);
    EXPECT_EQ(w->irc().MyNick, QStringLiteral("alice"));
    EXPECT_EQ(w->tName->text(), QStringLiteral("alice"));
    EXPECT_TRUE(irc.sent.contains("NICK alice\r\n")) << irc.sent.toStdString();
    // The Shift_JIS bytes of the INI file come out as the full-width name, which shows that the
    // file was decoded and not merely copied.
    EXPECT_EQ(w->tBBSFontName->text(), QStringLiteral("ＭＳ ゴシック"));
}

// Only an empty nickname counts as none: three blanks in quotes are a stored name, and start-up
// connects with it.
TEST_F(Window, NicknameOfBlanksIsStoredAndConnects)
{
    storeNick("\"   \"");
    make();
    w->Load();
    EXPECT_EQ(irc.connectCalls, 1);
}

TEST_F(Window, NoHostEndsStartUpBeforeTheSettingsAreRead)
{
    storeNick("alice");
    // With no handler the fake host never reaches the connected state, as when no host program is
    // running.
    host.onConnectCalled = nullptr;
    make();
    w->Load();
    // Exactly one reason is reported. The nickname stored above would have caused a connection, so
    // the zero below shows that start-up ended before it got that far.
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(irc.connectCalls, 0);
    EXPECT_FALSE(w->isVisible());
}

// A termination request unloads the window while start-up waits for a socket.
TEST_F(Window, UnloadDuringStartUpEndsItThere)
{
    struct Case {
        const char* what;
        bool storedNick;
        bool inIrcWait; // else in the host link's wait
    };
    // The three cases stop start-up at different depths. Only the last gets past the host wait, so
    // only there has the name box been filled and a connection been tried.
    for (const Case& c : {Case{"first run, host wait", false, false}, Case{"stored nick, host wait", true, false},
                          Case{"stored nick, IRC connect wait", true, true}}) {
        SCOPED_TRACE(c.what);
        // The fixture's own SetUp ran once before the test; it is run again because the round
        // before replaced one of the connect handlers.
        SetUp();
        tray.calls.clear();
        endedAfterUnload = 0;
        irc.connectCalls = 0;
        QFile::remove(folder.filePath("Parlavo.ini"));
        if (c.storedNick)
            storeNick("alice");
        make();
        // The zero timer puts the unload into the event loop, so it runs while Load waits and not
        // inside the connect call. With the window as its context the timer is dropped if the
        // window goes first.
        auto unloadSoon = [this] { QTimer::singleShot(0, w.get(), [this] { w->Unload(); }); };
        if (c.inIrcWait)
            irc.onConnectCalled = [this] {
                // The server answers only after the unload, inside the same wait.
                QTimer::singleShot(0, w.get(), [this] { w->Unload(); irc.Accept(); });
            };
        else
            host.onConnectCalled = [this, unloadSoon] { host.state = Socket::StateConnected; unloadSoon(); };
        w->Load();
        EXPECT_EQ(endedAfterUnload, 1);
        EXPECT_EQ(w->Exiting, 1);
        ASSERT_FALSE(tray.calls.empty());
        EXPECT_EQ(tray.calls.back().kind, FakeTrayService::Call::Delete);
        EXPECT_FALSE(w->isVisible());
        // In the second case a nickname is stored and there is still no connection, because the
        // unload came during the host wait.
        EXPECT_EQ(irc.connectCalls, c.inIrcWait ? 1 : 0);
        // The settings are read only after the host wait.
        EXPECT_EQ(w->tName->text().isEmpty(), !c.inIrcWait);
        // The panel is hidden only after the IRC connect wait.
        EXPECT_TRUE(w->fOption->isVisibleTo(w.get()));
        // The window is destroyed before the next round resets the fakes it still points to.
        w.reset();
    }
}

// Minimising sends the window to the tray and drops a maximised or full-screen state, so that it
// comes back at its normal size.
TEST_F(Window, MinimisingReturnsToTheNormalState)
{
    for (const Qt::WindowStates state : {Qt::WindowStates(Qt::WindowMaximized), Qt::WindowStates(Qt::WindowFullScreen),
                                         Qt::WindowMaximized | Qt::WindowFullScreen}) {
        SCOPED_TRACE(int(state));
        // The second pass repeats the old state after the window is hidden; that late word must
        // not bring the state back when the window is shown.
        for (const bool lateReport : {false, true}) {
            make();
            w->Load();
            w->setWindowState(state);
            // The minimised bit is added to the state the window has, as a window manager does it,
            // and does not replace that state.
            w->setWindowState(w->windowState() | Qt::WindowMinimized);
            EXPECT_FALSE(w->isVisible());
            EXPECT_EQ(w->windowState(), Qt::WindowNoState);
            if (lateReport)
                w->setWindowState(state); // the window manager's word on the old state, after the hide
            // The test calls the handler that the window put into the fake tray, which stands for
            // the user asking for the window there.
            tray.onShowRequest();
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(w->windowState(), Qt::WindowNoState) << "late report " << lateReport;
        }
    }
}

// Unlike minimising, the close box hides the window without touching its state.
TEST_F(Window, CloseBoxKeepsTheMaximisedState)
{
    make();
    w->Load();
    w->setWindowState(Qt::WindowMaximized);
    w->close();
    EXPECT_FALSE(w->isVisible());
    tray.onShowRequest();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowState(), Qt::WindowMaximized);
}

// Closing and exiting are two different things: the close box leaves the program running behind
// its icon, and only Unload ends it.
TEST_F(Window, CloseBoxHidesAndExitUnloads)
{
    make();
    w->Load();
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->Exiting, 0);
    // The newest tray call is still an Add, so closing the window has not taken the icon away.
    EXPECT_EQ(tray.calls.back().kind, FakeTrayService::Call::Add);
    w->Unload();
    EXPECT_EQ(w->Exiting, 1);
    EXPECT_EQ(tray.calls.back().kind, FakeTrayService::Call::Delete);
}

TEST_F(Window, SettingsLinkTogglesThePanel)
{
    make();
    w->Load();
    ASSERT_TRUE(w->fOption->isVisible());
    QTest::mouseClick(w->lLvSetting, Qt::LeftButton);
    EXPECT_FALSE(w->fOption->isVisible());
    QTest::mouseClick(w->lLvSetting, Qt::LeftButton);
    EXPECT_TRUE(w->fOption->isVisible());
}

// Twelve characters are typed and the last three are dropped, not the first.
TEST_F(Window, NicknameBoxTakesNineTypedCharacters)
{
    make();
    w->Load();
    w->tName->clear();
    QTest::keyClicks(w->tName, "abcdefghijkl");
    EXPECT_EQ(w->tName->text(), QStringLiteral("abcdefghi"));
}

// The button does three things in one go: it stores the boxes, closes the panel and connects with
// the name just typed.
TEST_F(Window, ConnectButtonSavesTheBoxesAndConnects)
{
    make();
    w->Load();
    w->tName->setText("bob");
    QTest::mouseClick(w->cbConnect, Qt::LeftButton);
    EXPECT_FALSE(w->fOption->isVisible());
    EXPECT_EQ(w->irc().MyNick, QStringLiteral("bob"));
    EXPECT_EQ(irc.connectCalls, 1);
    QFile f(folder.filePath("Parlavo.ini"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // No INI file existed before, so the font name and size written here are the defaults that the
    // boxes held. The comparison is byte for byte, CR LF and Shift_JIS included.
    EXPECT_EQ(f.readAll(), QByteArray("[Parlavo]\r\nNick=bob\r\nFontName=\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E\r\nFontSize=9\r\n"));
}

// A failed save must not stop the user from chatting: the window logs one error with the path and
// the system's reason, and connects all the same.
TEST_F(Window, ASaveThatFailsSaysSoInTheLogAndKeepsTheFile)
{
    // A link that points at itself: no file can be written there, whoever runs the test.
    const QString path = folder.filePath("Parlavo.ini");
    // The link resolves to itself without end, so opening it fails with "Too many levels of
    // symbolic links". File permissions would not do, as they do not hold back a root user.
    ASSERT_TRUE(QFile::link(path, path));
    make();
    w->Load();
    w->tName->setText("bob");
    QTest::mouseClick(w->cbConnect, Qt::LeftButton);
    EXPECT_EQ(irc.connectCalls, 1) << "the connection goes on";
    int errors = 0;
    for (int i = 0; i < ChatLog::LogEntriesCount; ++i) {
        const LogEntry& e = w->chatLog().Entry(i);
        if (e.kind != LogKindError)
            continue;
        ++errors;
        // The nickname field of an entry can carry padding, hence trimmed().
        EXPECT_EQ(e.nick.trimmed(), QStringLiteral("SYSTEMMSG"));
        EXPECT_EQ(e.text, QStringLiteral("エラー:設定を保存できませんでした(") + path
                              + QStringLiteral(": Too many levels of symbolic links)。"));
    }
    EXPECT_EQ(errors, 1);
    // The link is still a link, so the failed save did not put a new file in its place.
    EXPECT_TRUE(QFileInfo(path).isSymLink());
}

// A size such as "large" is replaced by 9 in the box. The log must still get its RTF header, or
// lines added later would not show.
TEST_F(Window, SizeTextThatIsNoNumberKeepsTheLogUsable)
{
    QFile f(folder.filePath("Parlavo.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Parlavo]\r\nNick=\r\nFontName=IPAGothic\r\nFontSize=large\r\n");
    f.close();
    make();
    w->Load();
    EXPECT_EQ(w->tBBSFontSize->text(), QStringLiteral("9"));
    EXPECT_FALSE(w->chatLog().RtfHeader().isEmpty());
    w->chatLog().AddLog("SYSTEMMSG", "still shown", LogKindSystem);
    EXPECT_TRUE(w->rIRC->Text().contains("still shown"));
}

// The font dialog as a user meets it: opened by the font button, driven while it is modal.
struct FontButton : Window {
    const QByteArray msGothic = "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E"; // ＭＳ ゴシック
    // A date that no save made during the test can leave on the file, so any other date shows that
    // the file was written.
    const QDateTime longAgo = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);

    // The order matters: the fonts are prepared before the window looks them up, and the file is
    // dated back before the window reads it.
    void SetUp() override
    {
        Window::SetUp();
        // The program's font names, as main() sets them up (without a fontconfig file of its own).
        Fonts::PrepareFonts(QString());
        storeNick("alice");
        QFile ini(iniPath());
        // Setting the time needs an open file, and ReadWrite keeps the content that WriteOnly
        // alone would cut off.
        ASSERT_TRUE(ini.open(QIODevice::ReadWrite));
        ASSERT_TRUE(ini.setFileTime(longAgo, QFileDevice::FileModificationTime));
        ini.close();
        make();
        w->Load();
        // With a stored nickname the window starts hidden and its panel closed; both are shown so
        // that the font button can be clicked.
        w->show();
        w->fOption->show();
    }
    QString iniPath() const { return folder.filePath("Parlavo.ini"); }
    // Gives empty bytes when the file cannot be opened, which the comparisons with a full INI text
    // then report.
    QByteArray ini() const
    {
        QFile f(iniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Looks at the date and not at the content, so it also notices a save that wrote the same
    // bytes again.
    bool iniWritten() const { return QFileInfo(iniPath()).lastModified() != longAgo; }

    // Clicks the font button; act runs on the dialog once it is showing, and closes it.
    // Returns whether a dialog showed at all.
    bool clickFont(const std::function<void(QDialog&)>& act)
    {
        bool seen = false;
        // The click on the font button does not return while the dialog is modal, so the dialog
        // has to be driven by a timer that is already running.
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // The dialog is not up yet, or there will be none; in that case the timer simply goes
            // with this function.
            if (!dialog)
                return;
            // The timer stops before act runs, so that events handled during act cannot start it a
            // second time.
            poll.stop();
            seen = true;
            act(*dialog);
            // A dialog left open would keep the click below from returning and hang the test, so
            // it is reported as a failure and closed.
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the dialog is still open";
                dialog->reject();
            }
        });
        poll.start();
        QTest::mouseClick(w->cbFont, Qt::LeftButton);
        return seen;
    }
    // Clicks a list entry with the mouse as a user would, rather than setting the current row. The
    // list is found by its object name, the entry by its exact text.
    static void clickItem(QDialog& dialog, const char* list, const QString& text)
    {
        auto* view = dialog.findChild<QListWidget*>(list);
        ASSERT_TRUE(view);
        const QList<QListWidgetItem*> found = view->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        // The entry must be scrolled into view first: the click goes to a point in the viewport,
        // and an entry outside it would be missed.
        view->scrollToItem(found[0]);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(found[0]).center());
    }
    static void typeSize(QDialog& dialog, const QString& text)
    {
        auto* size = dialog.findChild<QLineEdit*>("size");
        ASSERT_TRUE(size);
        // Selecting all and pressing Backspace empties the box through the keyboard, so whatever
        // the dialog does on editing happens here too.
        size->selectAll();
        QTest::keyClick(size, Qt::Key_Backspace);
        for (const QChar c : text) {
            // Only ASCII characters have a plain key to press. "１１．５" therefore arrives as four
            // separate commits from an input method.
            if (c.unicode() < 0x80) {
                QTest::keyClick(size, c.toLatin1());
                continue;
            }
            // What an input method hands over for a full-width character.
            QInputMethodEvent commit;
            commit.setCommitString(c);
            QCoreApplication::sendEvent(size, &commit);
        }
    }
    // Returns the button with exactly this label, or nullptr. Callers assert on the result before
    // they click it.
    static QPushButton* button(QDialog& dialog, const QString& text)
    {
        for (QPushButton* b : dialog.findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
};

// Follows a choice from the dialog to the places it must reach: the two boxes, the log view, the
// log's RTF header and the INI file.
TEST_F(FontButton, OkAppliesAndSavesTheChoice)
{
    struct Case {
        const char* what;
        QString from;
        const char* family; // clicked in the list, or none
        const char* typedSize;
        const char* listedSize; // clicked in the list, or none
        QString name;
        QString size;
        double points;
        QByteArray iniName;
    };
    // The name that the INI file and the name box hold. It stands for an installed family, so the
    // name stored and the family listed can differ.
    const QString ms = QStringLiteral("ＭＳ ゴシック");
    const Case cases[] = {
        {"a half size typed", ms, nullptr, "10.5", nullptr, ms, "10.5", 10.5, msGothic},
        {"full-width digits typed", ms, nullptr, "１１．５", nullptr, ms, "11.5", 11.5, msGothic},
        {"a family and a size from the lists", ms, "DejaVu Sans Mono", nullptr, "12", "DejaVu Sans Mono", "12", 12,
         "DejaVu Sans Mono"},
        {"a Japanese family and a listed half size", "DejaVu Sans Mono", "IPAGothic", nullptr, "10.5", "IPAGothic",
         "10.5", 10.5, "IPAGothic"},
        // The name stands for the family shown, so choosing that family again keeps the name.
        {"the family the name stands for", ms, "IPAGothic", nullptr, "9", ms, "9", 9, msGothic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The boxes are what the dialog starts from, so each case sets them anew and does not
        // depend on the choice made before it.
        w->tBBSFontName->setText(c.from);
        w->tBBSFontSize->setText("9");
        const bool shown = clickFont([&](QDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("フォント"));
            // No effects, no writing systems: nothing but the two lists, the size box and the buttons.
            EXPECT_TRUE(dialog.findChildren<QCheckBox*>().isEmpty());
            EXPECT_TRUE(dialog.findChildren<QComboBox*>().isEmpty());
            if (c.family)
                clickItem(dialog, "families", c.family);
            if (c.typedSize)
                typeSize(dialog, c.typedSize);
            if (c.listedSize)
                clickItem(dialog, "sizes", c.listedSize);
            auto* preview = dialog.findChild<QLabel*>("preview");
            ASSERT_TRUE(preview);
            // The preview must follow the choice already here, before OK is pressed.
            EXPECT_DOUBLE_EQ(preview->font().pointSizeF(), c.points);
            QPushButton* ok = button(dialog, "OK");
            ASSERT_TRUE(ok);
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        ASSERT_TRUE(shown);
        EXPECT_EQ(w->tBBSFontName->text(), c.name);
        EXPECT_EQ(w->tBBSFontSize->text(), c.size);
        // The view is given the name from the box, "ＭＳ ゴシック" for instance, and not the family that
        // stands in for it.
        EXPECT_EQ(w->rIRC->FontName(), c.name);
        EXPECT_DOUBLE_EQ(w->rIRC->FontSize(), c.points);
        // RTF counts font sizes in half points: 10.5 points become \fs21, and 12 points become
        // \fs24.
        EXPECT_TRUE(w->chatLog().RtfHeader().contains("\\fs" + QString::number(int(c.points * 2))))
            << w->chatLog().RtfHeader().toStdString();
        EXPECT_EQ(ini(), "[Parlavo]\r\nNick=alice\r\nFontName=" + c.iniName + "\r\nFontSize=" + c.size.toLatin1() + "\r\n");
    }
}

// The dialog is changed in both respects before it is cancelled, so a choice applied too early
// would show in the boxes, the view or the header.
TEST_F(FontButton, CancelChangesAndWritesNothing)
{
    const QByteArray before = ini();
    const QString header = w->chatLog().RtfHeader();
    ASSERT_TRUE(clickFont([&](QDialog& dialog) {
        clickItem(dialog, "families", "DejaVu Sans Mono");
        typeSize(dialog, "14");
        QPushButton* cancel = button(dialog, QStringLiteral("キャンセル"));
        ASSERT_TRUE(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
    }));
    EXPECT_EQ(w->tBBSFontName->text(), QStringLiteral("ＭＳ ゴシック"));
    EXPECT_EQ(w->tBBSFontSize->text(), "9");
    EXPECT_EQ(w->rIRC->FontName(), QStringLiteral("ＭＳ ゴシック"));
    EXPECT_DOUBLE_EQ(w->rIRC->FontSize(), 9);
    EXPECT_EQ(w->chatLog().RtfHeader(), header);
    EXPECT_EQ(ini(), before);
    // Equal bytes alone would not show a needless save of the old values; the untouched date does.
    EXPECT_FALSE(iniWritten());
}

// The dialog needs a number to start from. With "large" in the box the click does nothing, and the
// text stays as the user typed it.
TEST_F(FontButton, SizeBoxThatIsNoNumberShowsNoDialog)
{
    w->tBBSFontSize->setText("large");
    const QString header = w->chatLog().RtfHeader();
    // The handler is there only for the case that a dialog does appear: it closes it, and the true
    // result then fails the expectation.
    EXPECT_FALSE(clickFont([](QDialog& dialog) { dialog.reject(); }));
    EXPECT_EQ(w->tBBSFontName->text(), QStringLiteral("ＭＳ ゴシック"));
    EXPECT_EQ(w->tBBSFontSize->text(), "large");
    EXPECT_DOUBLE_EQ(w->rIRC->FontSize(), 9);
    EXPECT_EQ(w->chatLog().RtfHeader(), header);
    EXPECT_FALSE(iniWritten());
}

TEST_F(FontButton, NameOfNoFixedPitchFamilyWaitsForAChoice)
{
    // A proportional family, as an old INI file may hold: the dialog offers only fixed-pitch ones.
    w->tBBSFontName->setText("DejaVu Sans");
    ASSERT_TRUE(clickFont([&](QDialog& dialog) {
        auto* families = dialog.findChild<QListWidget*>("families");
        ASSERT_TRUE(families);
        // Row -1 means that no family is selected. The dialog does not quietly pick another one,
        // and OK stays off until the user does.
        EXPECT_EQ(families->currentRow(), -1);
        QPushButton* ok = button(dialog, "OK");
        ASSERT_TRUE(ok);
        EXPECT_FALSE(ok->isEnabled());
        clickItem(dialog, "families", "DejaVu Sans Mono");
        EXPECT_TRUE(ok->isEnabled());
        QTest::mouseClick(ok, Qt::LeftButton);
    }));
    EXPECT_EQ(w->tBBSFontName->text(), "DejaVu Sans Mono");
    EXPECT_EQ(ini(), "[Parlavo]\r\nNick=alice\r\nFontName=DejaVu Sans Mono\r\nFontSize=9\r\n");
}

TEST_F(FontButton, DialogTakesOnlyASizeThatIsANumber)
{
    // Full-width digits and blanks around the number are accepted. "1e3" and ".5" are refused,
    // though a general number parser would read them, as are zero, a negative size and one as
    // large as 2000.
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {{"10.5", true}, {"9", true}, {"１２", true}, {" 16 ", true}, {"abc", false}, {"", false},
                 {"0", false},   {"-3", false}, {"10,5", false}, {"1e3", false}, {".5", false}, {"2000", false}};
    // The texts are tried one after another in a single dialog, so OK must also come back on after
    // a bad size.
    ASSERT_TRUE(clickFont([&](QDialog& dialog) {
        QPushButton* ok = button(dialog, "OK");
        ASSERT_TRUE(ok);
        for (const auto& c : cases) {
            typeSize(dialog, c.text);
            EXPECT_EQ(ok->isEnabled(), c.accepted) << c.text;
        }
        // Enter with a size that is no number leaves the dialog open.
        typeSize(dialog, "abc");
        QTest::keyClick(dialog.findChild<QLineEdit*>("size"), Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible());
        dialog.reject();
    }));
    EXPECT_FALSE(iniWritten());
}

// Fixes the pixel geometry at one size. The layout is kept in twips, 15 to a pixel here: a log
// height of 3735 gives 249 pixels.
TEST_F(Window, LayoutAtTheDesignSize)
{
    make();
    w->Load();
    w->resize(534, 300);
    QCoreApplication::processEvents();
    const WindowLayout& l = w->layoutTwipsForTests();
    EXPECT_FLOAT_EQ(l.rIRC.height, 3735);
    EXPECT_EQ(w->rIRC->geometry(), QRect(0, 20, 534, 249));
    EXPECT_EQ(w->fOption->geometry(), QRect(0, 20, 534, 249));
    // The message box begins where the log ends, 20 + 249 = 269, so no gap is left between them.
    EXPECT_EQ(w->tSend->geometry(), QRect(0, 269, 534, 18));
    EXPECT_EQ(w->lLvSetting->x(), 497);
}

// Pixels of the picture inside rect that are within tolerance of colour.
int CountColour(const QImage& picture, const QRect& rect, QColor colour, int tolerance = 24)
{
    int n = 0;
    // QRect's bottom() and right() are the last row and column that still belong to it, hence the
    // <= in both loops.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            // Each channel is compared on its own, which lets the softened edges of letters count.
            // For the timestamp's green of 142 this takes 118 to 166.
            if (std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance &&
                std::abs(c.blue() - colour.blue()) <= tolerance)
                ++n;
        }
    return n;
}

// Compares pictures of the window, because a panel can report that it is visible and still let the
// log show through.
TEST_F(Window, ShownPanelHidesAFullLog)
{
    storeNick("alice");
    make();
    w->Load();
    // Sixty long lines fill the log, so that there is coloured text behind the whole panel and not
    // just behind its top.
    for (int i = 0; i < 60; ++i)
        irc.Receive(":bob!~b@host PRIVMSG #Ostrova :a line of the conversation that runs across the whole log, " +
                    QByteArray::number(i) + "\r\n");
    w->show();
    w->rIRC->Render();
    const QRect panel = w->fOption->geometry();
    const QColor timestamp(12, 142, 30), sender(21, 58, 93);
    // The log itself shows its colours where the panel will lie.
    const QImage before = w->grab().toImage();
    // This makes the zeros below mean something: the two colours must really be there before the
    // panel covers them.
    ASSERT_GT(CountColour(before, panel, timestamp), 100);
    ASSERT_GT(CountColour(before, panel, sender), 100);
    QTest::mouseClick(w->lLvSetting, Qt::LeftButton);
    ASSERT_TRUE(w->fOption->isVisible());
    const QImage shown = w->grab().toImage();
    EXPECT_EQ(CountColour(shown, panel, timestamp), 0);
    EXPECT_EQ(CountColour(shown, panel, sender), 0);
}

// The list is a window of twenty over the incoming lines: after 25 lines the oldest five are gone
// and it runs from 6 to 25.
TEST_F(Window, DebugListKeepsTheNewestTwentyLines)
{
    storeNick("alice");
    make();
    w->Load();
    for (int i = 1; i <= 25; ++i)
        irc.Receive(QByteArray(":srv NOTICE x :line ") + QByteArray::number(i) + "\r\n");
    QListWidget* list = w->DebugList();
    ASSERT_EQ(list->count(), 20);
    EXPECT_TRUE(list->item(0)->text().startsWith(":srv NOTICE x :line 6"));
    EXPECT_TRUE(list->item(19)->text().startsWith(":srv NOTICE x :line 25"));
    // The newest line is the current one, which keeps the end of the list in view.
    EXPECT_EQ(list->currentRow(), 19);
}

// Here the lines arrive before the list is shown, so it has to fill itself from what was kept.
TEST_F(Window, DebugListShownFillsItselfAndFollowsNewLines)
{
    storeNick("alice");
    make();
    w->Load();
    for (int i = 1; i <= 3; ++i)
        irc.Receive(QByteArray(":srv NOTICE x :line ") + QByteArray::number(i) + "\r\n");
    w->show();
    w->lDebug->show();
    // Exactly three lines, so neither the start-up nor the filling adds lines of its own or
    // repeats one.
    ASSERT_EQ(w->lDebug->count(), 3);
    EXPECT_TRUE(w->lDebug->item(0)->text().startsWith(":srv NOTICE x :line 1"));
    EXPECT_EQ(w->lDebug->currentRow(), 2);
    for (int i = 4; i <= 30; ++i)
        irc.Receive(QByteArray(":srv NOTICE x :line ") + QByteArray::number(i) + "\r\n");
    ASSERT_EQ(w->lDebug->count(), 20);
    // From 30 lines the last twenty remain, which are 11 to 30. The limit holds for lines added to
    // a visible list as well.
    EXPECT_TRUE(w->lDebug->item(0)->text().startsWith(":srv NOTICE x :line 11"));
    EXPECT_TRUE(w->lDebug->item(19)->text().startsWith(":srv NOTICE x :line 30"));
    EXPECT_EQ(w->lDebug->currentRow(), 19);
}

// No notification area at all: the start-up's five attempts fail (on a fake clock, so the
// waits take no time) and hiding minimises instead.
struct WindowWithoutTray : Window {
    FakeClock clock;

    void SetUp() override
    {
        Window::SetUp();
        // The fake tray refuses each attempt to add the icon, as on a desktop without a
        // notification area.
        tray.acceptAdd = false;
    }
    // Hides the fixture's make, so that tests of this group cannot forget the fake clock and sit
    // through the real waits.
    void make() { Window::make(&clock); }
    // Captures the error output of Load alone, so what a test counts in stderrText was written
    // during start-up.
    void load()
    {
        ::testing::internal::CaptureStderr();
        w->Load();
        stderrText = ::testing::internal::GetCapturedStderr();
    }
    void message() { irc.Receive(":bob!b@h PRIVMSG #Ostrova :hi\r\n"); }
    std::string stderrText;
};

TEST_F(WindowWithoutTray, StoredNicknameStartsMinimisedAfterFiveAttemptsAndSaysWhyOnce)
{
    storeNick("alice");
    make();
    load();
    EXPECT_EQ(tray.calls.size(), 5u);
    // Five attempts have four waits of 2000 ms between them, so the fake clock must have moved on
    // by at least 8000 ms.
    EXPECT_GE(clock.now, 4u * 2000u);
    EXPECT_EQ(irc.connectCalls, 1) << "start-up goes on";
    EXPECT_TRUE(w->isVisible()) << "a hidden window could not be reached";
    EXPECT_TRUE(w->isMinimized());
    EXPECT_FALSE(w->fOption->isVisible());
    // One line break means one message, although five attempts failed.
    EXPECT_EQ(QString::fromStdString(stderrText).count(QStringLiteral("\n")), 1) << stderrText;
    EXPECT_TRUE(QString::fromStdString(stderrText).startsWith(QStringLiteral("parlavo: no system tray; "))) << stderrText;
}

// Without an icon a hidden window could not be brought back, so the close box minimises it and the
// program goes on running.
TEST_F(WindowWithoutTray, CloseBoxMinimises)
{
    make();
    load();
    ASSERT_TRUE(w->isVisible());
    ASSERT_FALSE(w->isMinimized());
    w->close();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isMinimized());
    EXPECT_EQ(w->Exiting, 0);
}

// With no icon to change, the caption carries the sign of an unseen message until the window is
// shown again.
TEST_F(WindowWithoutTray, MessageWhileMinimisedMarksTheCaptionUntilShown)
{
    storeNick("alice");
    make();
    load();
    // The member list comes first because the caption holds the number of members; taken before
    // it, the caption would change for another reason.
    irc.Receive(":srv 353 alice = #Ostrova :alice bob\r\n:srv 366 alice #Ostrova :End\r\n");
    const QString caption = w->windowTitle();
    ASSERT_FALSE(caption.startsWith(fMain::CaptionMark));
    message();
    EXPECT_EQ(w->windowTitle(), fMain::CaptionMark + caption);
    message();
    EXPECT_EQ(w->windowTitle(), fMain::CaptionMark + caption) << "one mark, however many messages";
    tray.calls.clear();
    w->mp_Show->trigger();
    EXPECT_FALSE(w->isMinimized());
    EXPECT_EQ(w->windowTitle(), caption);
    EXPECT_TRUE(tray.calls.empty()) << "nothing is asked of a tray that is not there";
    message();
    EXPECT_EQ(w->windowTitle(), caption) << "a message while shown marks nothing";
}

TEST_F(WindowWithoutTray, RaisedFromTheTaskbarClearsTheMark)
{
    storeNick("alice");
    make();
    load();
    message();
    ASSERT_TRUE(w->windowTitle().startsWith(fMain::CaptionMark));
    // Takes away the minimised bit and leaves the menu entry alone, as a click in the taskbar
    // does. The mark must go on this way too.
    w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    EXPECT_FALSE(w->windowTitle().startsWith(fMain::CaptionMark));
}

TEST_F(WindowWithoutTray, TrayThatComesLateTakesThePictureAndHidingHidesAgain)
{
    storeNick("alice");
    make();
    load();
    message();
    ASSERT_TRUE(w->windowTitle().startsWith(fMain::CaptionMark));
    tray.calls.clear();
    // The test fires the retry timer's handler itself. Each firing makes one attempt, which is
    // what the call counts below rely on.
    w->trayRetry->onTimer();
    ASSERT_EQ(tray.calls.size(), 1u) << "a failed later attempt";
    tray.acceptAdd = true;
    w->trayRetry->onTimer();
    ASSERT_EQ(tray.calls.size(), 2u);
    EXPECT_EQ(tray.calls.back().kind, FakeTrayService::Call::Add);
    EXPECT_EQ(tray.calls.back().iconIndex, TrayIconNewMessage) << "the icon shows the unseen message";
    // The sign of the unseen message moves from the caption to the icon, so it is not shown twice.
    EXPECT_FALSE(w->windowTitle().startsWith(fMain::CaptionMark));
    w->mp_Show->trigger();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(tray.currentIndex, TrayIconNormal);
    w->close();
    EXPECT_FALSE(w->isVisible()) << "with a tray the close box hides";
}

TEST_F(Window, AChannelLineWhileHiddenIsNotifiedAndNotWhileShown)
{
    storeNick("alice");
    make();
    w->Load();
    ASSERT_FALSE(w->isVisible());
    // Shown first, so that carol's line is read in the window and must not raise a notification.
    w->show();
    channelLine("carol", "seen in the window");
    EXPECT_TRUE(notifications.shown.empty());
    w->close();
    ASSERT_FALSE(w->isVisible());
    irc.Receive(":bob!u@h NOTICE #Ostrova :notice\r\n");
    EXPECT_TRUE(notifications.shown.empty()) << "a channel's notices are not notified";
    // Japanese travels as ISO-2022-JP, between the escape sequences for JIS and for ASCII. "<b>"
    // must come through as it stands and not be treated as markup.
    channelLine("bob", "\x1b$B$3$s$K$A$O\x1b(B <b>");
    channelLine("bob", "too soon");
    // Only the first of bob's two lines is listed, since the second follows it at once. The last
    // value is false because neither line names the user.
    EXPECT_EQ(notifications.shown, (std::vector<FakeNotificationService::Shown>{{"bob", "こんにちは <b>", false}}));
    EXPECT_EQ(tray.currentIndex, TrayIconNewMessage) << "besides the new-message picture";
}

TEST_F(Window, ALineToTheUserWhileHiddenIsNotifiedLikeAMention)
{
    storeNick("alice");
    make();
    w->Load();
    ASSERT_FALSE(w->isVisible());
    // The target is the nickname and not the channel. Such a line counts as addressed to the user
    // although its text does not hold the name.
    irc.Receive(":bob!u@h PRIVMSG alice :private\r\n");
    EXPECT_EQ(notifications.shown, (std::vector<FakeNotificationService::Shown>{{"bob（あなた宛て）", "private", true}}));
    EXPECT_EQ(tray.currentIndex, TrayIconNewMessage);
}

// A minimised window is as unseen as one closed to the tray, so the line must be notified just
// once here too.
TEST_F(Window, AChannelLineWhileMinimisedIsNotified)
{
    storeNick("alice");
    make();
    w->Load();
    w->show();
    w->setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    channelLine("bob", "hi");
    EXPECT_EQ(notifications.shown.size(), 1u);
}

TEST_F(Window, TheIniKeyTurnsNotificationsOff)
{
    // Only the value 0 turns notifications off; a missing key or an empty value leaves them on.
    // The third line shows that the key's letter case and blanks around "=" do not matter.
    const struct {
        QByteArray line;
        bool on;
    } cases[] = {{"", true}, {"Notify=0\r\n", false}, {"notify = 0\r\n", false}, {"Notify=1\r\n", true},
                 {"Notify=\r\n", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        notifications.shown.clear();
        storeNick("alice", c.line);
        w.reset(); // the old window lets go of the fake sockets before the new one takes them
        make();
        w->Load();
        // The stored nickname leaves the window hidden after Load; in a visible one the line would
        // raise nothing whatever the key says.
        channelLine("bob", "hi");
        EXPECT_EQ(notifications.shown.size(), c.on ? 1u : 0u);
    }
}

TEST_F(Window, ANotificationSaysWhenTheLineNamesTheUserAndShowsNoFormattingCodes)
{
    // The cases part the two settings. Mentions=0 stops the name from being noticed, while
    // Formatting=0 changes nothing here: the codes are still taken out and the name is still
    // found. "alice123" does not count, because the nickname must stand as a word.
    const struct {
        QByteArray more;
        QByteArray text;
        FakeNotificationService::Shown shown;
    } cases[] = {
        {"", "\x02" "ALICE\x02: \x03" "04,01look", {"bob（あなた宛て）", "ALICE: look", true}},
        {"", "alice123: look", {"bob", "alice123: look", false}},
        {"Mentions=0\r\n", "alice: look", {"bob", "alice: look", false}},
        {"Formatting=0\r\n", "\x02" "alice\x02", {"bob（あなた宛て）", "alice", true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        notifications.shown.clear();
        storeNick("alice", c.more);
        w.reset();
        make();
        w->Load();
        channelLine("bob", c.text);
        // Compares a list of one, so the sender's caption, the text and the mention flag must fit,
        // and there must be no second notification.
        EXPECT_EQ(notifications.shown, (std::vector<FakeNotificationService::Shown>{c.shown}));
    }
}

TEST_F(Window, AClickOnTheNotificationShowsTheWindowAsTheTrayDoes)
{
    storeNick("alice");
    make();
    w->Load();
    channelLine("bob", "hi");
    ASSERT_EQ(tray.currentIndex, TrayIconNewMessage);
    // The window must have set the handler; calling an empty std::function on the next line would
    // throw.
    ASSERT_TRUE(notifications.onActivated);
    notifications.onActivated();
    EXPECT_TRUE(w->isVisible());
    // The icon goes back to its normal picture, so the click counts as having seen the message.
    EXPECT_EQ(tray.currentIndex, TrayIconNormal);
}

TEST_F(Window, TrayLostWhileHiddenLeavesTheWindowMinimisedAndMarked)
{
    storeNick("alice");
    make();
    w->Load();
    ASSERT_FALSE(w->isVisible());
    // The tray goes away: the next picture cannot be set, nor the icon added anew.
    tray.shown = false;
    tray.acceptAdd = false;
    // The message makes the window change its icon, and that failing change is how it notices the
    // loss of the tray.
    irc.Receive(":bob!b@h PRIVMSG #Ostrova :hi\r\n");
    EXPECT_TRUE(w->isVisible()) << "a window hidden to a tray that is gone could not be reached";
    EXPECT_TRUE(w->isMinimized());
    EXPECT_TRUE(w->windowTitle().startsWith(fMain::CaptionMark)) << w->windowTitle().toStdString();
}

// 6667 is the port left out of the hint. Any other, such as 6697, is put between the server and
// the channel.
TEST(JoinHint, NamesThePortOnlyWhenItIsNotTheUsualOne)
{
    EXPECT_EQ(JoinHint("irc.example.net", 6667),
              QStringLiteral("この雑談には、IRCクライアントでも参加できます（サーバ：irc.example.net チャンネル：#Ostrova）。"));
    EXPECT_EQ(JoinHint("irc.example.net", 6697),
              QStringLiteral("この雑談には、IRCクライアントでも参加できます（サーバ：irc.example.net ポート：6697 チャンネル：#Ostrova）。"));
}

} // namespace

// Compares the name and role that assistive software gets through Qt's accessibility interface,
// which can differ from what is painted.
TEST_F(Window, ScreenReadersHearANameForEachControl)
{
    make();
    w->Load();
    const struct {
        QWidget* widget;
        const char* name;
        QAccessible::Role role;
    } cases[] = {
        {w->tSend, "発言の入力", QAccessible::EditableText},
        {w->rIRC, "チャットログ", QAccessible::EditableText},
        {w->tName, "名前（日本語不可）", QAccessible::EditableText},
        {w->tBBSFontName, "フォント名", QAccessible::EditableText},
        {w->tBBSFontSize, "フォントサイズ", QAccessible::EditableText},
        {w->cbConnect, "接続する", QAccessible::Button},
        {w->cbFont, "選択", QAccessible::Button},
        {w->lLvSetting, "設定", QAccessible::Link},
        {w->fOption, "接続設定", QAccessible::Grouping},
    };
    for (const auto& c : cases) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c.widget);
        // Stops here for a widget without an interface, since the next lines use the pointer.
        ASSERT_TRUE(a) << c.name;
        EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8(c.name));
        EXPECT_EQ(a->role(), c.role) << c.name;
    }
    // The link is pressed as a screen reader presses it.
    QAccessibleActionInterface* link = QAccessible::queryAccessibleInterface(w->lLvSetting)->actionInterface();
    ASSERT_TRUE(link);
    ASSERT_TRUE(w->fOption->isVisible());
    // Works through the action interface and sends no mouse event, so the link must offer pressing
    // as an action of its own.
    link->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(w->fOption->isVisible());
}

TEST_F(Window, TheSettingsAndTheBoxesAreReachedByKeyboard)
{
    make();
    w->Load();
    // A widget reports hasFocus() only in the active window, so the test waits for activation
    // before it checks any focus.
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    ASSERT_TRUE(w->fOption->isVisible());
    w->tSend->setFocus();

    // Ctrl and comma switch the panel. Closing it leaves the focus in the message box, opening it
    // moves the focus to the name box.
    QTest::keyClick(w->tSend, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_FALSE(w->fOption->isVisible());
    EXPECT_TRUE(w->tSend->hasFocus());
    QTest::keyClick(w->tSend, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_TRUE(w->fOption->isVisible());
    EXPECT_TRUE(w->tName->hasFocus()) << "open, the panel takes the focus";

    // The link takes the focus from Tab and opens and closes the panel with Space or Enter.
    EXPECT_NE(w->lLvSetting->focusPolicy() & Qt::TabFocus, 0);
    w->lLvSetting->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w->lLvSetting, Qt::Key_Space);
    EXPECT_FALSE(w->fOption->isVisible());
    QTest::keyClick(w->lLvSetting, Qt::Key_Return);
    EXPECT_TRUE(w->fOption->isVisible());

    // Alt with L, M and N leads to the log, the message box and the name box. The last one needs
    // the panel open, which the Enter key above has seen to.
    QTest::keyClick(w->tSend, Qt::Key_L, Qt::AltModifier);
    EXPECT_TRUE(w->rIRC->hasFocus());
    QTest::keyClick(w->rIRC, Qt::Key_M, Qt::AltModifier);
    EXPECT_TRUE(w->tSend->hasFocus());
    QTest::keyClick(w->tSend, Qt::Key_N, Qt::AltModifier);
    EXPECT_TRUE(w->tName->hasFocus());

    // Enter in the name box connects with that name, as the button does.
    w->tName->setText(QStringLiteral("carol"));
    QTest::keyClick(w->tName, Qt::Key_Return);
    EXPECT_EQ(w->irc().MyNick, QStringLiteral("carol"));
    EXPECT_FALSE(w->fOption->isVisible());
    // The file is read back to show that Enter also stored the name and did not just connect with
    // it.
    QFile stored(folder.filePath("Parlavo.ini"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_TRUE(stored.readAll().contains("Nick=carol"));
}

TEST_F(Window, AtItsSmallestNoControlLiesOverAnother)
{
    make();
    w->Load();
    // Asks for less than the window allows; it must stop at its minimum, and that is the size the
    // rest of the test looks at.
    w->resize(40, 30);
    QCoreApplication::processEvents();
    ASSERT_EQ(w->size(), w->minimumSize());
    ASSERT_GT(w->minimumWidth(), 40);
    const std::vector<std::pair<const char*, QWidget*>> top = {
        {"lStatus", w->lStatus}, {"lLvSetting", w->lLvSetting}, {"rIRC", w->rIRC}, {"tSend", w->tSend}, {"Label3", w->Label3}};
    for (size_t i = 0; i < top.size(); ++i) {
        EXPECT_TRUE(w->rect().contains(top[i].second->geometry().topLeft())) << top[i].first;
        // Starting at i + 1 compares each pair once and no control with itself.
        for (size_t j = i + 1; j < top.size(); ++j)
            EXPECT_FALSE(top[i].second->geometry().intersects(top[j].second->geometry()))
                << top[i].first << " and " << top[j].first;
    }
    // The panel lies over the log, as designed, and holds all of its controls.
    EXPECT_EQ(w->fOption->geometry(), w->rIRC->geometry());
    // A child's geometry is given in the panel's coordinates, so it is compared with the panel's
    // rect() and not with its place in the window.
    for (QWidget* inside : {static_cast<QWidget*>(w->tName), static_cast<QWidget*>(w->cbConnect),
                            static_cast<QWidget*>(w->cbFont), static_cast<QWidget*>(w->tBBSFontSize),
                            static_cast<QWidget*>(w->Label2)})
        EXPECT_TRUE(w->fOption->rect().contains(inside->geometry())) << inside->metaObject()->className();
}

namespace {

// The log's entries with text, oldest first, as "kind nick|text".
QStringList LoggedLines(fMain& w)
{
    QStringList lines;
    // Entry 0 is the newest, so counting down to it gives the lines in the order they were logged.
    for (int i = ChatLog::LogEntriesCount - 1; i >= 0; --i) {
        const LogEntry& e = w.chatLog().Entry(i);
        // Slots without text are skipped. The padding of the nickname and NUL characters in the
        // text are taken out, so tests can compare plain strings.
        if (!e.text.isEmpty())
            lines << QString::number(e.kind) + u' ' + e.nick.trimmed() + u'|' + QString(e.text).remove(QChar(0));
    }
    return lines;
}

// Plays four starts over one state folder. Unload writes the session and the next Load reads it,
// so the order of the two is what the test depends on.
TEST_F(Window, TheNextStartShowsTheLastLinesAsEarlierOnesAndTheWindowWhereItWas)
{
    storeNick("alice");
    make();
    w->Load();
    channelLine("bob", "\x1B$B$3$s$K$A$O\x1B(B");
    w->show();
    w->setGeometry(40, 50, 640, 420);
    // Lets the move and the new size take effect before Unload stores them.
    QApplication::processEvents();
    w->Unload();
    const QString session = folder.filePath("state/parlavo/session.json");
    ASSERT_TRUE(QFile::exists(session));
    // Only the owner may read and write the file, as it holds conversations. Qt reports the
    // owner's rights a second time as those of the current user, hence the four flags.
    EXPECT_EQ(QFile::permissions(session), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);

    // make destroys the old window first and then builds the new one on the same folder.
    make();
    w->Load();
    const QStringList lines = LoggedLines(*w);
    const qsizetype mark = lines.indexOf(QStringLiteral("3 SYSTEMMSG|―――――― ここまでが前回のログです ――――――"));
    // indexOf gives -1 when the separating line is missing, and 0 would mean that nothing was
    // restored above it.
    ASSERT_GE(mark, 1) << lines.join(u'\n').toStdString();
    // The last run's lines in the notice colour, in order; this run's below the mark.
    EXPECT_EQ(lines.mid(0, mark), (QStringList{"1 SYSTEMMSG|接続しています...", "1 SYSTEMMSG|ログインしています...",
                                               "1 bob|こんにちは"}));
    // The same two start-up messages now have kind 3, the kind of live system lines; their
    // restored copies above the mark have kind 1.
    EXPECT_EQ(lines.mid(mark + 1, 2), (QStringList{"3 SYSTEMMSG|接続しています...", "3 SYSTEMMSG|ログインしています..."}));
    EXPECT_EQ(w->geometry(), QRect(40, 50, 640, 420));

    // A third start still has the first run's lines, not the mark, and each line once.
    w->Unload();
    make();
    w->Load();
    const QStringList third = LoggedLines(*w);
    EXPECT_EQ(third.count(QStringLiteral("1 bob|こんにちは")), 1);
    // The second run's mark is not stored with its lines; otherwise one more would pile up with
    // each start.
    EXPECT_EQ(third.count(QStringLiteral("3 SYSTEMMSG|―――――― ここまでが前回のログです ――――――")), 1);

    // Maximised, it comes back maximised, and its normal size is kept beneath.
    w->show();
    w->setWindowState(Qt::WindowMaximized);
    QApplication::processEvents();
    w->Unload();
    make();
    w->Load();
    EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
    w->show();
    // Leaving the maximised state brings out the normal size from before. Had the session stored
    // the maximised size alone, 640 by 420 would be lost.
    w->setWindowState(Qt::WindowNoState);
    QApplication::processEvents();
    EXPECT_EQ(w->size(), QSize(640, 420));
}

// The first run leaves a session file behind, so that the second, with History=0, has something it
// could wrongly read or overwrite.
TEST_F(Window, HistoryOffNeitherReadsNorWritesTheSession)
{
    storeNick("alice");
    make();
    w->Load();
    channelLine("bob", "kept");
    w->Unload();
    const QString session = folder.filePath("state/parlavo/session.json");
    QFile f(session);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();

    storeNick("alice", "History=0\r\n");
    make();
    w->Load();
    channelLine("carol", "not kept");
    // The setting concerns the file only: the running log still takes new lines.
    EXPECT_TRUE(LoggedLines(*w).contains(QStringLiteral("0 carol|not kept")));
    EXPECT_FALSE(LoggedLines(*w).join(u'\n').contains(QStringLiteral("bob"))) << "the earlier line was read";
    w->Unload();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Unload with the history off must leave the old session byte for byte as it was, neither
    // emptied nor removed.
    EXPECT_EQ(f.readAll(), before);
}

} // namespace

namespace {

// A line that cannot be sent must not be lost or look as if it had been said, and the user must
// learn why.
TEST_F(Window, ALineTypedBeforeConnectingIsRefusedWhereTheUserLooksAndStaysInTheBox)
{
    make();
    w->Load(); // the first run: the panel over the log, nothing connected
    ASSERT_TRUE(w->fOption->isVisible());
    w->tSend->setFocus();
    w->tSend->setText(QStringLiteral("こんにちは"));
    QTest::keyClick(w->tSend, Qt::Key_Return);
    EXPECT_EQ(w->tSend->text(), QStringLiteral("こんにちは"));
    // Entry 0 is the newest, so the error is the last thing logged. The panel covers the log at
    // this point, which is why the tooltip has to say it too.
    const LogEntry& newest = w->chatLog().Entry(0);
    EXPECT_EQ(newest.text, QStringLiteral("エラー:接続されていません!"));
    EXPECT_EQ(newest.kind, LogKindError);
    EXPECT_FALSE(LoggedLines(*w).join(u'\n').contains(QStringLiteral("こんにちは"))) << "logged as if said";
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("エラー:接続されていません!"));
    EXPECT_TRUE(irc.sent.isEmpty());

    // Connected, the same Enter sends it, once the server has registered us.
    w->cbConnect->click();
    // The connection is open but not yet registered. The box is emptied, so the line has been
    // taken, and it is held back until the server's 001.
    QTest::keyClick(w->tSend, Qt::Key_Return);
    EXPECT_TRUE(w->tSend->text().isEmpty());
    EXPECT_FALSE(irc.sent.contains("privmsg")) << "it waits for the welcome";
    irc.Receive(":srv 001 user :Welcome\r\n");
    // The message leaves in ISO-2022-JP and returns to ASCII before the line ends. The command is
    // compared in lower case, as the program sends it.
    EXPECT_TRUE(irc.sent.contains("privmsg #Ostrova :\x1b$B$3$s$K$A$O\x1b(B\r\n")) << irc.sent.toStdString();
}

} // namespace

// The find bar belongs to the log, so while the panel lies over the log it must not open out of
// sight and take the focus.
TEST_F(Window, FindingWaitsWhileThePanelCoversTheLog)
{
    make();
    w->Load();
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    ASSERT_TRUE(w->fOption->isVisible());
    w->tName->setFocus();
    QTest::keyClick(w->tName, Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(w->rIRC->FindBar()->isVisible());
    EXPECT_TRUE(w->tName->hasFocus());

    QTest::keyClick(w->tName, Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_FALSE(w->fOption->isVisible());
    // The same keys work once the panel is closed, so it was the panel that held them back and not
    // a missing shortcut.
    QTest::keyClick(w->tSend, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(w->rIRC->FindBar()->isVisible());
    // The panel opened over an open find field closes the field.
    QTest::keyClick(w->rIRC->FindBar()->Field(), Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_TRUE(w->fOption->isVisible());
    EXPECT_FALSE(w->rIRC->FindBar()->isVisible());
}

namespace {

TEST_F(Window, LogFilesOnKeepsEveryLineInTheDaysFileAndOffKeepsNone)
{
    const QString logs = folder.filePath("state/parlavo/logs");
    storeNick("alice");
    make();
    w->Load();
    channelLine("bob", "not on disk");
    w->SaveSession();
    // With the setting left out not even the folder is created, although the session has just been
    // saved.
    EXPECT_FALSE(QFileInfo::exists(logs));

    // The INI file is rewritten while the first window still exists; the new setting is read by
    // the window that the next lines build.
    storeNick("alice", "LogFiles=1\r\n");
    make();
    w->Load();
    channelLine("bob", "on disk");
    w->SaveSession();
    // A file is named after its day, "2001-02-03.log" for instance, so the test builds the name
    // from the current date.
    QFile day(logs + '/' + QDate::currentDate().toString(u"yyyy-MM-dd") + ".log");
    ASSERT_TRUE(day.open(QIODevice::ReadOnly)) << day.fileName().toStdString();
    const QString text = QString::fromUtf8(day.readAll());
    // With the multiline option ^ and $ match at line ends, so the whole line must be the time,
    // the nickname and the text, without padding.
    EXPECT_TRUE(text.contains(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d bob on disk$", QRegularExpression::MultilineOption)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(" SYSTEMMSG 接続しています...\n")));
    // The first run's line was said while the files were off and must not slip into the day's file
    // through the restored log.
    EXPECT_FALSE(text.contains(QStringLiteral("not on disk")));
    EXPECT_FALSE(text.contains(QStringLiteral("前回のログです"))) << "the separating line is this start's only";
}

} // namespace

namespace {

// Completion works from the channel's present members: joins and parts count, and the user's own
// name is left out.
TEST_F(Window, TabCompletesTheChannelsMembersButNotTheUser)
{
    storeNick("alice");
    make();
    w->Load();
    irc.Receive(":srv 001 alice :Welcome\r\n:srv 376 alice :End\r\n:alice!~USERNAME@h JOIN :#Ostrova\r\n");
    // The marks @ and + before a name show rank and are not part of it; "+hamada" is completed as
    // "hamada".
    irc.Receive(":srv 353 alice = #Ostrova :@alice hanako +hamada Bob\r\n:srv 366 alice #Ostrova :End\r\n");
    // carol joins and Bob leaves after the list was sent, so a completion that used only the list
    // would fail the cases for "hi c" and "b".
    irc.Receive(":carol!u@h JOIN :#Ostrova\r\n:Bob!u@h PART #Ostrova\r\n");
    w->show();
    w->tSend->setFocus();
    // A name that opens the line gets a colon and a blank, one further in just a blank. "ha" fits
    // two members, so Tab goes through them in alphabetical order and the third one starts over.
    const struct {
        const char* typed;
        std::vector<const char*> tabs; // the box after each Tab
    } cases[] = {
        {"ha", {"hamada: ", "hanako: ", "hamada: "}},
        {"hi c", {"hi carol "}},
        {"al", {"al"}},  // the user is no one to complete
        {"b", {"b"}},    // gone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        w->tSend->setText(QString::fromUtf8(c.typed));
        for (const char* after : c.tabs) {
            // The box is not set again between the Tabs, so each one goes on from the completion
            // before it.
            QTest::keyClick(w->tSend, Qt::Key_Tab);
            EXPECT_EQ(w->tSend->text(), QString::fromUtf8(after));
        }
    }
}

} // namespace

namespace {

QStringList Items(const QListWidget* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

TEST_F(Window, TheMemberListBesideTheLogShowsWhoIsHereAndHidesAgain)
{
    storeNick("alice");
    make();
    w->Load();
    w->show();
    irc.Receive(":srv 376 alice :End\r\n:alice!u@h JOIN #Ostrova\r\n"
                ":srv 353 alice = #Ostrova :@alice bob +carol\r\n:srv 366 alice #Ostrova :End\r\n");
    // The log's place before the list opens; the last line of the test expects it back unchanged.
    const QRect log = w->rIRC->geometry();
    EXPECT_TRUE(w->lMembers->isHidden());
    ASSERT_FALSE(w->lvMembers->isHidden());
    EXPECT_FALSE(w->lvMembers->geometry().intersects(w->lLvSetting->geometry()));
    EXPECT_FALSE(w->lvMembers->geometry().intersects(w->lStatus->geometry()));

    QTest::mouseClick(w->lvMembers, Qt::LeftButton);
    ASSERT_FALSE(w->lMembers->isHidden());
    // Members with @ come first, then those with +, then the rest, so bob stands after carol.
    EXPECT_EQ(Items(w->lMembers), (QStringList{"@alice", "+carol", "bob"}));
    // The list takes its room from the log's right side: the log becomes narrower, the two do not
    // overlap, and the right edge stays where it was.
    EXPECT_LT(w->rIRC->width(), log.width());
    EXPECT_FALSE(w->rIRC->geometry().intersects(w->lMembers->geometry()));
    EXPECT_EQ(w->lMembers->geometry().right(), log.right());

    // It follows the channel; a name chosen in it goes into the message box.
    irc.Receive(":bob!u@h NICK :bobby\r\n:dave!u@h JOIN #Ostrova\r\n:carol!u@h PART #Ostrova\r\n");
    QCoreApplication::processEvents(); // the list is rebuilt once after a burst
    // bob goes on as bobby, dave has come and carol has left, which makes three names again and
    // the 3 in the caption.
    EXPECT_EQ(Items(w->lMembers), (QStringList{"@alice", "bobby", "dave"}));
    EXPECT_EQ(w->windowTitle(), "Quivera 雑談プラグイン(3人)");
    // Emits the signal that a double click or Enter would cause. Row 1 is bobby, and the name goes
    // in with the colon and blank of an address.
    emit w->lMembers->itemActivated(w->lMembers->item(1));
    EXPECT_EQ(w->tSend->text(), "bobby: ");

    QTest::mouseClick(w->lvMembers, Qt::LeftButton);
    EXPECT_TRUE(w->lMembers->isHidden());
    EXPECT_EQ(w->rIRC->geometry(), log);
}

} // namespace

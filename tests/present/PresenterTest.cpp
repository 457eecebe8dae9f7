// The presenter: when a channel line reaches the desktop's notifications, and what they say.
#include "base/Pictures.h"
#include "present/Presenter.h"
#include "support/FakeClock.h"
#include "support/FakeNotificationService.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks what a Presenter hands on when IRC events arrive, with fakes standing in for the window,
// the clock and the desktop's notification service. Events go in through Report; what comes out is
// recorded by the fakes: log lines, attention requests and tray pictures in Window, popups in the
// notification service. The fixture keeps one presenter for a whole test, so a test that runs
// several cases clears the records it compares between them.
class Window final : public ChatWindow {
public:
    void AddLog(const QString& nick, const QString& text, LogKind) override { logs.push_back(nick + u'|' + text); }
    void SetStatus(const QString&) override {}
    void SetCaption(const QString&) override {}
    bool WindowVisible() const override { return visible; }
    void TrayModify(int iconIndex, const QString&) override { pictures.push_back(iconIndex); }
    void AddDebugLine(const QString&) override {}
    void RequestAttention() override { ++attention; }

    void StoreNick(const QString& nick) override { stored.push_back(nick); }

    QStringList logs;
    QStringList stored;
    int attention = 0;
    std::vector<int> pictures;
    bool visible = false;
};

class PresenterTest : public ::testing::Test {
protected:
    PresenterTest() { presenter.SetOwnNick(&nick); }

    FakeClock clock;
    Window window;
    FakeNotificationService notifications;
    Notifier notifier{notifications, clock};
    Markup::Switches markup;
    QString nick = QStringLiteral("alice");
    // Declared last because it is built from window, notifier and markup, and members are built in
    // declaration order; notifier follows its service and clock for the same reason.
    Presenter presenter{window, notifier, markup};
};

TEST_F(PresenterTest, AChannelLineIsNotifiedOnlyWhileTheWindowIsAway)
{
    // Ends some of the messages below: the notification text is expected without it, while the log
    // keeps the text with it.
    const QString nul(1, QChar(0));
    const struct {
        const char* name;
        bool visible;
        // The second switch is formatting and the third mentions. With formatting off, a colour
        // code loses its control character and its digits stay, giving "04red"; with it on, the
        // bold marks around ALICE vanish, and the name matches alice in spite of its case.
        Markup::Switches markup;
        bool ownNickKnown;
        IrcEvent::ChannelMessage message;
        std::vector<FakeNotificationService::Shown> shown;
        int attention = 0; // the window manager's hint, for a shown window
    } cases[] = {
        {"shown window", true, {}, true, {"bob!u@h", "bob", "#Ostrova", "alice: hi" + nul, false}, {}, 1},
        {"shown window, someone else named", true, {}, true, {"bob!u@h", "bob", "#Ostrova", "carol: hi" + nul, false}, {}},
        {"shown window, mentions off", true, {true, true, false}, true, {"bob!u@h", "bob", "#Ostrova", "alice: hi", false}, {}},
        {"hidden", false, {}, true, {"bob!u@h", "bob", "#Ostrova", "hi" + nul, false}, {{"bob", "hi", false}}},
        {"names the user", false, {}, true, {"bob!u@h", "bob", "#Ostrova", "\x02" "ALICE\x02: hi" + nul, false},
         {{"bob（あなた宛て）", "ALICE: hi", true}}},
        {"mentions off", false, {true, true, false}, true, {"bob!u@h", "bob", "#Ostrova", "alice: hi", false},
         {{"bob", "alice: hi", false}}},
        {"formatting kept", false, {true, false, true}, true, {"bob!u@h", "bob", "#Ostrova", "\x03" "04red", false},
         {{"bob", "04red", false}}},
        {"no nickname yet", false, {}, false, {"bob!u@h", "bob", "#Ostrova", "alice: hi", false}, {{"bob", "alice: hi", false}}},
        {"an action", false, {}, true, {"bob!u@h", "bob", "#Ostrova", "waves at alice" + nul, true},
         {{"bob（あなた宛て）", "＊waves at alice", true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A full interval passes before each case, so none is held back for coming too soon after
        // the last.
        clock.now += NotifyIntervalMs;
        notifications.shown.clear();
        window.logs.clear();
        window.attention = 0;
        window.visible = c.visible;
        markup = c.markup;
        presenter.SetOwnNick(c.ownNickKnown ? &nick : nullptr);
        presenter.Report(c.message);
        EXPECT_EQ(notifications.shown, c.shown);
        EXPECT_EQ(window.attention, c.attention);
        // Logged the same either way.
        EXPECT_EQ(window.logs, QStringList{"bob|" + (c.message.action ? "＊" : QString()) + c.message.text});
    }
}

TEST_F(PresenterTest, ThePictureTellsOfEveryPrivmsgWhileTheWindowIsAway)
{
    for (const bool visible : {true, false}) {
        window.visible = visible;
        window.pictures.clear();
        presenter.Report(IrcEvent::PrivmsgReceived{"bob!u@h", "alice"});
        presenter.Report(IrcEvent::ChannelNotice{"bob!u@h", "bob", "#Ostrova", "n"});
        // Two reports give one picture at most: the private line sets it while the window is
        // hidden, the notice adds none.
        EXPECT_EQ(window.pictures, visible ? std::vector<int>{} : std::vector<int>{TrayIconNewMessage});
    }
    EXPECT_TRUE(notifications.shown.empty()) << "neither a private line nor a notice is notified";
}

} // namespace

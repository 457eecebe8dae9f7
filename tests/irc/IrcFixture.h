// The IRC client wired to a fake socket, fake clock and timers, reporting to the real presenter on a
// window that records what it is told.
#pragma once

#include "irc/IrcClient.h"
#include "jisconv/JisConv.h"
#include "present/Presenter.h"
#include "support/FakeClock.h"
#include "support/FakeNotificationService.h"
#include "support/FakeSocket.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <vector>

// A line as the window received it, with the fake clock's tick at that moment for the tests that
// check timing.
struct LogLine {
    QString nick;
    QString text;
    LogKind kind;
    uint32_t tick;
    // The tick is left out, so expected lines can be written without knowing when they are logged.
    bool operator==(const LogLine& o) const { return nick == o.nick && text == o.text && kind == o.kind; }
};

// GoogleTest finds this by its name and uses it in failure messages. It prints the tick too,
// although the comparison ignores it.
inline void PrintTo(const LogLine& l, std::ostream* os)
{
    *os << "{" << l.nick.toStdString() << ", " << l.text.toStdString() << ", " << int(l.kind) << " @" << l.tick << "}";
}

class RecordingWindow final : public ChatWindow {
public:
    explicit RecordingWindow(FakeClock& clock) : clock_(clock) {}
    void AddLog(const QString& nick, const QString& text, LogKind kind) override
    {
        logs.push_back({nick, text, kind, clock_.now});
    }
    void SetStatus(const QString& text) override { statuses.push_back(text); }
    void SetCaption(const QString& caption) override { captions.push_back(caption); }
    bool WindowVisible() const override { return visible; }
    void TrayModify(int iconIndex, const QString& text) override { trayCalls.push_back({iconIndex, text}); }
    void AddDebugLine(const QString& line) override { debugLines.push_back(line); }
    void StoreNick(const QString& nick) override { storedNicks.push_back(nick); }

    std::vector<LogLine> logs;
    QStringList storedNicks;
    QStringList statuses;
    QStringList captions;
    QStringList debugLines;
    std::vector<std::pair<int, QString>> trayCalls;
    bool visible = true;

private:
    FakeClock& clock_;
};

// Keeps what the client reports and hands it on.
class RecordingEvents final : public IrcEvents {
public:
    explicit RecordingEvents(IrcEvents& next) : next_(next) {}
    void Report(const IrcEvent::Any& event) override
    {
        all.push_back(event);
        next_.Report(event);
    }
    template <class E>
    std::vector<E> Of() const
    {
        std::vector<E> found;
        for (const IrcEvent::Any& event : all)
            if (const E* e = std::get_if<E>(&event))
                found.push_back(*e);
        return found;
    }
    // The channel messages as sender and text.
    std::vector<std::pair<QString, QString>> ChannelMessages() const
    {
        std::vector<std::pair<QString, QString>> found;
        for (const IrcEvent::ChannelMessage& m : Of<IrcEvent::ChannelMessage>())
            found.push_back({m.nick, m.text});
        return found;
    }

    std::vector<IrcEvent::Any> all;

private:
    IrcEvents& next_;
};

class IrcFixture : public ::testing::Test {
protected:
    IrcFixture()
    {
        tError.SetEnabled(true);
        presenter.SetOwnNick(&irc.MyNick);
        // Retries at their planned times, without the spread; the back-off tests check the spread.
        irc.connection().SetRandom([](uint32_t) { return 0u; });
        irc.connection().SetHostLookup(nullptr); // "irc.test" is no name to ask a resolver about
        socket.onSent = [this](const QByteArray& data) { AnswerProbe(data); };
    }

    // The server answers our PINGs as a real one does: in a later turn of the event loop.
    void AnswerProbe(const QByteArray& data)
    {
        if (data.startsWith("PING :" + SendQueue::ProbeWord.toLatin1()))
            clock.At(clock.now, [this, token = data.sliced(6)] { Receive(":srv PONG srv :" + token); });
    }
    // Lets the send queue's window empty, so that the next lines leave at once.
    void Settle()
    {
        if (irc.connection().queue().Unacknowledged() > 0)
            irc.connection().ProbeServer();
        clock.PumpEvents();
    }
    // Pumps until the send queue has let out everything (the server answering each probe).
    void Drain()
    {
        for (int turn = 0; turn < 100000 && irc.connection().queue().Waiting() > 0; ++turn)
            clock.PumpEvents();
    }
    // What was sent, our own PINGs left out.
    QByteArray SentWithoutProbes() const
    {
        QByteArray out;
        for (const QByteArray& line : socket.sent.split('\n'))
            if (!line.isEmpty() && !line.startsWith("PING :" + SendQueue::ProbeWord.toLatin1()))
                out += line + '\n';
        return out;
    }
    // Forgets what was sent without letting waiting lines out.
    void ClearSentKeepingQueue()
    {
        socket.sent.clear();
        socket.sends.clear();
    }
    void ClearSent()
    {
        Settle();
        socket.sent.clear();
        socket.sends.clear();
    }

    // Connects with a server that accepts after acceptAfterMs and registers us (001, so the send
    // queue is open), and forgets what the login did.
    void ConnectAndLogIn(uint32_t acceptAfterMs = 5)
    {
        socket.onConnectCalled = [this, acceptAfterMs] { clock.At(clock.now + acceptAfterMs, [this] { socket.Accept(); }); };
        irc.MyNick = QStringLiteral("me");
        irc.connection().ConnectIrc();
        ASSERT_EQ(socket.State(), Socket::StateConnected);
        socket.onConnectCalled = nullptr;
        Receive(":srv 001 me :Welcome");
        Forget();
    }
    void Forget()
    {
        ClearSent();
        ui.logs.clear();
        ui.statuses.clear();
        ui.captions.clear();
        ui.debugLines.clear();
        ui.trayCalls.clear();
        ui.storedNicks.clear();
        events.all.clear();
        notifications.shown.clear();
    }
    // Each line received as its own arrival, CR LF added.
    void Receive(const QByteArray& line) { socket.Receive(line + "\r\n"); }
    void ReceiveText(const QString& line)
    {
        QByteArray bytes;
        UnicodeToJis(line, bytes);
        Receive(bytes);
    }

    FakeClock clock;
    FakeTimer tError{clock, 500};
    FakeTimer tRetry{clock, 30000};
    FakeSocket socket;
    RecordingWindow ui{clock};
    FakeNotificationService notifications;
    Notifier notifier{notifications, clock};
    Markup::Switches markup;
    Presenter presenter{ui, notifier, markup};
    RecordingEvents events{presenter};
    IrcClient irc{socket, tError, tRetry, clock, events, QStringLiteral("irc.test"), QLocale(QLocale::Japanese, QLocale::Japan)};
};

// Received text ends in this character, so expected values append it.
inline const QString Nul(1, QChar(0));

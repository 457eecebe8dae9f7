// Fuzz target: arbitrary server bytes through the IRC receiver, router and presenter on a fake socket.
#include "FuzzCheck.h"
#include "irc/IrcClient.h"
#include "present/Presenter.h"
#include "support/FakeClock.h"
#include "support/FakeSocket.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr int MaxNesting = 8; // deep enough for the order rules, shallow enough for the stack
// Between inputs: long enough for the CTCP guard to forget the last input's answers.
constexpr uint32_t InputGapMs = 1u << 20;

class NullWindow final : public ChatWindow {
public:
    void AddLog(const QString&, const QString&, LogKind) override {}
    void SetStatus(const QString&) override {}
    void SetCaption(const QString&) override {}
    bool WindowVisible() const override { return visible; }
    void TrayModify(int, const QString&) override {}
    void AddDebugLine(const QString&) override {}
    void StoreNick(const QString&) override {}
    bool visible = false;
};

class NullNotifications final : public NotificationService {
public:
    void Notify(const QString&, const QString&, bool) override {}
};

// The client and what it stands on do not depend on the input: built once, and each input
// arrives on a connection of its own, as a reconnection would see it.
struct Client {
    Client()
    {
        irc.MyNick = QStringLiteral("me");
        presenter.SetOwnNick(&irc.MyNick);
        tError.SetEnabled(true);
    }

    void NewConnection()
    {
        clock.now += InputGapMs;
        tRetry.SetEnabled(false);
        socket.state = Socket::StateConnected;
        irc.MyNick = QStringLiteral("me"); // an input may have the server rename us
        irc.connection().onNewConnection(); // what a new connection forgets
        socket.sent.clear();
        socket.sends.clear();
        socket.taken.clear();
        socket.incoming.clear();
    }

    FakeClock clock;
    FakeTimer tError{clock, 500};
    FakeTimer tRetry{clock, 30000};
    FakeSocket socket;
    NullWindow ui;
    NullNotifications notifications;
    Notifier notifier{notifications, clock};
    Markup::Switches markup;
    Presenter presenter{ui, notifier, markup};
    IrcClient irc{socket, tError, tRetry, clock, presenter, QStringLiteral("irc.test"), QLocale(QLocale::Japanese)};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Client c;
    c.NewConnection();
    FakeClock& clock = c.clock;
    FakeSocket& socket = c.socket;

    // The first byte picks the chunk size, so lines are also cut between CR and LF; each next
    // chunk is due at once, so it arrives inside the pump of a reply when there is one.
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype chunk = input.isEmpty() ? 1 : qsizetype(uint8_t(input[0]) % 64) + 1;
    c.ui.visible = !input.isEmpty() && (uint8_t(input[0]) & 0x80);
    qsizetype at = 1;
    int depth = 0;
    std::function<void()> deliver;
    deliver = [&] {
        if (at >= input.size() || depth >= MaxNesting)
            return;
        const QByteArray piece = QByteArray::fromRawData(input.constData() + at, std::min(chunk, input.size() - at));
        at += chunk;
        clock.At(clock.now, [&deliver] { deliver(); });
        if (socket.state == Socket::StateClosed) // 433 closed it: the server talks on
            socket.state = Socket::StateConnected;
        ++depth;
        socket.Receive(piece);
        --depth;
    };
    while (at < input.size()) {
        deliver();
        clock.PumpEvents();
        ++clock.now;
    }
    clock.PumpEvents(); // runs what deliver left scheduled while it is still in scope

    // What went back to the server: whole lines only, never a CR or LF inside one, and none
    // longer than a line may be.
    for (size_t i = 0; i < socket.sends.size(); ++i) {
        const QByteArray& piece = socket.sends[i];
        Check(i % 2 == 1 ? piece == "\r\n" : !piece.contains('\r') && !piece.contains('\n'));
        Check(i % 2 == 1 || piece.size() + 2 <= MaxIrcLineBytes);
    }
    Check(c.irc.receiver().PendingBytesForTests().size() <= MaxReceivedLineBytes + 1);
    return 0;
}

// The host link against a fake socket and clock: the bounded connect, registration, line framing, ending.
#include "plugin/PluginLink.h"
#include "support/FakeClock.h"
#include "support/FakeSocket.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <string>
#include <vector>

namespace {

// JOIN and BBS with their spaces take 9 bytes, the name takes 14 as seven double-byte characters
// of code page 932, and CR LF takes 2, which makes 25. Spelling out the bytes keeps the expected
// value independent of the encoder.
const QByteArray Registration = QByteArray::fromHex("4A 4F 49 4E 20 42 42 53 20 8E 47 92 6B 83 76 83 89 83 4F 83 43 83 93 0D 0A");

// Runs a link on a fake socket and clock and records what it reports: shows counts the requests to
// show the window, lines keeps the host's lines, and each end adds its kind to endings and its
// text to ends. Tests drive the link by changing the socket directly or by scheduling the change
// on the clock.
class PluginLinkTest : public ::testing::Test {
protected:
    PluginLinkTest()
    {
        link.onHostLine = [this](const QString& line) { lines << line; };
    }

    FakeSocket socket;
    FakeClock clock;
    int shows = 0;
    std::vector<std::string> ends;
    std::vector<PluginEnd> endings;
    QStringList lines;
    // Declared last because it is given socket and clock and its callbacks write to the members
    // above. Members are built in order of declaration and destroyed in reverse, so those outlive
    // the link.
    PluginLink link{socket, clock, [this] { ++shows; }, [this](PluginEnd end, const char* why) {
        endings.push_back(end);
        ends.emplace_back(why);
    }};
};

TEST_F(PluginLinkTest, RegistersOnceTheHostAccepts)
{
    ASSERT_EQ(Registration.size(), 25);
    // PluginConnect does its waiting inside the call, so the host's answer has to be scheduled
    // beforehand.
    clock.At(1500, [this] { socket.Accept(); });
    link.PluginConnect();
    EXPECT_TRUE(ends.empty());
    EXPECT_EQ(socket.connectCalls, 1);
    EXPECT_EQ(socket.lastHost, "127.0.0.1");
    EXPECT_EQ(socket.lastPort, 6918);
    EXPECT_EQ(socket.sent, Registration);
    EXPECT_EQ(socket.sends.size(), 1u) << "one SendData call for the whole line";
    // The wait ends as soon as the connection is seen and does not run on to its limit.
    EXPECT_EQ(clock.now, 1500u);
}

TEST_F(PluginLinkTest, EndsAtTheFirstCheckAfter2000ms)
{
    struct Case {
        const char* what;
        uint32_t start;
        bool refused;
    };
    // The third case starts 256 ms before a 32-bit counter wraps, so the clock stands at 1764 when
    // the wait ends. Only the unsigned difference from the start gives the 2020 ms that passed.
    for (const Case& c : {Case{"no answer", 0, false}, Case{"refused", 0, true},
                          Case{"across the counter's wrap", 0xFFFFFF00u, false}}) {
        FakeSocket s;
        FakeClock k;
        k.now = c.start;
        // The socket is in its error state from the connect call on, yet this does not shorten the
        // wait: the end comes at 2020 ms as in the other cases.
        if (c.refused)
            s.onConnectCalled = [&s] { s.state = Socket::StateError; };
        std::vector<std::string> why;
        PluginLink l(s, k, [] {}, [&why](PluginEnd end, const char* w) {
            EXPECT_EQ(end, PluginEnd::NoHost);
            why.emplace_back(w);
        });
        l.PluginConnect();
        ASSERT_EQ(why.size(), 1u) << c.what;
        EXPECT_NE(why[0].find("no host"), std::string::npos) << why[0];
        EXPECT_EQ(k.now - c.start, 2020u) << c.what << ": exactly 2000 ms still waits";
        EXPECT_TRUE(s.sent.isEmpty()) << c.what;
        EXPECT_EQ(s.state, Socket::StateClosed) << c.what;
    }
}

TEST_F(PluginLinkTest, ClosesAnOpenSocketBeforeConnecting)
{
    // A socket in its error state is not closed yet, so it needs one close before the new connect.
    socket.state = Socket::StateError;
    clock.At(20, [this] { socket.Accept(); });
    link.PluginConnect();
    EXPECT_EQ(socket.closeCalls, 1);
    EXPECT_EQ(socket.connectCalls, 1);
}

TEST_F(PluginLinkTest, HostLineDuringTheWaitIsHandledAtOnce)
{
    // Both steps happen in one clock event, so the line arrives before PluginConnect gets to
    // register. Showing the window must not wait for the registration, and the registration must
    // still go out.
    clock.At(100, [this] {
        socket.Accept();
        socket.Receive("OPTION\r\n");
    });
    link.PluginConnect();
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(socket.sent, Registration);
}

TEST_F(PluginLinkTest, HostClosingDuringTheWaitEndsWithoutRegistering)
{
    // When the wait looks at the socket again, it has already been accepted and closed, so the
    // closing must be reported once and as HostClosed.
    clock.At(100, [this] {
        socket.Accept();
        socket.PeerClose();
    });
    link.PluginConnect();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(endings[0], PluginEnd::HostClosed) << "a normal end, not a host that never answered";
    EXPECT_TRUE(socket.sent.isEmpty());
    EXPECT_EQ(clock.now, 100u) << "returns at once, without waiting out the 2000 ms";
}

TEST_F(PluginLinkTest, FramesHostLines)
{
    struct Case {
        const char* what;
        std::vector<QByteArray> chunks;
        QStringList lines;
        int shows;
        QByteArray left;
    };
    // A line asks for the window when its first four characters are exactly OPTI, so OPTIONAL
    // counts while Opti and a line with a leading space do not. Every complete line is passed on
    // either way. In the last case 雑 is 8E 47 and 談 is 92 6B, both split between chunks, so
    // decoding has to work on joined bytes.
    const Case cases[] = {
        {"one line", {"OPTION\r\n"}, {"OPTION"}, 1, ""},
        {"split across chunks", {"OP", "TI", "ON\r", "\n"}, {"OPTION"}, 1, ""},
        {"two lines and an empty one in one chunk", {"OPTI\r\n\r\nOPTIONAL\r\n"}, {"OPTI", "", "OPTIONAL"}, 2, ""},
        {"lower case", {"opti\r\nOpti\r\n"}, {"opti", "Opti"}, 0, ""},
        {"shorter than four", {"OPT\r\nOP\r\nO\r\n"}, {"OPT", "OP", "O"}, 0, ""},
        {"other lines", {"JOIN x\r\n OPTI\r\n"}, {"JOIN x", " OPTI"}, 0, ""},
        {"no CR LF yet", {"OPTI"}, {}, 0, "OPTI"},
        {"lone CR and LF do not end a line", {"OPTI\rA\nB"}, {}, 0, "OPTI\rA\nB"},
        {"lone CR and LF stay inside the line", {"OPTI\rA\n", "\r\n"}, {"OPTI\rA\n"}, 1, ""},
        {"many lines in one chunk", {QByteArray("OPTI\r\n").repeated(100000) + "OPT"},
         QStringList(100000, QStringLiteral("OPTI")), 100000, "OPT"},
        {"a double-byte character split between chunks", {"\x8e", "G\x92", "k\r\n"}, {"雑談"}, 0, ""},
    };
    for (const Case& c : cases) {
        // Each case gets new objects, since bytes left without a line end would otherwise join the
        // next case's first line.
        FakeSocket s;
        FakeClock k;
        int shown = 0;
        QStringList got;
        PluginLink l(s, k, [&shown] { ++shown; }, [](PluginEnd, const char*) {});
        l.onHostLine = [&got](const QString& line) { got << line; };
        for (const QByteArray& chunk : c.chunks)
            s.Receive(chunk);
        EXPECT_EQ(got, c.lines) << c.what;
        EXPECT_EQ(shown, c.shows) << c.what;
        EXPECT_EQ(l.PluginBufferForTests(), c.left) << c.what;
    }
}

TEST(PluginLinkNesting, DataArrivingInsideAHandlerKeepsTheOrder)
{
    // Showing the window may pump events, and with them the socket's next data.
    FakeSocket socket;
    FakeClock clock;
    int shows = 0;
    QStringList lines;
    PluginLink nested(socket, clock, [&] {
        // Only the first show delivers more data, while the outer call still has "second" to hand
        // out. The new bytes must queue behind it, and the unfinished "fou" must wait for "rth".
        if (shows++ == 0)
            socket.Receive("third\r\nfou");
    }, [](PluginEnd, const char*) {});
    nested.onHostLine = [&](const QString& line) { lines << line; };
    socket.Receive("OPTI first\r\nsecond\r\n");
    socket.Receive("rth\r\n");
    EXPECT_EQ(lines, QStringList({"OPTI first", "second", "third", "fourth"}));
    EXPECT_TRUE(nested.PluginBufferForTests().isEmpty());
}

TEST_F(PluginLinkTest, OverlongLineIsDroppedUpToItsLineEnd)
{
    // The limit counts the line's bytes without its CR LF: 4 for OPTI plus limit - 4 is exactly
    // the limit.
    const qsizetype limit = PluginLink::PluginLineLimit;
    // At the limit a line still counts.
    socket.Receive("OPTI" + QByteArray(limit - 4, 'x') + "\r\n");
    EXPECT_EQ(shows, 1);

    // One byte over, in one chunk and in many; the CR LF itself split between chunks.
    socket.Receive("OPTI" + QByteArray(limit - 3, 'y') + "\r\nOPTI\r\n");
    // The long line begins with OPTI too, so the count would be 3 if it were not dropped. The
    // short line after it in the same chunk must still count.
    EXPECT_EQ(shows, 2);
    socket.Receive("OPTI" + QByteArray(40000, 'z'));
    socket.Receive(QByteArray(40000, 'z'));
    EXPECT_LE(link.PluginBufferForTests().size(), limit);
    // The chunk ends on the CR, so the link has to remember it while dropping; otherwise the LF in
    // the next chunk would not end the long line.
    socket.Receive(QByteArray(70000, 'z') + "\r");
    EXPECT_LE(link.PluginBufferForTests().size(), limit);
    socket.Receive("\nOPTI");
    // The LF has ended the dropped line, but the new OPTI has no line end yet and must not count.
    EXPECT_EQ(shows, 2);
    socket.Receive("!\r\n");
    EXPECT_EQ(shows, 3);
    EXPECT_EQ(lines.back(), "OPTI!");
    EXPECT_TRUE(link.PluginBufferForTests().isEmpty());
}

TEST_F(PluginLinkTest, HostClosingEndsAtOnceAndNothingElse)
{
    clock.At(20, [this] { socket.Accept(); });
    link.PluginConnect();
    socket.PeerClose();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(endings[0], PluginEnd::HostClosed);
    EXPECT_NE(ends[0].find("closed"), std::string::npos) << ends[0];
    // rfind with position 0 returns 0 only if the text starts with that name.
    EXPECT_NE(ends[0].rfind("parlavo", 0), 0u) << "the program's name is the caller's to add: " << ends[0];
    EXPECT_EQ(socket.state, Socket::StateClosed);
    EXPECT_EQ(shows, 0);
    EXPECT_EQ(socket.sent, Registration) << "nothing is sent at the end";
}

TEST_F(PluginLinkTest, SendsOnlyWhileTheLinkIsUp)
{
    struct Case {
        int state;
        bool sent;
    };
    for (const Case& c : {Case{Socket::StateClosed, false}, Case{Socket::StateConnecting, false},
                          Case{Socket::StateError, false}, Case{Socket::StateOpen, true},
                          Case{Socket::StateConnected, true}}) {
        // The socket is shared by all cases, so bytes from an earlier send have to be cleared
        // first.
        socket.sent.clear();
        socket.state = c.state;
        link.PluginSend(QStringLiteral("雑"));
        // PluginSend encodes 雑 as 8E 47 and adds the CR LF itself. In the three states without a
        // link the text is dropped and not kept for later.
        EXPECT_EQ(socket.sent, c.sent ? QByteArray("\x8e\x47\r\n") : QByteArray()) << "state " << c.state;
    }
}

} // namespace

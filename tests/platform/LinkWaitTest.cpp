// The bounded wait for a link: when it ends, and how, on the fake clock.
#include "platform/LinkWait.h"
#include "support/FakeClock.h"
#include "support/FakeSocket.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Times are milliseconds after the clock's first count.
struct Case {
    const char* what;
    uint32_t clockStart;
    uint32_t startedBefore;           // the limit runs from this long before the clock's first count
    bool waitsAtLimit;
    std::optional<uint32_t> upAt;     // the socket comes up in the first pump at or after this
    std::optional<uint32_t> stopAt;   // stopped() holds from this on
    std::optional<uint32_t> reachAt;  // reached() holds from this on
    LinkWaitEnd end;
    uint32_t endsAt;
};

TEST(LinkWait, EndsOnTheLinkOnItsCallersWordOrAtItsLimit)
{
    const Case cases[] = {
        {"up inside the wait", 1000, 0, false, 150, {}, {}, LinkWaitEnd::Up, 160},
        {"never up: ends once the limit has passed", 1000, 0, false, {}, {}, {}, LinkWaitEnd::TimedOut, 500},
        {"never up, the limit itself still waiting", 1000, 0, true, {}, {}, {}, LinkWaitEnd::TimedOut, 520},
        {"up in the pump that reaches the limit", 1000, 0, false, 500, {}, {}, LinkWaitEnd::Up, 500},
        {"the limit runs from a start taken earlier", 1000, 490, false, {}, {}, {}, LinkWaitEnd::TimedOut, 20},
        {"the counter wraps during the wait", 0xFFFFFF00u, 0, false, {}, {}, {}, LinkWaitEnd::TimedOut, 500},
        {"stopped by a handler, before the socket is looked at", 1000, 0, false, 200, 200, {}, LinkWaitEnd::Stopped,
         200},
        {"reached although the socket is closed again", 1000, 0, false, {}, {}, 300, LinkWaitEnd::Up, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock clock;
        clock.now = c.clockStart;
        FakeSocket socket;
        socket.state = Socket::StateConnecting;
        if (c.upAt)
            clock.At(c.clockStart + *c.upAt, [&] { socket.state = Socket::StateConnected; });
        const auto from = [&clock, &c](std::optional<uint32_t> at) {
            return [&clock, &c, at] { return at && ElapsedMs(c.clockStart, clock.now) >= *at; };
        };
        const LinkWaitEnd end = WaitForLink(socket, clock, c.clockStart - c.startedBefore,
                                            {.pollMs = 20, .limitMs = 500, .waitsAtLimit = c.waitsAtLimit},
                                            from(c.stopAt), from(c.reachAt));
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(ElapsedMs(c.clockStart, clock.now), c.endsAt);
    }
}

} // namespace

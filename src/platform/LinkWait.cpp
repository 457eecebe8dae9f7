// The bounded wait for a link to come up (see LinkWait.h).
#include "platform/LinkWait.h"

// Each round sleeps, pumps, then checks stop, link and limit in that order, so a link found late
// still beats the timeout.
LinkWaitEnd WaitForLink(const Socket& socket, Clock& clock, uint32_t start, const LinkWait& wait,
                        const std::function<bool()>& stopped, const std::function<bool()>& reached)
{
    for (;;) {
        clock.SleepMs(wait.pollMs);
        clock.PumpEvents();
        if (stopped && stopped())
            return LinkWaitEnd::Stopped;
        if ((reached && reached()) || socket.IsUp())
            return LinkWaitEnd::Up;
        // The unsigned difference survives the counter's wrap: start 0xFFFFFFF0 and count 0x10
        // give 32 ms.
        const uint32_t elapsed = ElapsedMs(start, clock.TickCount());
        if (wait.waitsAtLimit ? elapsed > wait.limitMs : elapsed >= wait.limitMs)
            return LinkWaitEnd::TimedOut;
    }
}

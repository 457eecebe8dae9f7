// The bounded wait for a link to come up that both links make after Connect(): sleep, pump events
// (the socket's own Connect handler, and whatever else is due, runs inside), look again.
#pragma once

#include "platform/Clock.h"
#include "platform/Socket.h"

#include <cstdint>
#include <functional>

struct LinkWait {
    int pollMs;
    uint32_t limitMs;
    // false: the wait ends once limitMs have passed; true: exactly limitMs still waits.
    bool waitsAtLimit;
};

enum class LinkWaitEnd { Up, Stopped, TimedOut };

// start is the clock's count the limit runs from (a caller may take it before Connect()). After
// each pump, before the socket is looked at: stopped() ends the wait without the link (a handler
// inside the pump ended it), reached() counts as the link although the socket no longer says it
// is up (a handler inside the pump had the link and closed it again).
LinkWaitEnd WaitForLink(const Socket& socket, Clock& clock, uint32_t start, const LinkWait& wait,
                        const std::function<bool()>& stopped = {}, const std::function<bool()>& reached = {});

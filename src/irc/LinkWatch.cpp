// The link watch: the welcome's time limit, the PING after a silence, the limit on its answer.
#include "irc/LinkWatch.h"

#include "platform/Clock.h"

// Turns tick counts into verdicts: until the welcome only the time since the connect counts,
// afterwards only the silence since the server was last heard. Nothing here sends or closes; the
// caller acts on what Check returns.
void LinkWatch::Connected(uint32_t now)
{
    active_ = true;
    welcomed_ = false;
    probed_ = false;
    connectedAt_ = heardAt_ = now;
}

void LinkWatch::Welcomed(uint32_t now)
{
    welcomed_ = true;
    Heard(now);
}

void LinkWatch::Heard(uint32_t now)
{
    heardAt_ = now;
    probed_ = false;
}

LinkWatch::Verdict LinkWatch::Check(uint32_t now)
{
    if (!active_)
        return Verdict::Fine;
    if (!welcomed_) {
        if (ElapsedMs(connectedAt_, now) < timings_.welcomeMs)
            return Verdict::Fine;
        active_ = false;
        return Verdict::NoWelcome;
    }
    const uint32_t silent = ElapsedMs(heardAt_, now);
    // Tested before the probe: with the defaults, a first check 130 s into a silence gives
    // NoAnswer without a Probe.
    if (silent >= timings_.silenceMs + timings_.answerMs) {
        active_ = false;
        return Verdict::NoAnswer;
    }
    if (silent >= timings_.silenceMs && !probed_) {
        probed_ = true;
        return Verdict::Probe;
    }
    return Verdict::Fine;
}

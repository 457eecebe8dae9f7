// Whether the server is still there: a welcome in time, and an answer after a silence.
#pragma once

#include <cstdint>

struct LinkTimings {
    uint32_t welcomeMs = 90000; // from the connect to the welcome (001)
    uint32_t silenceMs = 60000; // silence from the server before we ask with a PING
    uint32_t answerMs = 60000;  // then, the time it has to say anything at all
};

// A frozen link says nothing and raises no error: TCP keeps a connection whose peer has gone
// quiet for hours. Checked on a steady tick.
class LinkWatch {
public:
    enum class Verdict { Fine, Probe, NoWelcome, NoAnswer };

    explicit LinkWatch(LinkTimings timings = {}) : timings_(timings) {}

    void Connected(uint32_t now);
    void Welcomed(uint32_t now);
    void Heard(uint32_t now);
    void Stopped() { active_ = false; }
    // Probe once per silence; NoWelcome and NoAnswer once, and the watch stops.
    Verdict Check(uint32_t now);
    const LinkTimings& Timings() const { return timings_; }

private:
    LinkTimings timings_;
    bool active_ = false;
    bool welcomed_ = false;
    bool probed_ = false;
    uint32_t connectedAt_ = 0;
    uint32_t heardAt_ = 0;
};

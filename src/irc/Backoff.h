// How long to wait before the next connection attempt.
#pragma once

#include <cstdint>
#include <functional>

// The first failures in a row wait the usual 30 s; a server that stays away is asked less and
// less often, up to every 10 minutes, and a welcome starts over. Each wait gets a spread of a
// few seconds, so that copies of the program behind one address do not come back in step
// (servers throttle a host that reconnects too fast).
class Backoff {
public:
    static constexpr uint32_t DefaultBaseMs = 30000;
    static constexpr int SteadyFailures = 5;  // failures in a row that still wait the base
    static constexpr uint32_t CeilingFactor = 20; // 10 minutes for the base of 30 s
    static constexpr uint32_t SpreadDivisor = 6;  // 5 s for the base of 30 s

    // random(n) gives a number in [0, n).
    explicit Backoff(std::function<uint32_t(uint32_t)> random, uint32_t baseMs = DefaultBaseMs)
        : random_(std::move(random)), baseMs_(baseMs)
    {
    }

    // One more failure in a row; the wait before the next attempt.
    uint32_t Failed();
    // The wait that Failed() planned, without its spread.
    uint32_t PlannedMs() const { return planned_; }
    void Succeeded() { failures_ = 0; }
    int Failures() const { return failures_; }
    uint32_t BaseMs() const { return baseMs_; }
    uint32_t CeilingMs() const { return baseMs_ * CeilingFactor; }
    uint32_t SpreadMs() const { return baseMs_ / SpreadDivisor; }

private:
    std::function<uint32_t(uint32_t)> random_;
    uint32_t baseMs_;
    int failures_ = 0;
    uint32_t planned_ = 0;
};

// The fake clock's event pump.
#include "support/FakeClock.h"

#include <QVarLengthArray>
#include <algorithm>

void FakeClock::PumpEvents()
{
    ++pumps;
    // Actions and timers may schedule or pump again; take what is due now, in due order.
    for (;;) {
        auto it = std::min_element(actions_.begin(), actions_.end(),
                                   [](const Action& a, const Action& b) { return a.due < b.due; });
        if (it == actions_.end() || int32_t(now - it->due) < 0)
            break;
        auto fn = std::move(it->fn);
        actions_.erase(it);
        fn();
    }
    // A handler may add or remove timers; the few there are stay on the stack.
    const QVarLengthArray<FakeTimer*, 8> timers(timers_.begin(), timers_.end());
    for (FakeTimer* t : timers) {
        if (std::find(timers_.begin(), timers_.end(), t) == timers_.end())
            continue;
        if (t->enabled_ && int32_t(now - t->due_) >= 0) {
            t->due_ = now + uint32_t(t->interval_);
            if (t->onTimer)
                t->onTimer();
        }
    }
}

void FakeClock::At(uint32_t t, std::function<void()> fn)
{
    actions_.push_back({t, std::move(fn)});
}

void FakeClock::RunFor(uint32_t ms, uint32_t stepMs)
{
    const uint32_t end = now + ms;
    while (int32_t(end - now) > 0) {
        now += std::min(stepMs, end - now);
        PumpEvents();
    }
}

FakeTimer::FakeTimer(FakeClock& clock, int intervalMs) : clock_(clock), interval_(intervalMs)
{
    clock_.timers_.push_back(this);
}

FakeTimer::~FakeTimer()
{
    std::erase(clock_.timers_, this);
}

void FakeTimer::SetEnabled(bool on)
{
    if (on && !enabled_)
        due_ = clock_.now + uint32_t(interval_);
    enabled_ = on;
}

// An event with one subscriber: bound once by the object that handles it, cleared when that object goes.
#pragma once

#include <cassert>
#include <functional>
#include <utility>

// Assigning a handler binds it; assigning nullptr (or {}) unbinds. A second handler bound over
// a first would unhook the first without a word, so debug builds stop there.
template <typename Signature>
class Event {
public:
    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    template <typename F>
    Event& operator=(F&& handler)
    {
        std::function<Signature> next(std::forward<F>(handler));
        assert((!next || !handler_) && "an event has one subscriber: unbind the first before binding another");
        handler_ = std::move(next);
        return *this;
    }

    explicit operator bool() const { return bool(handler_); }

    template <typename... Args>
    decltype(auto) operator()(Args&&... args) const
    {
        return handler_(std::forward<Args>(args)...);
    }

private:
    std::function<Signature> handler_;
};

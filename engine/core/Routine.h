#pragma once
// Timed routines as C++20 coroutines:
//
//   Routine ZoomOutDelay() { co_await Seconds(0.2f); ... }
//   StartRoutine(ZoomOutDelay());
//
// A routine runs at once up to its first wait. It belongs to the component that started it and
// ends when that component's object is deactivated or destroyed.
#include <cstdint>
#include <exception>
#include <utility>

#include "engine/core/Coroutine.h"

namespace hf {

struct NextFrame {};                // resume in the next frame, after Update
struct Seconds {                    // resume once this much game (scaled) time has passed
    explicit Seconds(float s) : seconds(s) {}
    float seconds;
};
struct EndOfFrame {};               // resume at the end of this frame, after it has been drawn

enum class WaitKind { None, NextFrame, Seconds, EndOfFrame };

class Routine {
public:
    struct promise_type;
    using Handle = coro::coroutine_handle<promise_type>;

    template <WaitKind K>
    struct Awaiter {
        float seconds = 0;
        bool await_ready() const noexcept { return false; }
        void await_suspend(Handle h) noexcept {
            h.promise().waitKind = K;
            h.promise().waitSeconds = seconds;
        }
        void await_resume() const noexcept {}
    };

    struct promise_type {
        WaitKind waitKind = WaitKind::None;
        float waitSeconds = 0;
        std::exception_ptr error;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        coro::suspend_always initial_suspend() noexcept { return {}; }
        coro::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }

        Awaiter<WaitKind::NextFrame> await_transform(NextFrame) noexcept { return {}; }
        Awaiter<WaitKind::Seconds> await_transform(Seconds s) noexcept { return {s.seconds}; }
        Awaiter<WaitKind::EndOfFrame> await_transform(EndOfFrame) noexcept { return {}; }
    };

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (h_) h_.destroy();
    }

    Handle Release() { return std::exchange(h_, {}); }
    explicit operator bool() const { return static_cast<bool>(h_); }

private:
    Handle h_;
};

// Identifies a started routine so that it can be stopped.
struct RoutineId {
    uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
};

}  // namespace hf

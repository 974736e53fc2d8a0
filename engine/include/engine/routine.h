// Deferred routines on C++20 coroutines.
//
//   Routine Countdown() { for (int i = 0; i < 3; ++i) { Show(i); co_await Wait(1); } }
//   StartRoutine(Countdown());
//
// The first step runs at once, inside StartRoutine. A routine resumes between the frame
// updates and the late updates once its wait (in game time) is over or the next frame has
// come. Routines belong to an owner (a behaviour) and are destroyed, never resumed, when
// the owner goes away or when they are stopped.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <vector>

namespace eng {

class RoutineScheduler;

class Routine {
public:
    struct promise_type {
        double wakeAt = 0;
        uint64_t wakeFrame = 0;  // nonzero: resume on this frame or later
        RoutineScheduler* scheduler = nullptr;
        Routine get_return_object() { return Routine{std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    Handle release() {
        auto h = h_;
        h_ = {};
        return h;
    }
    bool valid() const { return bool(h_); }

private:
    Handle h_;
};

// Waits `seconds` of game time (0 or less: resumes at the next resume pass).
struct Wait {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

// Resumes in the next frame's resume pass.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

// A handle for stopping a routine; stays harmless after the routine has ended.
struct RoutineHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
};

class RoutineScheduler {
public:
    ~RoutineScheduler();
    // Runs the first step at once; returns an empty handle if it finished in that step.
    RoutineHandle Start(Routine r, const void* owner);
    void Stop(RoutineHandle h);
    void StopOwner(const void* owner);
    void StopAll();
    bool IsRunning(RoutineHandle h) const;
    // Resumes every routine whose wait is over at game time `now` in frame `frame`.
    void ResumeDue(double now, uint64_t frame);
    size_t count() const;  // routines still running

    double now() const { return now_; }
    uint64_t frame() const { return frame_; }
    void SetClock(double now, uint64_t frame) {
        now_ = now;
        frame_ = frame;
    }

private:
    struct Entry {
        uint64_t id;
        const void* owner;
        Routine::Handle h;
        uint64_t pass;               // the resume pass in which it last suspended
        bool running = false;        // inside resume(): must not be destroyed now
        bool stopRequested = false;  // stopped while running; destroyed when it suspends
    };
    void ResumeAt(size_t index);
    void Sweep();  // frees stopped and finished routines once nothing is running
    std::vector<Entry> live_;
    uint64_t nextId_ = 1;
    uint64_t pass_ = 0;
    double now_ = 0;
    uint64_t frame_ = 0;
    int depth_ = 0;  // nesting of resume() calls
};

}  // namespace eng

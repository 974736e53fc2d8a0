// Deferred routines: a small scheduler of coroutine handles keyed by owner.
//
// Entries are never erased while any routine is running (a routine may start or stop
// others, or itself); they are marked and swept once the outermost resume returns, so
// indices stay valid through a whole resume pass.
#include "engine/routine.h"

#include <algorithm>

namespace eng {

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        if (h_) h_.destroy();
        h_ = o.h_;
        o.h_ = {};
    }
    return *this;
}

Routine::~Routine() {
    if (h_) h_.destroy();
}

void Wait::await_suspend(Routine::Handle h) const noexcept {
    auto& p = h.promise();
    p.wakeFrame = 0;
    p.wakeAt = (p.scheduler ? p.scheduler->now() : 0.0) + double(seconds);
}

void NextFrame::await_suspend(Routine::Handle h) const noexcept {
    auto& p = h.promise();
    p.wakeFrame = (p.scheduler ? p.scheduler->frame() : 0) + 1;
}

RoutineScheduler::~RoutineScheduler() { StopAll(); }

void RoutineScheduler::ResumeAt(size_t index) {
    Routine::Handle h = live_[index].h;
    live_[index].running = true;
    ++depth_;
    h.resume();
    --depth_;
    Entry& e = live_[index];  // the vector may have grown meanwhile
    e.running = false;
    e.pass = pass_;
    if (h.done()) e.stopRequested = true;
}

void RoutineScheduler::Sweep() {
    if (depth_ > 0) return;
    size_t out = 0;
    for (size_t i = 0; i < live_.size(); ++i) {
        if (live_[i].stopRequested) {
            live_[i].h.destroy();
        } else {
            if (out != i) live_[out] = live_[i];
            ++out;
        }
    }
    live_.resize(out);
}

RoutineHandle RoutineScheduler::Start(Routine r, const void* owner) {
    Routine::Handle h = r.release();
    if (!h) return {};
    h.promise().scheduler = this;
    const uint64_t id = nextId_++;
    const size_t index = live_.size();
    live_.push_back({id, owner, h, pass_});
    ResumeAt(index);
    const bool alive = !live_[index].stopRequested;
    Sweep();
    return alive ? RoutineHandle{id} : RoutineHandle{};
}

void RoutineScheduler::Stop(RoutineHandle h) {
    if (!h) return;
    for (Entry& e : live_)
        if (e.id == h.id) e.stopRequested = true;
    Sweep();
}

void RoutineScheduler::StopOwner(const void* owner) {
    bool any = false;
    for (Entry& e : live_)
        if (e.owner == owner) e.stopRequested = any = true;
    if (any) Sweep();
}

void RoutineScheduler::StopAll() {
    for (Entry& e : live_) e.stopRequested = true;
    Sweep();
}

bool RoutineScheduler::IsRunning(RoutineHandle h) const {
    if (!h) return false;
    return std::any_of(live_.begin(), live_.end(), [&](const Entry& e) { return e.id == h.id && !e.stopRequested; });
}

size_t RoutineScheduler::count() const {
    return size_t(std::count_if(live_.begin(), live_.end(), [](const Entry& e) { return !e.stopRequested; }));
}

void RoutineScheduler::ResumeDue(double now, uint64_t frame) {
    now_ = now;
    frame_ = frame;
    ++pass_;
    // Routines started or re-suspended during this pass carry this pass's number and
    // wait for the next one.
    const size_t n = live_.size();
    for (size_t i = 0; i < n; ++i) {
        const Entry& e = live_[i];
        if (e.pass >= pass_ || e.stopRequested || e.running) continue;
        const auto& p = e.h.promise();
        const bool ready = p.wakeFrame ? frame >= p.wakeFrame : now >= p.wakeAt;
        if (ready) ResumeAt(i);
    }
    Sweep();
}

}  // namespace eng

// Deferred routines: a small scheduler of coroutine handles keyed by owner.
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

RoutineHandle RoutineScheduler::Start(Routine r, const void* owner) {
    Routine::Handle h = r.release();
    if (!h) return {};
    h.promise().scheduler = this;
    const uint64_t id = nextId_++;
    live_.push_back({id, owner, h, pass_, true, false});
    const uint64_t outer = current_;
    current_ = id;
    h.resume();
    current_ = outer;
    auto it = std::find_if(live_.begin(), live_.end(), [id](const Entry& e) { return e.id == id; });
    if (it == live_.end()) return {};
    it->running = false;
    if (h.done() || it->stopRequested) {
        Finish(size_t(it - live_.begin()));
        return {};
    }
    it->pass = pass_;
    return RoutineHandle{id};
}

void RoutineScheduler::Finish(size_t index) {
    Routine::Handle h = live_[index].h;
    live_.erase(live_.begin() + std::ptrdiff_t(index));
    h.destroy();
}

void RoutineScheduler::Stop(RoutineHandle h) {
    if (!h) return;
    for (size_t i = 0; i < live_.size(); ++i) {
        if (live_[i].id != h.id) continue;
        if (live_[i].running) {
            live_[i].stopRequested = true;  // destroyed once it suspends
        } else {
            Finish(i);
        }
        return;
    }
}

void RoutineScheduler::StopOwner(const void* owner) {
    for (size_t i = live_.size(); i-- > 0;) {
        if (live_[i].owner != owner) continue;
        if (live_[i].running) live_[i].stopRequested = true;
        else Finish(i);
    }
}

void RoutineScheduler::StopAll() {
    for (size_t i = live_.size(); i-- > 0;) {
        if (live_[i].running) live_[i].stopRequested = true;
        else Finish(i);
    }
}

bool RoutineScheduler::IsRunning(RoutineHandle h) const {
    if (!h) return false;
    return std::any_of(live_.begin(), live_.end(),
                       [&](const Entry& e) { return e.id == h.id && !e.stopRequested; });
}

void RoutineScheduler::ResumeDue(double now, uint64_t frame) {
    now_ = now;
    frame_ = frame;
    ++pass_;
    // Collect first: routines started or re-suspended during this pass wait for the next one.
    std::vector<uint64_t> due;
    for (const Entry& e : live_) {
        if (e.pass >= pass_ || e.stopRequested) continue;
        const auto& p = e.h.promise();
        const bool ready = p.wakeFrame ? frame >= p.wakeFrame : now >= p.wakeAt;
        if (ready) due.push_back(e.id);
    }
    for (uint64_t id : due) {
        auto it = std::find_if(live_.begin(), live_.end(), [id](const Entry& e) { return e.id == id; });
        if (it == live_.end() || it->stopRequested) continue;
        it->running = true;
        Routine::Handle h = it->h;
        const uint64_t outer = current_;
        current_ = id;
        h.resume();
        current_ = outer;
        it = std::find_if(live_.begin(), live_.end(), [id](const Entry& e) { return e.id == id; });
        if (it == live_.end()) continue;
        it->running = false;
        it->pass = pass_;
        if (h.done() || it->stopRequested) Finish(size_t(it - live_.begin()));
    }
    // Routines stopped while another one ran are dropped here.
    for (size_t i = live_.size(); i-- > 0;)
        if (live_[i].stopRequested && !live_[i].running) Finish(i);
}

}  // namespace eng

// Engine core figures: a named message delivered to a behaviour, and resuming 10,000
// waiting routines in one pass.
#include <chrono>
#include <cstdio>

#include "engine/scene.h"

using namespace eng;
using Clock = std::chrono::steady_clock;

namespace {

// Each handler does next to nothing, so the send benchmark mostly times the lookup and the call.
// Only UpDateLap is sent; the other entries give the lookup names to pass over.
struct Target : Cloneable<Target, Behaviour> {
    int hits = 0;
    int lap = 0;
    void Ping() { ++hits; }
    void UpDateLap(int l) { lap = l; }
    void Other1() {}
    void Other2() {}
    const MessageTable& Messages() const override {
        // Built once, on the first call, so later sends reuse the same table.
        static const MessageTable t = {Handler("Other1", &Target::Other1), Handler("Other2", &Target::Other2),
                                       Handler("Ping", &Target::Ping), Handler("UpDateLap", &Target::UpDateLap)};
        return t;
    }
};

struct Waiter : Cloneable<Waiter, Behaviour> {
    long long* resumed = nullptr;
    // Loops forever, adding one per resume. The resumed pointer must be set before the first
    // resume, as it is dereferenced unchecked.
    Routine Run() {
        for (;;) {
            co_await NextFrame();
            ++*resumed;
        }
    }
};

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

}  // namespace

int main() {
    {
        Engine engine;
        Object& o = engine.CreateObject("Music");
        // Three behaviours on the target, like the sound object.
        o.Add<Target>();
        o.Add<Target>();
        Target& t = o.Add<Target>();
        const int n = 2'000'000;
        auto a = Clock::now();
        for (int i = 0; i < n; ++i) engine.Send(&o, "UpDateLap", i);
        auto b = Clock::now();
        std::printf("message_send_ns %.1f ns\n", Seconds(a, b) * 1e9 / n);
        // The sends carry 0 to n - 1, so the last behaviour must end up holding 1,999,999;
        // otherwise the run exits with 1.
        if (t.lap != n - 1) return 1;
    }
    {
        Engine engine;
        long long resumed = 0;
        Object& o = engine.CreateObject("w");
        auto& w = o.Add<Waiter>();
        w.resumed = &resumed;
        // All the routines belong to one behaviour and share one counter.
        for (int i = 0; i < 10'000; ++i) w.StartRoutine(w.Run());
        engine.Frame(1.0f / 60.0f);  // warm up
        const int frames = 100;
        auto a = Clock::now();
        for (int i = 0; i < frames; ++i) engine.Frame(1.0f / 60.0f);
        auto b = Clock::now();
        std::printf("routines_resume_10k_ms %.3f ms\n", Seconds(a, b) * 1e3 / frames);
        // At least 10,000 × 100 = 1,000,000 resumes are required. It is a lower bound because
        // resumes in the warm-up frame count too.
        if (resumed < 10'000LL * frames) return 1;
    }
    return 0;
}

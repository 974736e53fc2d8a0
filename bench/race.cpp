// Race benchmark: the autopilot driving the player's car round Mountain Valley in
// "CarScene", set up by the game's own scene registry, in two runs:
//
// 1. Rendered: a 1280 x 720 offscreen EGL context (Mesa's software renderer) with the
//    Renderer and the drawing GUI, systems in the order the app's headless path adds
//    them (input, physics, renderer, GUI, audio in loopback). A frame is Engine::Frame at
//    1/60 s plus glFinish, so llvmpipe's rasteriser threads are done with it: physics,
//    behaviours, drawing, the HUD and the audio mix all count. Timed over 20 s of racing
//    after the intro (ended by a tap of Return, as a player would) and the countdown.
// 2. Simulated: the same drive without any GL context or renderer, the GUI pass running
//    undrawn (the HUD's buttons are how the autopilot's keys reach the car) and audio in
//    loopback, as a headless run has it; also once with no audio at all, to show what the
//    mix costs. Simulated seconds per wall second over 150 s of racing; the scene set-up,
//    the intro and the countdown are not timed.
//
// Prints:
//   race_frame_ms_median, race_frame_ms_p99   rendered frames
//   race_peak_rss_mb                          VmHWM after the rendered run
//   race_sim_realtime_ratio                   run 2, audio in loopback
//   race_sim_realtime_ratio_noaudio           run 2, no audio
//   race_threads                              LP_NUM_THREADS, else the CPU count
//   race_mem_<stage>_{rss,anon,file,heap}_mb  the rendered run's memory at each stage:
//                                             start, context (the GL context made),
//                                             systems (renderer and drawing GUI added),
//                                             loaded (audio and the scene), first_frame,
//                                             racing (after the countdown) and end;
//                                             resident, its anonymous and file-backed
//                                             parts, and the heap malloc hands out
//   race_mem_mesh_{cpu,gpu}_mb, race_mem_texture_{cpu,gpu}_mb
//                                             live meshes' and textures' data at the end,
//                                             CPU side and GPU copies (process memory too
//                                             on llvmpipe)
// and, for context, the frame's main-thread CPU time, the renderer's draw calls and
// triangles (the last frame's, and medians over the timed frames with the shadow passes'
// share), how often the scenery's shadow map was redrawn, and how far the car got (checkpoints passed), so a car stuck
// against a rail cannot pass for a fast simulation.
//
// With BENCH_RACE_ONLY=sim-phases (never by default, so the figures above stay as they
// were) a third simulated run with audio times the frame's phases through the engine's
// phase observer and prints, per simulated second, race_sim_phase_ms_<phase>: input,
// fixed (FixedUpdate), physics, update, routines, late, render, gui_audio (the GUI pass,
// then every system's EndFrame, where the audio mix is rendered) and end (destruction,
// scene loads); then the same without audio gives race_sim_phase_ms_gui_noaudio, the GUI
// pass alone. The clock reads cost a little, so the total is a bit above the plain run.
// race_sim_floor_ratio is 1000 ms over the physics phase's ms per simulated second: the
// ratio a frame with nothing but the physics step in it would reach.
//
// BENCH_RACE_ONLY=render | sim | sim-noaudio | sim-phases runs just that part (for perf record);
// BENCH_RACE_SCREENSHOT=file.png saves the last rendered frame.
#include <epoxy/gl.h>
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "content/scenes/RaceScene.h"
#include "content/scenes/Scenes.h"
#include "engine/audio.h"
#include "engine/gui.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/scene.h"
#include "engine/store.h"
#include "game/player/AutoPilot.h"
#include "game/player/MyCar.h"
#include "game/visuals/CarCamera.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr float kDt = 1.0f / 60.0f;      // the headless app's frame time
constexpr double kRenderedSeconds = 20;  // timed racing, rendered run
constexpr double kSimSeconds = 150;      // timed racing, simulated run
constexpr double kSettleSeconds = 3;     // after "Go!": the car gets going first

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5));
    return v[i];
}

// A field of /proc/self/status (or /proc/self/smaps_rollup) in MB; -1 when missing.
double ProcFieldMb(const char* file, const char* field) {
    std::ifstream in(file);
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::strtod(line.c_str() + n + 1, nullptr) / 1024.0;
    return -1;
}

// Peak resident set of the process in MB, from /proc/self/status.
double PeakRssMb() { return ProcFieldMb("/proc/self/status", "VmHWM"); }

// Where the rendered run's memory stands at one point: resident now, the part of it that
// is anonymous (heap, llvmpipe's buffers) and file pages (mapped libraries, libLLVM's
// code), and the heap malloc hands out.
struct MemPoint {
    const char* name;
    double rssMb = 0, anonMb = 0, fileMb = 0, heapMb = 0;
};

MemPoint MemNow(const char* name) {
    MemPoint m{name};
    m.rssMb = ProcFieldMb("/proc/self/status", "VmRSS");
    m.anonMb = ProcFieldMb("/proc/self/status", "RssAnon");
    m.fileMb = ProcFieldMb("/proc/self/status", "RssFile");
    const struct mallinfo2 mi = mallinfo2();
    m.heapMb = double(mi.uordblks + mi.hblkhd) / (1024.0 * 1024.0);
    return m;
}

// The stored settings a first start leaves behind: three laps (the start-up's default),
// car 0, manual gears, and the shadow distance the start-up stores as "Quality Settings".
void FillStore(eng::SettingsStore& store) {
    store.SetInt("NumberofLap", 3);
    store.SetInt("CarNumber", 0);
    store.SetInt("SelectedTrack", 0);
    store.SetInt("tranmission", 0);
    store.SetInt("Quality Settings", int(eng::RenderSettings{}.shadowDistance));
}

// One race engine: the systems in the app's order, CarScene loaded through the game's
// registry with the autopilot on.
struct Race {
    std::unique_ptr<eng::OffscreenContext> context;  // outlives the engine (GPU resources)
    eng::SettingsStore store{""};
    std::optional<eng::Engine> engine;
    eng::Input* input = nullptr;
    eng::Renderer* renderer = nullptr;
    std::vector<MemPoint> memory;  // the rendered run's stages inside Open

    bool Open(bool render, eng::AudioMode audio) {
        if (render) {
            std::string why;
            context = eng::OffscreenContext::Create({.width = kWidth, .height = kHeight}, &why);
            if (!context) {
                std::fprintf(stderr, "bench_race: no offscreen context: %s\n", why.c_str());
                return false;
            }
            memory.push_back(MemNow("context"));
        }
        engine.emplace();
        eng::Engine& e = *engine;
        e.headless = true;
        FillStore(store);
        e.SetStore(&store);
        input = &e.AddSystem<eng::Input>();
        input->SetScreenSize(kWidth, kHeight);
        input->SetPlatform("Linux");
        e.AddSystem<eng::PhysicsWorld>();
        if (render)
            renderer = &e.AddSystem<eng::Renderer>(
                eng::RenderDef{.width = kWidth, .height = kHeight, .framebuffer = context->framebuffer()});
        eng::Gui& gui = e.AddSystem<eng::Gui>();
        if (render && !gui.StartDrawing()) {
            std::fprintf(stderr, "bench_race: the GUI cannot draw\n");
            return false;
        }
        if (render) memory.push_back(MemNow("systems"));
        e.AddSystem<eng::Audio>(e, eng::AudioDef{.mode = audio});
        content::SetRaceSceneOptions({.autopilot = true});
        content::RegisterScenes(e);
        const int scene = e.SceneIndexOf("CarScene");
        if (scene < 0) {
            std::fprintf(stderr, "bench_race: no CarScene\n");
            return false;
        }
        e.LoadSceneNow(scene);
        return true;
    }

    void Frame() {
        engine->Frame(kDt);
        if (renderer) glFinish();
    }

    // Ends the intro with a tap of Return, runs the countdown to "Go!" and lets the car
    // get going. False when the race never starts.
    bool StartRacing() {
        input->SetKey("Return", true);
        Frame();
        input->SetKey("Return", false);
        for (int i = 0; i < 60 * 30 && !MyCar::Go; ++i) Frame();
        if (!CarCamera::gameRunning || !MyCar::Go) {
            std::fprintf(stderr, "bench_race: the race did not start\n");
            return false;
        }
        for (int i = 0; i < int(kSettleSeconds / kDt); ++i) Frame();
        return true;
    }

    ~Race() {
        if (engine) engine->Shutdown();
        engine.reset();
    }
};

// How far the player's car got along the line of checkpoints the autopilot follows,
// sampled every frame: segments passed in race direction.
struct Progress {
    AutoPilot* pilot = nullptr;
    int last = -1, passed = 0;
    static constexpr int kSegments = 124;  // Mountain Valley's checkpoints
    void Sample() {
        if (!pilot) return;
        const int seg = pilot->segment();
        if (seg < 0) return;
        if (last >= 0) {
            const int d = ((seg - last) % kSegments + kSegments) % kSegments;
            if (d < kSegments / 2) passed += d;
        }
        last = seg;
    }
};

struct RenderResult {
    std::vector<double> frameMs, mainCpuMs;
    std::vector<double> triangles, shadowTriangles, drawCalls, shadowRedraws;  // per frame
    eng::RenderStats stats{};
    int checkpoints = 0;
    std::vector<MemPoint> memory;  // at the stages of the run
    eng::AssetMemory assets{};     // meshes and textures at the end of the run
    bool ok = false;
};

RenderResult RunRendered() {
    RenderResult r;
    r.memory.push_back(MemNow("start"));
    Race race;
    if (!race.Open(true, eng::AudioMode::Loopback)) return r;
    r.memory.insert(r.memory.end(), race.memory.begin(), race.memory.end());
    r.memory.push_back(MemNow("loaded"));
    race.Frame();
    r.memory.push_back(MemNow("first_frame"));
    if (!race.StartRacing()) return r;
    r.memory.push_back(MemNow("racing"));
    Progress progress{race.engine->FindFirst<AutoPilot>()};
    progress.Sample();
    const int frames = int(kRenderedSeconds / kDt);
    r.frameMs.reserve(size_t(frames));
    for (int i = 0; i < frames; ++i) {
        const double cpu0 = ThreadCpuMs();
        const auto t0 = Clock::now();
        race.Frame();
        r.frameMs.push_back(Ms(Clock::now() - t0));
        r.mainCpuMs.push_back(ThreadCpuMs() - cpu0);
        const eng::RenderStats& st = race.renderer->stats();
        r.triangles.push_back(double(st.triangles));
        r.shadowTriangles.push_back(double(st.shadowTriangles));
        r.drawCalls.push_back(double(st.drawCalls + st.shadowDrawCalls));
        r.shadowRedraws.push_back(st.shadowMapRedrawn ? 1.0 : 0.0);
        progress.Sample();
    }
    r.memory.push_back(MemNow("end"));
    r.assets = eng::MeasureAssetMemory();
    r.stats = race.renderer->stats();
    r.checkpoints = progress.passed;
    if (const char* shot = std::getenv("BENCH_RACE_SCREENSHOT")) race.renderer->SaveScreenshot(shot);
    r.ok = true;
    return r;
}

struct SimResult {
    double ratio = 0;
    int checkpoints = 0;
    bool ok = false;
};

SimResult RunSimulated(eng::AudioMode audio) {
    SimResult r;
    Race race;
    if (!race.Open(false, audio) || !race.StartRacing()) return r;
    Progress progress{race.engine->FindFirst<AutoPilot>()};
    progress.Sample();
    const double sim0 = race.engine->time().time;
    const auto t0 = Clock::now();
    const int frames = int(kSimSeconds / kDt);
    for (int i = 0; i < frames; ++i) {
        race.Frame();
        progress.Sample();
    }
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    r.ratio = (race.engine->time().time - sim0) / wall;
    r.checkpoints = progress.passed;
    r.ok = true;
    return r;
}

// Wall time of each frame phase over a simulated run with audio, in ms per simulated second.
struct PhaseResult {
    std::vector<std::pair<std::string, double>> msPerSecond;
    bool ok = false;
};

PhaseResult RunSimulatedPhases(eng::AudioMode audio) {
    PhaseResult r;
    Race race;
    if (!race.Open(false, audio) || !race.StartRacing()) return r;
    std::vector<std::pair<std::string, double>> totals;  // in the order phases first appear
    std::string current;
    Clock::time_point since{};
    auto close = [&](Clock::time_point now) {
        if (current.empty()) return;
        auto it = std::find_if(totals.begin(), totals.end(), [&](const auto& p) { return p.first == current; });
        if (it == totals.end()) it = totals.insert(totals.end(), {current, 0.0});
        it->second += Ms(now - since);
    };
    race.engine->phaseObserver = [&](std::string_view phase) {
        const auto now = Clock::now();
        close(now);
        if (phase == "gui") current = "gui_audio";
        else current.assign(phase.data(), phase.size());
        since = now;
    };
    const double sim0 = race.engine->time().time;
    const int frames = int(kSimSeconds / kDt);
    for (int i = 0; i < frames; ++i) {
        race.Frame();
        close(Clock::now());
        current.clear();
    }
    race.engine->phaseObserver = nullptr;
    const double simSeconds = race.engine->time().time - sim0;
    for (auto& [name, ms] : totals) r.msPerSecond.emplace_back(name, ms / simSeconds);
    r.ok = true;
    return r;
}

}  // namespace

int main() {
    const char* onlyEnv = std::getenv("BENCH_RACE_ONLY");
    const std::string only = onlyEnv ? onlyEnv : "";
    auto wanted = [&](const char* part) { return only.empty() || only == part; };
    int status = 0;

    int threads = int(std::thread::hardware_concurrency());
    if (const char* lp = std::getenv("LP_NUM_THREADS")) threads = std::atoi(lp);

    if (wanted("render")) {
        const RenderResult r = RunRendered();
        if (!r.ok) return 1;
        std::printf("race_frame_ms_median %.2f ms\n", Percentile(r.frameMs, 0.5));
        std::printf("race_frame_ms_p99 %.2f ms\n", Percentile(r.frameMs, 0.99));
        std::printf("race_peak_rss_mb %.1f MB\n", PeakRssMb());
        std::printf("race_threads %d threads\n", threads);
        std::printf("race_frame_main_cpu_ms_median %.2f ms\n", Percentile(r.mainCpuMs, 0.5));
        std::printf("race_frame_draw_calls %d calls\n", r.stats.drawCalls + r.stats.shadowDrawCalls);
        std::printf("race_frame_triangles %zu triangles\n", r.stats.triangles + r.stats.shadowTriangles);
        std::printf("race_rendered_checkpoints %d checkpoints\n", r.checkpoints);
        // The last frame's counts above are one moment; these are over every timed frame.
        std::printf("race_frame_triangles_median %.0f triangles\n", Percentile(r.triangles, 0.5));
        std::printf("race_frame_shadow_triangles_median %.0f triangles\n", Percentile(r.shadowTriangles, 0.5));
        std::printf("race_frame_draw_calls_median %.0f calls\n", Percentile(r.drawCalls, 0.5));
        double redraws = 0;
        for (double x : r.shadowRedraws) redraws += x;
        std::printf("race_shadow_map_redraws %.0f frames\n", redraws);
        const double mb = 1024.0 * 1024.0;
        std::printf("race_mem_meshes %zu meshes\n", r.assets.meshes);
        std::printf("race_mem_mesh_cpu_mb %.1f MB\n", double(r.assets.meshCpuBytes) / mb);
        std::printf("race_mem_mesh_gpu_mb %.1f MB\n", double(r.assets.meshGpuBytes) / mb);
        std::printf("race_mem_textures %zu textures\n", r.assets.textures);
        std::printf("race_mem_texture_cpu_mb %.1f MB\n", double(r.assets.textureCpuBytes) / mb);
        std::printf("race_mem_texture_gpu_mb %.1f MB\n", double(r.assets.textureGpuBytes) / mb);
        for (const MemPoint& m : r.memory) {
            std::printf("race_mem_%s_rss_mb %.1f MB\n", m.name, m.rssMb);
            std::printf("race_mem_%s_anon_mb %.1f MB\n", m.name, m.anonMb);
            std::printf("race_mem_%s_file_mb %.1f MB\n", m.name, m.fileMb);
            std::printf("race_mem_%s_heap_mb %.1f MB\n", m.name, m.heapMb);
        }
        if (r.checkpoints < 10) status = 1;  // the car did not race: the figures mean nothing
    }
    if (wanted("sim")) {
        const SimResult s = RunSimulated(eng::AudioMode::Loopback);
        if (!s.ok) return 1;
        std::printf("race_sim_realtime_ratio %.0f x\n", s.ratio);
        std::printf("race_sim_checkpoints %d checkpoints\n", s.checkpoints);
        if (s.checkpoints < 124) status = 1;
    }
    if (wanted("sim-noaudio")) {
        const SimResult s = RunSimulated(eng::AudioMode::None);
        if (!s.ok) return 1;
        std::printf("race_sim_realtime_ratio_noaudio %.0f x\n", s.ratio);
        if (s.checkpoints < 124) status = 1;
    }
    if (only == "sim-phases") {
        const PhaseResult p = RunSimulatedPhases(eng::AudioMode::Loopback);
        if (!p.ok) return 1;
        double total = 0;
        for (const auto& [name, ms] : p.msPerSecond) {
            std::printf("race_sim_phase_ms_%s %.3f ms\n", name.c_str(), ms);
            total += ms;
        }
        std::printf("race_sim_phase_ms_total %.3f ms\n", total);
        // The floor: the ratio a frame holding nothing but the physics step would reach.
        for (const auto& [name, ms] : p.msPerSecond)
            if (name == "physics" && ms > 0) std::printf("race_sim_floor_ratio %.0f x\n", 1000.0 / ms);
        const PhaseResult q = RunSimulatedPhases(eng::AudioMode::None);
        if (!q.ok) return 1;
        for (const auto& [name, ms] : q.msPerSecond)
            if (name == "gui_audio") std::printf("race_sim_phase_ms_gui_noaudio %.3f ms\n", ms);
    }
    return status;
}

// Race-quality benchmark: the autopilot drives the player's car in full races on every
// track (Mountain Valley "CarScene", Desert "desrt", City "Map3") with every car (0..5),
// three laps each, each race three times (see "Repeats" below: 54 races), headless and undrawn (the GUI pass runs, as
// it must: the HUD's buttons are how the autopilot's keys reach the car), no audio. Each race runs in a forked child
// (the engine keeps class-wide state), as many at once as there are cores; a child sends
// its figures back through a pipe as text lines.
//
// A race: the intro is ended by a tap of Return, the countdown runs to the start signal,
// then the race clock of this benchmark starts. When the player's car takes the flag the
// game ranks the five cars (its results screen; an opponent still racing gets the game's
// estimate from the checkpoints it has left). The results screen would then freeze the
// opponents on every GUI pass, so at that moment the benchmark switches the player's car
// behaviour off (the results screen is never drawn; its table is already made), lifts the
// player's car out of the way as a kinematic body, and gives any opponent its gravity back
// should it have lost it. The opponents drive on until each has done its laps, or until a
// time-out of kAfterFinishSeconds after the player's finish (the race's status says
// "opponents-out"; the laps they did count). A player that has not finished after
// laps x kSecondsPerLap of racing ends the race too: a failed race, as is one that crashed
// (the child died), never started, or ran over kWallTimeout of wall time (the child is killed).
//
// Prints lines "NAME VALUE UNIT":
//   race_opponent_stuck_max_s     the longest time any opponent stayed below 1 m/s, from
//                                 the start signal until it had done its laps; the speed is
//                                 the average over the last second (the straight distance
//                                 from where the car was a second before), so a car rocking
//                                 against a wall at 1.5 m/s to and fro counts as stuck
//   race_opponent_stuck_10s_count opponents (counted once a race) whose longest crawl was 10 s
//                                 or more; race_opponent_stuck_for_good_count those of them
//                                 still crawling when the race ended
//   race_opponent_laps_done_pct   laps the opponents had completed (at most the laps asked)
//                                 when the race ended, over the laps asked, all races that ran
//                                 (a crashed race counts in race_quality_failed instead)
//   race_player_place_car0_mountain  the player's place (1..5) with car 0 on Mountain Valley
//                                 (5 when it did not finish), the median over the repeats
//   race_player_wins_car5_tracks  tracks (0..3) car 5 won: where its median place is first
//   race_spread_s_median, race_spread_s_max
//                                 1st to 5th on the results screen, over races that finished
//   race_car_rank_violations      pairs of cars i < j that rank against their numbers, summed
//                                 over three figures (car j should do at least as well as i),
//                                 each taken from the car's time trials: the same race on each
//                                 track with the four opponents lifted out of the world, so a
//                                 car is not judged by the traffic it met at the start:
//                                 - top speed: the car's highest speed over its time trials;
//                                 - 0-100 km/h: the best (least) time over its time trials
//                                   from the start signal to the first 27.78 m/s; never reached
//                                   is infinite, worse than any time (and reported);
//                                 - lap time: the median of its laps on each track, a trial
//                                   short of its laps counts as infinite; a pair violated on
//                                   any track counts once.
//                                 Worse means beyond a tolerance of 1 %, so equal cars are no
//                                 violation. Also race_car_rank_violations_{top_speed,0_100,lap}
//                                 and each car's race_car<N>_top_speed_kmh, race_car<N>_0_100_s,
//                                 race_car<N>_lap_s_<track>.
//   race_roof_seconds_max         the longest continuous time any car (the player until its
//                                 finish, an opponent until it has done its laps) had its up
//                                 axis below the horizon (up.y < 0)
//   race_quality_races, race_quality_failed  races run, and those that crashed, never started
//                                 or timed out (each is named on stderr; the exit status is
//                                 then 1); race_quality_opponents_out: races where an
//                                 opponent had not done its laps by the time-out;
//                                 race_quality_wall_s the whole benchmark's wall time
// and, as '# ' lines, one line per race for a person: track, car, the player's place, time,
// laps, top speed and 0-100, each opponent's finish time or laps credited by the lap gates
// and the laps it drove by the checkpoints' line, its longest crawl with where (position,
// nearest waypoint, a ' marking the second chain, and the node it was heading for; "to the
// end" when it never got going again), and the roof time; then the results table.
//
// Pictures: one PNG per track, race_quality_<track>.png, a lap chart of the race with car
// BENCH_RQ_CHART_CAR (5 unless set; the last car raced when that one is not): each car's gap
// to the leader in seconds over race time, the leader on top, one coloured line per car until
// it is home (Daviro red, Keltor blue, Sorvan green, Jettar orange, the player black; the
// legend says so too), the player's lap ends dashed, and gaps beyond the axis's depth (about
// two minutes) along its bottom edge. Distance comes from each car's position projected on
// the line of the track's checkpoints; the gap is how long ago the leader was there.
//
// Environment: BENCH_RQ_TRACKS ("0,1,2"), BENCH_RQ_CARS ("0,1,2,3,4,5"), BENCH_RQ_LAPS (3),
// BENCH_JOBS (the number of cores), BENCH_RQ_OUT (folder of the pictures, default
// build/bench-out), BENCH_RQ_CHART_CAR (5), BENCH_RQ_REPEATS (3), BENCH_RQ_TRACE (a path
// prefix: every race writes its trace there).
//
// Time trials (the lines marked "solo") run once per track and car besides the races; the
// race figures above come from the races only, the roof time from both.
//
// Repeats. A race is deterministic: the same build gives the same figures to the last digit.
// But a small change anywhere can send a race another way (a car touched in a bend: with
// car 5 on Mountain Valley the same build places 1, 1, 1 or 3 by the start's phase alone),
// so one race says little about a tuning change. Each race runs BENCH_RQ_REPEATS times; the
// first as the game runs it, each further one with one intro frame kRepeatShift longer,
// which moves every later frame between the physics steps. The figures cover every repeat:
// the places are medians (an integer with an odd number of repeats), the others take the
// worst, the best or the median over all races as they do over tracks; the '# ' lines list
// every repeat and the places of each car on each track; the chart shows the first repeat.
// BENCH_RQ_REPEATS=1 gives the single races.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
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
#include "engine/trace.h"
#include "game/opponents/AI_Script.h"
#include "game/opponents/WayPoint.h"
#include "game/player/AutoPilot.h"
#include "game/player/MyCar.h"
#include "game/race/FinishLineScript.h"
#include "game/visuals/CarCamera.h"
#include "race_quality_metrics.h"
#include "race_quality_result.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr double kSecondsPerLap = 250;       // a player slower than this has timed out
constexpr double kAfterFinishSeconds = 240;  // opponents' time after the player's finish
constexpr double kStuckSpeed = 1.0;          // m/s
constexpr double kLongCrawl = 10;            // s: a crawl this long is counted
constexpr float kRepeatShift = 0.0071f;      // s: the frames' shift each repeat
constexpr double k100Kmh = 100.0 / 3.6;      // m/s
constexpr double kChartStep = 0.25;          // s between the lap chart's samples
constexpr double kChartGapCap = 120;         // s: the lap chart's deepest gap
constexpr double kWallTimeout = 900;         // s of wall time before a child is killed
constexpr int kCars = 6;

constexpr const char* kScenes[3] = {"CarScene", "desrt", "Map3"};
constexpr const char* kTrackNames[3] = {"mountain", "desert", "city"};

// A repeat of kSolo is the car's time trial: the same race with the four opponents lifted
// out of the world, so the car's figures are its own, not the traffic's.
constexpr int kSolo = -1;

std::string RaceName(int track, int car, int repeat) {
    std::string s = std::string(kTrackNames[track]) + " car " + std::to_string(car);
    if (repeat == kSolo) s += " solo";
    if (repeat > 0) s += " #" + std::to_string(repeat);
    return s;
}

using rq::NoSpaces;
using rq::OpponentResult;
using rq::Parse;
using rq::RaceResult;
using rq::Serialize;

// ---------------------------------------------------------------------------
// One race, in the child
// ---------------------------------------------------------------------------
struct Tracked {
    eng::Object* object = nullptr;
    eng::RigidBody* body = nullptr;
    rq::Crawl crawl{kStuckSpeed, 1.0};
    rq::RunTracker stuck, roof;
    OpponentResult* out = nullptr;  // null for the player
    rq::RouteTracker route;
    bool done = false;    // its race is over: no more crawl or roof figures
    double distance = 0;  // along the route, laps included
    double startDistance = 0;
    bool started = false;
    eng::Vec3 stuckStartPos{0};
    std::string stuckStartNear, stuckStartAim;
};

template <class Driver>
std::string AimedNode(const Driver* d) {
    if (!d) return "-";
    const auto* node = d->bol1 ? static_cast<const eng::Behaviour*>(d->activeWayPoint2.get())
                               : static_cast<const eng::Behaviour*>(d->activeWayPoint.get());
    return node ? node->object().name : "-";
}

RaceResult RunRace(int track, int car, int laps, int repeat, bool chart) {
    RaceResult r;
    r.track = track;
    r.car = car;
    r.laps = laps;
    r.repeat = repeat;
    const auto wall0 = std::chrono::steady_clock::now();

    eng::SettingsStore store{""};
    store.SetInt("NumberofLap", laps);
    store.SetInt("CarNumber", car);
    store.SetInt("SelectedTrack", track);
    store.SetInt("tranmission", 1);
    store.SetInt("Quality Settings", int(eng::RenderSettings{}.shadowDistance));

    eng::Engine e;
    e.headless = true;
    e.SetStore(&store);
    // BENCH_RQ_TRACE=PREFIX: each race writes its trace, car lines included, to
    // PREFIX<track>_car<car>_<repeat>.jsonl, to see where a race went wrong.
    if (const char* prefix = std::getenv("BENCH_RQ_TRACE"); prefix && *prefix) {
        const std::string path = std::string(prefix) + kScenes[track] + "_car" + std::to_string(car) + "_" +
                                 (repeat == kSolo ? std::string("solo") : std::to_string(repeat)) + ".jsonl";
        if (e.trace().Open(path)) e.trace().cars = true;
    }
    eng::Input& input = e.AddSystem<eng::Input>();
    input.SetScreenSize(1280, 720);
    input.SetPlatform("Linux");
    e.AddSystem<eng::PhysicsWorld>();
    e.AddSystem<eng::Gui>();
    e.AddSystem<eng::Audio>(e, eng::AudioDef{.mode = eng::AudioMode::None});
    content::SetRaceSceneOptions({.autopilot = true});
    content::RegisterScenes(e);
    const int scene = e.SceneIndexOf(kScenes[track]);
    if (scene < 0) {
        r.status = "nostart";
        return r;
    }
    e.LoadSceneNow(scene);
    e.Frame(kDt);
    // A repeat runs one longer frame in the intro, so that afterwards the frames (where
    // the cars are steered) fall elsewhere between the physics steps and between the whole
    // seconds the countdown counts: the race takes another course. (Later frames alone
    // would not do: the countdown starts the race on a whole second, every 60 frames
    // and every 50 steps.)
    if (repeat > 0) e.Frame(kDt + float(repeat) * kRepeatShift);
    input.SetKey("Return", true);
    e.Frame(kDt);
    input.SetKey("Return", false);
    for (int i = 0; i < 60 * 30 && !MyCar::Go; ++i) e.Frame(kDt);
    MyCar* player = e.FindFirst<MyCar>();
    if (!CarCamera::gameRunning || !MyCar::Go || !player) {
        r.status = "nostart";
        return r;
    }
    const double go = e.time().time;

    // The five cars: the four opponents, then the player.
    std::array<Tracked, 5> cars;
    eng::Behaviour* drivers[4] = {e.FindFirst<AI_Script>(), e.FindFirst<AI_Script1>(), e.FindFirst<AI_Script2>(),
                                  e.FindFirst<AI_Script3>()};
    for (int k = 0; k < 4; ++k) {
        r.opp[size_t(k)].name = drivers[k] ? drivers[k]->object().name : "-";
        if (!drivers[k]) continue;
        cars[size_t(k)].object = &drivers[k]->object();
        cars[size_t(k)].body = drivers[k]->object().Get<eng::RigidBody>();
        cars[size_t(k)].out = &r.opp[size_t(k)];
    }
    cars[4].object = &player->object();
    cars[4].body = player->object().Get<eng::RigidBody>();
    for (size_t k = 0; k < 5; ++k) r.chartNames[k] = cars[k].object ? cars[k].object->name : "-";
    const bool solo = repeat == kSolo;
    if (solo) {
        // The opponents leave the world as the player's car does at its finish, their
        // drivers off (one would put its car back on the road as wedged).
        for (int k = 0; k < 4; ++k) {
            Tracked& c = cars[size_t(k)];
            if (!c.object || !c.body) continue;
            drivers[k]->enabled = false;
            c.body->setVelocity(eng::Vec3(0.0f));
            c.body->setAngularVelocity(eng::Vec3(0.0f));
            c.body->setKinematic(true);
            c.object->transform().setPosition(c.object->transform().position() + eng::Vec3(float(k) * 20, 600, 0));
            c.done = true;
        }
    }

    // The route of the lap chart: the checkpoints in race order.
    std::vector<rq::RouteTracker::P> routePts;
    for (const eng::ObjectRef& ref : player->checkPointArray)
        if (const eng::Object* o = ref.get())
            routePts.push_back({o->transform().position().x, o->transform().position().z});
    for (Tracked& c : cars) c.route = rq::RouteTracker(routePts);

    // Waypoints of both chains, for "where" a car crawled.
    std::vector<std::pair<eng::Vec3, std::string>> nodes;
    for (WayPoint* w : e.FindAll<WayPoint>()) nodes.emplace_back(w->transform().position(), w->object().name);
    for (WayPoint2* w : e.FindAll<WayPoint2>()) nodes.emplace_back(w->transform().position(), w->object().name + "'");
    auto nearestNode = [&](const eng::Vec3& p) -> std::string {
        double best = rq::kInf;
        std::string name = "-";
        for (const auto& [q, n] : nodes) {
            const double d = glm::distance(p, q);
            if (d < best) {
                best = d;
                name = n;
            }
        }
        return name;
    };
    auto aimOf = [&](int k) -> std::string {
        switch (k) {
            case 0: return AimedNode(static_cast<AI_Script*>(drivers[0]));
            case 1: return AimedNode(static_cast<AI_Script1*>(drivers[1]));
            case 2: return AimedNode(static_cast<AI_Script2*>(drivers[2]));
            case 3: return AimedNode(static_cast<AI_Script3*>(drivers[3]));
            default: return "-";
        }
    };
    auto oppLaps = [](int k) {
        const int v[4] = {FinishLineScript::Car1Laps, FinishLineScript::Car2Laps, FinishLineScript::Car3Laps,
                          FinishLineScript::Car4Laps};
        return v[k];
    };
    auto oppFinish = [](int k) {
        const float v[4] = {AI_Script::RaceFinishTime, AI_Script1::RaceFinishTime, AI_Script2::RaceFinishTime,
                            AI_Script3::RaceFinishTime};
        return double(v[k]);
    };

    int lapsSeen = 0;
    double lastLapAt = 0;
    double finishedAt = -1;  // race time of the player's finish
    double nextChart = 0;
    bool reached100 = false;
    r.status = "ok";
    for (;;) {
        e.Frame(kDt);
        const double t = e.time().time - go;

        // The player's laps, speed and finish.
        if (finishedAt < 0) {
            while (FinishLineScript::Laps > lapsSeen) {
                ++lapsSeen;
                r.lapTimes.push_back(t - lastLapAt);
                lastLapAt = t;
            }
            const double v = player->speed();
            r.topSpeed = std::max(r.topSpeed, v);
            if (!reached100 && v >= k100Kmh) {
                reached100 = true;
                r.t100 = t;
            }
            if (solo && lapsSeen >= laps) {
                finishedAt = t;
                r.playerFinished = true;
                r.playerTime = t;
                r.place = 1;
                cars[4].done = true;
            } else if (!solo && player->finishTime() > 0 && player->results().size() == 5) {
                finishedAt = t;
                r.playerFinished = true;
                r.playerTime = player->finishTime();
                r.results.assign(player->results().begin(), player->results().end());
                r.resultNames = player->resultNames();
                r.place = player->playerPlace() + 1;
                // Off with the results screen (it would freeze the opponents); the player's
                // car leaves the road so it is in nobody's way.
                player->enabled = false;
                if (AutoPilot* pilot = e.FindFirst<AutoPilot>()) pilot->enabled = false;
                if (eng::RigidBody* rb = cars[4].body) {
                    rb->setVelocity(eng::Vec3(0.0f));
                    rb->setAngularVelocity(eng::Vec3(0.0f));
                    rb->setKinematic(true);
                }
                player->transform().setPosition(player->transform().position() + eng::Vec3(0, 400, 0));
                cars[4].done = true;
            }
        }

        // Every car's crawl and roof time.
        bool allDone = true;
        for (int k = 0; k < 5; ++k) {
            Tracked& c = cars[size_t(k)];
            if (!c.object || !c.body) continue;
            if (k < 4 && !solo) {
                if (!c.body->useGravity()) c.body->setUseGravity(true);  // a results screen froze it
                const int done = oppLaps(k);
                c.out->laps = std::min(done, laps);
                if (done >= laps && !c.done) {
                    c.done = true;
                    c.out->finish = oppFinish(k);
                }
                if (!c.done) allDone = false;
            }
            if (c.done) continue;
            const eng::Vec3 pos = c.object->transform().position();
            const bool roof = c.object->transform().up().y < 0;
            c.roof.Sample(t, roof);
            if (k < 4) {
                c.out->roofMax = c.roof.longest();
                const bool crawling = c.crawl.Sample(t, pos.x, pos.y, pos.z, glm::length(c.body->velocity()));
                if (c.stuck.Sample(t, crawling)) {
                    c.stuckStartPos = pos;
                    c.stuckStartNear = nearestNode(pos);
                    c.stuckStartAim = aimOf(k);
                }
                if (c.stuck.longestIsCurrent()) {
                    c.out->stuckMax = c.stuck.longest();
                    c.out->stuckAt = c.stuck.longestStart();
                    c.out->stuckX = c.stuckStartPos.x;
                    c.out->stuckY = c.stuckStartPos.y;
                    c.out->stuckZ = c.stuckStartPos.z;
                    c.out->stuckNear = c.stuckStartNear;
                    c.out->stuckAim = c.stuckStartAim;
                }
            } else {
                r.playerRoofMax = c.roof.longest();
            }
        }

        // Distance along the route every frame (so the projection never has far to look),
        // kept for the chart every kChartStep; a car that is home keeps its last distance.
        for (size_t k = 0; k < 5; ++k) {
            Tracked& c = cars[k];
            if (!c.object || c.done) continue;
            const eng::Vec3 p = c.object->transform().position();
            c.distance = c.route.Sample(p.x, p.z);
            if (!c.started) {
                c.started = true;
                c.startDistance = c.distance;
            }
            r.chartEnd[k] = t;
        }
        if (chart) {
            if (t >= nextChart) {
                nextChart += kChartStep;
                r.chartT.push_back(t);
                // No car is charted beyond where the first one home stopped: the others are
                // sampled a little past the line before they count as home, and would lead
                // the chart there for a sample.
                double home = rq::kInf;
                for (size_t k = 0; k < 5; ++k)
                    if (cars[k].done) home = std::min(home, cars[k].distance);
                for (size_t k = 0; k < 5; ++k) r.chartD[k].push_back(std::min(cars[k].distance, home));
            }
        }

        if (finishedAt >= 0 && allDone) break;
        if (finishedAt >= 0 && t > finishedAt + kAfterFinishSeconds) {
            r.status = "opponents-out";  // a result, not a failure: their laps are counted
            break;
        }
        if (finishedAt < 0 && t > laps * kSecondsPerLap) {
            r.status = "timeout";
            break;
        }
    }
    // Opponents that finished in the last frame, or were still out.
    for (int k = 0; k < 4; ++k) {
        r.opp[size_t(k)].stuckToEnd = !cars[size_t(k)].done && cars[size_t(k)].stuck.longestIsCurrent();
        r.opp[size_t(k)].laps = std::min(oppLaps(k), laps);
        if (r.opp[size_t(k)].laps >= laps) r.opp[size_t(k)].finish = oppFinish(k);
    }
    for (size_t k = 0; k < 5; ++k)
        if (cars[k].route.valid()) r.routeLaps[k] = (cars[k].distance - cars[k].startDistance) / cars[k].route.length();
    r.simSeconds = e.time().time - go;
    r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    return r;
}

// ---------------------------------------------------------------------------
// The lap chart
// ---------------------------------------------------------------------------
struct Canvas {
    int w, h;
    eng::Image img;
    Canvas(int width, int height) : w(width), h(height) {
        img.width = w;
        img.height = h;
        img.rgba.assign(size_t(w) * size_t(h) * 4, 255);
    }
    void Put(int x, int y, const std::array<uint8_t, 3>& c) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        uint8_t* p = &img.rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
        p[3] = 255;
    }
    void Rect(int x0, int y0, int x1, int y1, const std::array<uint8_t, 3>& c) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) Put(x, y, c);
    }
    // A line of the given thickness (a square brush stepped along it).
    void Line(double x0, double y0, double x1, double y1, const std::array<uint8_t, 3>& c, int thick = 1) {
        const double dx = x1 - x0, dy = y1 - y0;
        const int steps = std::max(1, int(std::ceil(std::max(std::fabs(dx), std::fabs(dy)))));
        const int r0 = -(thick - 1) / 2, r1 = thick / 2;
        for (int i = 0; i <= steps; ++i) {
            const int x = int(std::lround(x0 + dx * i / steps)), y = int(std::lround(y0 + dy * i / steps));
            for (int a = r0; a <= r1; ++a)
                for (int b = r0; b <= r1; ++b) Put(x + a, y + b, c);
        }
    }
    // Text in a 5x7 pixel font (digits, capitals, a few signs), scaled.
    void Text(int x, int y, const std::string& s, const std::array<uint8_t, 3>& c, int scale = 2) {
        for (char ch : s) {
            const uint8_t* g = Glyph(ch);
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                    if (g[row] & (0x10 >> col))
                        Rect(x + col * scale, y + row * scale, x + col * scale + scale - 1, y + row * scale + scale - 1,
                             c);
            x += 6 * scale;
        }
    }
    static int TextWidth(const std::string& s, int scale = 2) { return int(s.size()) * 6 * scale; }

    static const uint8_t* Glyph(char ch) {
        static const std::map<char, std::array<uint8_t, 7>> font = {
            {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
            {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
            {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
            {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
            {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
            {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
            {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
            {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
            {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
            {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
            {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
            {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
            {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
            {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
            {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
            {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
            {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
            {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
            {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
            {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
            {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
            {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
            {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
            {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
            {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
            {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
            {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
            {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
            {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
            {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
            {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
            {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
            {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
            {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
            {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}},
            {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
            {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
            {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
            {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
            {'/', {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10}},
            {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
            {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
            {'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}},
            {'=', {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00}},
            {' ', {0, 0, 0, 0, 0, 0, 0}},
        };
        char up = (ch >= 'a' && ch <= 'z') ? char(ch - 'a' + 'A') : ch;
        const auto it = font.find(up);
        return it == font.end() ? font.at(' ').data() : it->second.data();
    }
};

// A grid step of about a fifth of the span, 1, 2 or 5 times a power of ten.
double NiceStep(double span) {
    if (span <= 0) return 1;
    const double raw = span / 5.0;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= raw) return m * p;
    return 10 * p;
}

std::string Fmt(double v, int decimals = 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

constexpr std::array<std::array<uint8_t, 3>, 5> kColours = {{
    {{220, 40, 40}},   // opponent 0: red
    {{30, 110, 220}},  // opponent 1: blue
    {{30, 160, 60}},   // opponent 2: green
    {{230, 140, 0}},   // opponent 3: orange
    {{0, 0, 0}},       // player: black
}};

// Writes the lap chart of a race; false when it could not be written.
bool WriteLapChart(const RaceResult& r, const std::string& path) {
    if (r.chartT.size() < 2) return false;
    std::vector<std::vector<double>> d(r.chartD.begin(), r.chartD.end());
    const std::vector<std::vector<double>> gap = rq::SecondsBehindLeader(r.chartT, d);
    constexpr int W = 1460, H = 800, left = 90, right = 320, top = 60, bottom = 70;
    Canvas cv(W, H);
    const double t1 = r.chartT.back();
    double gmax = 1;
    for (size_t c = 0; c < 5; ++c)
        for (size_t i = 0; i < r.chartT.size() && r.chartT[i] <= r.chartEnd[c] + 1e-9; ++i)
            gmax = std::max(gmax, gap[c][i]);
    // A car stuck for minutes would squash everyone else's gaps into a few pixels: its
    // line runs along the bottom edge instead.
    const bool clipped = gmax > kChartGapCap;
    gmax = std::min(gmax, kChartGapCap);
    const double ystep = NiceStep(gmax), xstep = NiceStep(t1);
    gmax = std::ceil(gmax / ystep) * ystep;
    const int pw = W - left - right, ph = H - top - bottom;
    auto X = [&](double t) { return left + t / t1 * pw; };
    auto Y = [&](double g) { return top + std::min(g, gmax) / gmax * ph; };  // the leader on top
    const std::array<uint8_t, 3> grid{225, 225, 225}, axis{60, 60, 60};
    for (double g = 0; g <= gmax + 1e-9; g += ystep) {
        cv.Line(left, Y(g), left + pw, Y(g), grid);
        const std::string s = Fmt(g, ystep < 1 ? 1 : 0);
        cv.Text(left - 10 - Canvas::TextWidth(s), int(Y(g)) - 7, s, axis);
    }
    for (double t = 0; t <= t1 + 1e-9; t += xstep) {
        cv.Line(X(t), top, X(t), top + ph, grid);
        const std::string s = Fmt(t);
        cv.Text(int(X(t)) - Canvas::TextWidth(s) / 2, top + ph + 10, s, axis);
    }
    // The player's lap ends, dashed.
    double lapEnd = 0;
    for (double lt : r.lapTimes) {
        lapEnd += lt;
        if (lapEnd > t1) break;
        for (double y = top; y < top + ph; y += 12)
            cv.Line(X(lapEnd), y, X(lapEnd), std::min(y + 6.0, double(top + ph)), {150, 150, 150});
    }
    cv.Line(left, top, left, top + ph, axis, 2);
    cv.Line(left, top + ph, left + pw, top + ph, axis, 2);
    for (size_t c = 0; c < 5; ++c)
        for (size_t i = 1; i < r.chartT.size() && r.chartT[i] <= r.chartEnd[c] + 1e-9; ++i)
            cv.Line(X(r.chartT[i - 1]), Y(gap[c][i - 1]), X(r.chartT[i]), Y(gap[c][i]), kColours[c], 3);
    const std::string title = std::string(kTrackNames[r.track]) + "  CAR " + std::to_string(r.car) + "  " +
                              std::to_string(r.laps) + " LAPS: SECONDS BEHIND THE LEADER OVER RACE TIME (S)";
    cv.Text(left, 20, title, axis);
    cv.Text(left + pw / 2 - Canvas::TextWidth("RACE TIME S") / 2, H - 30, "RACE TIME S", axis);
    // Legend: colour, name, finish.
    int ly = top + 10;
    for (size_t c = 0; c < 5; ++c) {
        cv.Rect(left + pw + 20, ly, left + pw + 44, ly + 12, kColours[c]);
        std::string name = c == 4 ? "PLAYER" : std::string(MyCar::kRacerNames[c]) + " (" + r.chartNames[c] + ")";
        cv.Text(left + pw + 52, ly, name.substr(0, 18), axis);
        std::string fin;
        if (c == 4) fin = r.playerFinished ? Fmt(r.playerTime, 1) + " S P" + std::to_string(r.place) : "DNF";
        else
            fin = r.opp[c].laps >= r.laps ? Fmt(r.opp[c].finish, 1) + " S"
                                          : std::to_string(r.opp[c].laps) + "/" + std::to_string(r.laps) + " LAPS";
        cv.Text(left + pw + 52, ly + 18, fin, {110, 110, 110});
        ly += 48;
    }
    cv.Text(left + pw + 20, ly + 10, "DASHED: PLAYER", {110, 110, 110});
    cv.Text(left + pw + 20, ly + 28, "LAP ENDS", {110, 110, 110});
    if (clipped) {
        cv.Text(left + pw + 20, ly + 56, "BOTTOM EDGE: " + Fmt(gmax) + " S", {110, 110, 110});
        cv.Text(left + pw + 20, ly + 74, "OR MORE BEHIND", {110, 110, 110});
    }
    return cv.img.SavePng(path);
}

// ---------------------------------------------------------------------------
// The parent: forks the races, gathers and sums up
// ---------------------------------------------------------------------------
std::vector<int> ListFromEnv(const char* name, std::vector<int> fallback, int lo, int hi) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    std::vector<int> out;
    std::stringstream ss(v);
    std::string item;
    while (std::getline(ss, item, ','))
        if (!item.empty()) {
            const int x = std::atoi(item.c_str());
            if (x >= lo && x <= hi && std::find(out.begin(), out.end(), x) == out.end()) out.push_back(x);
        }
    return out.empty() ? fallback : out;
}

int IntFromEnv(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

struct Job {
    int track = 0, car = 0, repeat = 0;
    pid_t pid = -1;
    int fd = -1;
    std::string text;
    std::chrono::steady_clock::time_point started;
    bool killed = false;
};

std::string StatusOf(int wstatus, bool killed) {
    if (killed) return "wall-timeout";
    if (WIFSIGNALED(wstatus)) return std::string("signal ") + std::to_string(WTERMSIG(wstatus));
    if (WIFEXITED(wstatus) && WEXITSTATUS(wstatus) != 0) return "exit " + std::to_string(WEXITSTATUS(wstatus));
    return "no result";
}

std::string FmtTime(double s) {
    if (std::isinf(s)) return "never";
    return Fmt(s, 1);
}

void PrintRaceLine(const RaceResult& r, const std::string& failure) {
    if (r.status == "crash" || r.status == "nostart") {
        std::printf("# %-14s %s\n", RaceName(r.track, r.car, r.repeat).c_str(), failure.c_str());
        return;
    }
    std::string laps;
    for (double t : r.lapTimes) {
        if (!laps.empty()) laps += ',';
        laps += Fmt(t, 1);
    }
    std::printf(
        "# %-14s %s: place %s time %s laps [%s] (route %.2f) top %.0f km/h 0-100 %s s, roof %.1f s, %.0f s sim in %.1f "
        "s\n",
        RaceName(r.track, r.car, r.repeat).c_str(), r.status.c_str(), r.place ? std::to_string(r.place).c_str() : "-",
        r.playerFinished ? Fmt(r.playerTime, 1).c_str() : "DNF", laps.c_str(), r.routeLaps[4], r.topSpeed * 3.6,
        FmtTime(r.t100).c_str(), r.playerRoofMax, r.simSeconds, r.wallSeconds);
    for (size_t k = 0; k < 4; ++k) {
        const OpponentResult& p = r.opp[k];
        std::printf(
            "#     %-6s %-9s %-13s route %.2f laps, crawl %.1f s from %.0f s%s at (%.0f %.0f %.0f) near %s "
            "aiming %s, roof %.1f s\n",
            MyCar::kRacerNames[k], p.name.c_str(),
            p.laps >= r.laps ? ("done " + Fmt(p.finish, 1) + " s").c_str()
                             : (std::to_string(p.laps) + "/" + std::to_string(r.laps) + " laps").c_str(),
            r.routeLaps[k], p.stuckMax, p.stuckAt, p.stuckToEnd ? " to the end" : "", p.stuckX, p.stuckY, p.stuckZ,
            p.stuckNear.c_str(), p.stuckAim.c_str(), p.roofMax);
    }
    if (!r.results.empty()) {
        std::string res;
        for (size_t i = 0; i < r.results.size(); ++i)
            res += (i ? "  " : "") + std::to_string(i + 1) + "." + (i < r.resultNames.size() ? r.resultNames[i] : "") +
                   " " + Fmt(r.results[i], 1);
        std::printf("#     results: %s\n", res.c_str());
    }
}

}  // namespace

int main() {
    const std::vector<int> tracks = ListFromEnv("BENCH_RQ_TRACKS", {0, 1, 2}, 0, 2);
    const std::vector<int> carsWanted = ListFromEnv("BENCH_RQ_CARS", {0, 1, 2, 3, 4, 5}, 0, kCars - 1);
    const int laps = std::clamp(IntFromEnv("BENCH_RQ_LAPS", 3), 1, 4);
    const int repeats = std::clamp(IntFromEnv("BENCH_RQ_REPEATS", 3), 1, 50);
    int jobs = IntFromEnv("BENCH_JOBS", int(std::thread::hardware_concurrency()));
    if (jobs < 1) jobs = 1;
    int chartCar = IntFromEnv("BENCH_RQ_CHART_CAR", 5);
    if (std::find(carsWanted.begin(), carsWanted.end(), chartCar) == carsWanted.end()) chartCar = carsWanted.back();
    std::string outDir =
        std::getenv("BENCH_RQ_OUT") && *std::getenv("BENCH_RQ_OUT") ? std::getenv("BENCH_RQ_OUT") : "build/bench-out";
    std::fflush(stdout);

    std::vector<Job> queue;
    for (int t : tracks)
        for (int c : carsWanted)
            for (int k = kSolo; k < repeats; ++k) {
                Job j;
                j.track = t;
                j.car = c;
                j.repeat = k;
                queue.push_back(std::move(j));
            }
    std::vector<RaceResult> results;
    std::vector<std::string> failures;
    size_t next = 0;
    std::vector<Job> running;
    const auto bench0 = std::chrono::steady_clock::now();

    while (next < queue.size() || !running.empty()) {
        while (next < queue.size() && int(running.size()) < jobs) {
            Job j = queue[next++];
            int fds[2];
            if (pipe(fds) != 0) {
                std::perror("bench_race_quality: pipe");
                return 1;
            }
            std::fflush(stdout);
            std::fflush(stderr);
            const pid_t pid = fork();
            if (pid < 0) {
                std::perror("bench_race_quality: fork");
                return 1;
            }
            if (pid == 0) {
                close(fds[0]);
                // The game's own log lines would drown the figures.
                const int devnull = open("/dev/null", O_WRONLY);
                if (devnull >= 0) {
                    dup2(devnull, STDOUT_FILENO);
                    dup2(devnull, STDERR_FILENO);
                }
                const RaceResult r = RunRace(j.track, j.car, laps, j.repeat, j.car == chartCar && j.repeat == 0);
                const std::string text = Serialize(r);
                size_t off = 0;
                while (off < text.size()) {
                    const ssize_t n = write(fds[1], text.data() + off, text.size() - off);
                    if (n <= 0) break;
                    off += size_t(n);
                }
                close(fds[1]);
                _exit(0);  // no engine teardown: the process ends here
            }
            close(fds[1]);
            j.pid = pid;
            j.fd = fds[0];
            j.started = std::chrono::steady_clock::now();
            running.push_back(std::move(j));
        }
        // Read whatever the children have sent; a closed pipe means the child is done.
        std::vector<pollfd> pfds;
        for (const Job& j : running) pfds.push_back({j.fd, POLLIN, 0});
        poll(pfds.data(), pfds.size(), 1000);
        for (size_t i = 0; i < running.size();) {
            Job& j = running[i];
            bool closed = false;
            if (pfds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                char buf[65536];
                const ssize_t n = read(j.fd, buf, sizeof buf);
                if (n > 0) j.text.append(buf, size_t(n));
                else closed = true;
            }
            const double age = std::chrono::duration<double>(std::chrono::steady_clock::now() - j.started).count();
            if (!closed && age > kWallTimeout && !j.killed) {
                kill(j.pid, SIGKILL);
                j.killed = true;
            }
            if (!closed) {
                ++i;
                continue;
            }
            close(j.fd);
            int wstatus = 0;
            waitpid(j.pid, &wstatus, 0);
            RaceResult r;
            const bool complete = Parse(j.text, r);
            if (!complete || j.killed || !WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0) {
                r = RaceResult{};
                r.track = j.track;
                r.car = j.car;
                r.laps = laps;
                r.repeat = j.repeat;
                r.status = "crash";
                r.failure = "crash: " + StatusOf(wstatus, j.killed);
                failures.push_back(RaceName(j.track, j.car, j.repeat) + ": " + StatusOf(wstatus, j.killed));
            } else if (r.status != "ok" && r.status != "opponents-out") {
                r.failure = r.status;
                failures.push_back(RaceName(j.track, j.car, j.repeat) + ": " + r.status);
            }
            results.push_back(std::move(r));
            pfds.erase(pfds.begin() + long(i));
            running.erase(running.begin() + long(i));
        }
    }
    const double benchWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - bench0).count();

    std::sort(results.begin(), results.end(), [](const RaceResult& a, const RaceResult& b) {
        return std::tie(a.track, a.car, a.repeat) < std::tie(b.track, b.car, b.repeat);
    });
    for (const RaceResult& r : results) PrintRaceLine(r, r.failure);
    std::fflush(stdout);
    for (const std::string& f : failures) std::fprintf(stderr, "bench_race_quality: race failed: %s\n", f.c_str());

    // --- the figures ---
    double stuckMax = 0, roofMax = 0;
    int stuckLong = 0, stuckForGood = 0;  // opponents (one a race) that crawled 10 s or more; never got going
    std::string stuckWho = "-", roofWho = "-";
    long lapsDone = 0, lapsAsked = 0;
    std::vector<double> spreads;
    // Places by track and car over the repeats (5 for a player that did not finish).
    std::array<std::array<std::vector<double>, kCars>, 3> places;
    std::array<double, kCars> top{}, t100{};
    top.fill(std::numeric_limits<double>::quiet_NaN());
    t100.fill(std::numeric_limits<double>::quiet_NaN());
    std::array<std::array<double, kCars>, 3> lapMedian{};
    for (auto& row : lapMedian) row.fill(std::numeric_limits<double>::quiet_NaN());
    size_t raceCount = 0;
    for (const RaceResult& r : results) {
        const std::string where = RaceName(r.track, r.car, r.repeat);
        if (r.status == "crash" || r.status == "nostart") continue;  // counted as failed
        const size_t c = size_t(r.car);
        if (r.repeat == kSolo) {
            // The car's own figures: its time trial on each track.
            top[c] = std::isnan(top[c]) ? r.topSpeed : std::max(top[c], r.topSpeed);
            t100[c] = std::isnan(t100[c]) ? r.t100 : std::min(t100[c], r.t100);
            lapMedian[size_t(r.track)][c] = int(r.lapTimes.size()) < laps ? rq::kInf : rq::Median(r.lapTimes);
            if (r.playerRoofMax > roofMax) {
                roofMax = r.playerRoofMax;
                roofWho = where + " player";
            }
            continue;
        }
        ++raceCount;
        for (const OpponentResult& p : r.opp) {
            lapsDone += std::min(p.laps, laps);
            lapsAsked += laps;
            stuckLong += p.stuckMax >= kLongCrawl;
            stuckForGood += p.stuckToEnd && p.stuckMax >= kLongCrawl;
            if (p.stuckMax > stuckMax) {
                stuckMax = p.stuckMax;
                stuckWho =
                    where + " " + p.name + " near " + p.stuckNear + (p.stuckToEnd ? " (never got going again)" : "");
            }
            if (p.roofMax > roofMax) {
                roofMax = p.roofMax;
                roofWho = where + " " + p.name;
            }
        }
        if (r.playerRoofMax > roofMax) {
            roofMax = r.playerRoofMax;
            roofWho = where + " player";
        }
        if (r.results.size() == 5) spreads.push_back(r.results[4] - r.results[0]);
        places[size_t(r.track)][c].push_back(r.playerFinished ? r.place : 5);
    }
    const auto vTop = rq::RankViolations({top.begin(), top.end()}, true, 0.01);
    const auto vT100 = rq::RankViolations({t100.begin(), t100.end()}, false, 0.01);
    std::vector<std::vector<std::pair<int, int>>> perTrack;
    for (int t : tracks)
        perTrack.push_back(rq::RankViolations({lapMedian[size_t(t)].begin(), lapMedian[size_t(t)].end()}, false, 0.01));
    const auto vLap = rq::UnionOfPairs(perTrack);
    auto pairs = [](const std::vector<std::pair<int, int>>& v) {
        std::string s;
        for (const auto& [i, j] : v) {
            if (!s.empty()) s += ' ';
            s += std::to_string(i);
            s += '<';
            s += std::to_string(j);
        }
        return s.empty() ? std::string("none") : s;
    };

    std::printf("# the player's places (each repeat; 5 also for not finished):\n");
    for (int c : carsWanted) {
        std::string row;
        for (int t : tracks) {
            row += "  ";
            row += kTrackNames[t];
            for (double p : places[size_t(t)][size_t(c)]) {
                row += ' ';
                row += Fmt(p);
            }
        }
        std::printf("#   car %d:%s\n", c, row.c_str());
    }
    std::printf("# worst crawl: %s; longest on the roof: %s\n", stuckWho.c_str(), roofWho.c_str());
    std::printf("# rank violations (i<j: car j behind car i): top speed %s; 0-100 %s; lap %s\n", pairs(vTop).c_str(),
                pairs(vT100).c_str(), pairs(vLap).c_str());
    for (int c : carsWanted) {
        if (std::isinf(t100[size_t(c)])) std::printf("# car %d never reached 100 km/h\n", c);
    }

    std::printf("race_opponent_stuck_max_s %.2f s\n", stuckMax);
    std::printf("race_opponent_stuck_10s_count %d cars\n", stuckLong);
    std::printf("race_opponent_stuck_for_good_count %d cars\n", stuckForGood);
    std::printf("race_opponent_laps_done_pct %.1f %%\n",
                lapsAsked ? 100.0 * double(lapsDone) / double(lapsAsked) : 0.0);
    // Over repeats: the median place, and the tracks where car 5's median place is first.
    if (!places[0][0].empty()) {
        const double m = rq::Median(places[0][0]);
        std::printf("race_player_place_car0_mountain %.*f place\n", m == std::floor(m) ? 0 : 1, m);
    }
    int car5Tracks = 0, car5Wins = 0;
    for (int t : tracks)
        if (!places[size_t(t)][5].empty()) {
            ++car5Tracks;
            car5Wins += rq::Median(places[size_t(t)][5]) == 1;
        }
    if (car5Tracks) std::printf("race_player_wins_car5_tracks %d tracks\n", car5Wins);
    if (!spreads.empty()) {
        std::printf("race_spread_s_median %.1f s\n", rq::Median(spreads));
        std::printf("race_spread_s_max %.1f s\n", *std::max_element(spreads.begin(), spreads.end()));
    }
    std::printf("race_car_rank_violations %zu pairs\n", vTop.size() + vT100.size() + vLap.size());
    std::printf("race_car_rank_violations_top_speed %zu pairs\n", vTop.size());
    std::printf("race_car_rank_violations_0_100 %zu pairs\n", vT100.size());
    std::printf("race_car_rank_violations_lap %zu pairs\n", vLap.size());
    std::printf("race_roof_seconds_max %.2f s\n", roofMax);
    for (int c : carsWanted) {
        std::printf("race_car%d_top_speed_kmh %.1f km/h\n", c, top[size_t(c)] * 3.6);
        if (std::isinf(t100[size_t(c)])) std::printf("race_car%d_0_100_s inf s\n", c);
        else std::printf("race_car%d_0_100_s %.2f s\n", c, t100[size_t(c)]);
        for (int t : tracks) {
            const double m = lapMedian[size_t(t)][size_t(c)];
            if (std::isnan(m)) continue;
            if (std::isinf(m)) std::printf("race_car%d_lap_s_%s inf s\n", c, kTrackNames[t]);
            else std::printf("race_car%d_lap_s_%s %.1f s\n", c, kTrackNames[t], m);
        }
    }
    std::printf("race_quality_races %zu races\n", raceCount);
    std::printf("race_quality_time_trials %zu runs\n", results.size() - raceCount);
    std::printf("race_quality_failed %zu races\n", failures.size());
    std::printf("race_quality_opponents_out %ld races\n",
                long(std::count_if(results.begin(), results.end(),
                                   [](const RaceResult& r) { return r.status == "opponents-out"; })));
    std::printf("race_quality_wall_s %.1f s\n", benchWall);

    // --- the pictures ---
    mkdir(outDir.c_str(), 0755);
    for (const RaceResult& r : results) {
        if (r.car != chartCar || r.chartT.empty()) continue;
        const std::string path = outDir + "/race_quality_" + kTrackNames[r.track] + ".png";
        if (WriteLapChart(r, path))
            std::printf("# lap chart %s: car %d; red, blue, green, orange = %s, %s, %s, %s; black = player\n",
                        path.c_str(), r.car, MyCar::kRacerNames[0], MyCar::kRacerNames[1], MyCar::kRacerNames[2],
                        MyCar::kRacerNames[3]);
        else std::fprintf(stderr, "bench_race_quality: could not write %s\n", path.c_str());
    }
    return failures.empty() ? 0 : 1;
}

// What one race of the race-quality benchmark (bench/race_quality.cpp) reports, and the
// text lines a race's child process sends it in through its pipe. Kept apart so the unit
// tests can check that every figure comes back as it was sent.
#pragma once

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "race_quality_metrics.h"

namespace rq {

// Names travel as single words: blanks become '_', and an empty name "-".
inline std::string NoSpaces(std::string s) {
    for (char& c : s)
        if (c == ' ' || c == '\t' || c == '\n') c = '_';
    return s.empty() ? "-" : s;
}

// ---------------------------------------------------------------------------
// What one race reports
// ---------------------------------------------------------------------------
struct OpponentResult {
    std::string name = "-";
    double finish = 0;  // its own race clock at its last lap; 0: not finished
    int laps = 0;       // completed, at most the laps asked
    double stuckMax = 0, stuckAt = 0;
    double stuckX = 0, stuckY = 0, stuckZ = 0;
    std::string stuckNear = "-", stuckAim = "-";
    bool stuckToEnd = false;  // the longest crawl was still going on when the race ended
    double roofMax = 0;
};

struct RaceResult {
    int track = 0, car = 0, laps = 0, repeat = 0;
    // ok; opponents-out: some opponent had not done its laps kAfterFinishSeconds after the
    // player's finish; timeout: the player had not finished; nostart; crash.
    std::string status = "crash";
    double simSeconds = 0, wallSeconds = 0;
    bool playerFinished = false;
    int place = 0;  // 1..5, 0 unknown
    double playerTime = 0;
    double topSpeed = 0;
    double t100 = rq::kInf;
    double playerRoofMax = 0;
    std::vector<double> lapTimes;
    std::vector<double> results;  // the results screen's five times, ascending
    std::vector<std::string> resultNames;
    std::array<OpponentResult, 4> opp;
    std::vector<double> chartT;
    std::array<std::vector<double>, 5> chartD;  // 4 opponents, then the player
    std::array<std::string, 5> chartNames;
    std::array<double, 5> chartEnd{};  // race time of each car's last sample before it was home
    // Laps driven by the route (the checkpoints' line), whatever the lap gates credited: a
    // car that drove its laps but was not credited them shows here.
    std::array<double, 5> routeLaps{};
    std::string failure;  // the parent's account of a failed race
};

inline std::string Serialize(const RaceResult& r) {
    std::ostringstream o;
    o.precision(9);
    o << "race " << r.track << ' ' << r.car << ' ' << r.laps << ' ' << r.repeat << ' ' << r.status << ' '
      << r.simSeconds << ' ' << r.wallSeconds << '\n';
    o << "player " << r.playerFinished << ' ' << r.place << ' ' << r.playerTime << ' ' << r.topSpeed << ' '
      << (std::isinf(r.t100) ? -1.0 : r.t100) << ' ' << r.playerRoofMax << '\n';
    o << "routelaps";
    for (double x : r.routeLaps) o << ' ' << x;
    o << '\n';
    o << "laps " << r.lapTimes.size();
    for (double t : r.lapTimes) o << ' ' << t;
    o << '\n';
    o << "results " << r.results.size();
    for (size_t i = 0; i < r.results.size(); ++i)
        o << ' ' << r.results[i] << ' ' << NoSpaces(i < r.resultNames.size() ? r.resultNames[i] : "");
    o << '\n';
    for (size_t k = 0; k < 4; ++k) {
        const OpponentResult& p = r.opp[k];
        o << "opp " << k << ' ' << NoSpaces(p.name) << ' ' << p.finish << ' ' << p.laps << ' ' << p.stuckMax << ' '
          << p.stuckAt << ' ' << p.stuckX << ' ' << p.stuckY << ' ' << p.stuckZ << ' ' << NoSpaces(p.stuckNear) << ' '
          << NoSpaces(p.stuckAim) << ' ' << p.roofMax << ' ' << p.stuckToEnd << '\n';
    }
    if (!r.chartT.empty()) {
        o << "chartnames";
        for (const std::string& n : r.chartNames) o << ' ' << NoSpaces(n);
        o << '\n';
        o << "chartend";
        for (double t : r.chartEnd) o << ' ' << t;
        o << '\n';
        o.precision(6);
        for (size_t i = 0; i < r.chartT.size(); ++i) {
            o << "c " << r.chartT[i];
            for (const auto& d : r.chartD) o << ' ' << (i < d.size() ? d[i] : 0.0);
            o << '\n';
        }
    }
    o << "end\n";
    return o.str();
}

// False when the text is cut short (the child died before its last line).
inline bool Parse(const std::string& text, RaceResult& r) {
    std::istringstream in(text);
    std::string line;
    bool ended = false;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::string tag;
        l >> tag;
        if (tag == "race") {
            l >> r.track >> r.car >> r.laps >> r.repeat >> r.status >> r.simSeconds >> r.wallSeconds;
        } else if (tag == "player") {
            l >> r.playerFinished >> r.place >> r.playerTime >> r.topSpeed >> r.t100 >> r.playerRoofMax;
            if (r.t100 < 0) r.t100 = rq::kInf;
        } else if (tag == "routelaps") {
            for (double& x : r.routeLaps) l >> x;
        } else if (tag == "laps") {
            size_t n = 0;
            l >> n;
            r.lapTimes.resize(n);
            for (double& t : r.lapTimes) l >> t;
        } else if (tag == "results") {
            size_t n = 0;
            l >> n;
            r.results.resize(n);
            r.resultNames.resize(n);
            for (size_t i = 0; i < n; ++i) l >> r.results[i] >> r.resultNames[i];
        } else if (tag == "opp") {
            size_t k = 0;
            l >> k;
            if (k >= 4) return false;
            OpponentResult& p = r.opp[k];
            l >> p.name >> p.finish >> p.laps >> p.stuckMax >> p.stuckAt >> p.stuckX >> p.stuckY >> p.stuckZ >>
                p.stuckNear >> p.stuckAim >> p.roofMax >> p.stuckToEnd;
        } else if (tag == "chartnames") {
            for (std::string& n : r.chartNames) l >> n;
        } else if (tag == "chartend") {
            for (double& t : r.chartEnd) l >> t;
        } else if (tag == "c") {
            double t = 0;
            l >> t;
            r.chartT.push_back(t);
            for (auto& d : r.chartD) {
                double x = 0;
                l >> x;
                d.push_back(x);
            }
        } else if (tag == "end") {
            ended = true;
        }
    }
    return ended;
}

}  // namespace rq

// The command line: every option checked here, so a run never starts on a value it would
// misread (a count that overflows, a size that wraps, a path that is not a file).
#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/app.h"
#include "engine/printable.h"

namespace eng {

namespace {

// A plain decimal integer: digits only (no sign, exponent or spaces) within [min, max].
bool ParseWhole(const std::string& s, long long min, long long max, long long& out) {
    // The digit scan has to come first because from_chars by itself accepts a leading minus, and
    // the empty test has to be separate because the scan finds nothing wrong with an empty string.
    if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    // A digit string too long for long long comes back with an error code instead of wrapping. A
    // value that parses but misses [min, max] has already been written to out, so callers must not
    // use out after false: "0" with min 1 leaves 0 there.
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && out >= min && out <= max;
}

bool ParseNumber(const std::string& s, double& out) {
    // Without this test strtod would leave end on the terminator of an empty string, and the empty
    // value would pass as 0.
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    // Trailing text stops strtod early, so "5s" fails on the 's'. The finite test refuses what
    // strtod itself accepts: "inf", "nan", and overflow such as "1e999".
    return *end == '\0' && std::isfinite(out);
}

std::string Quoted(const std::string& v) {
    std::string q(1, '\'');
    q += PrintableText(v);
    q += '\'';
    return q;
}

}  // namespace

// Walks args once, left to right, storing into o as it goes, so after false o may be partly filled
// and error holds the reason. A repeated option that takes a value keeps the last one. The
// program's own name must not be in args, since index 0 is read as an option.
bool ParseOptions(const std::vector<std::string>& args, const std::set<std::string>& gameFlags, AppOptions& o,
                  std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            // Moving i here makes the loop skip the value, while a still refers to the option, so
            // later messages name the right one. The next argument is taken whatever it looks
            // like: "--scene --headless" sets the scene to "--headless".
            out = args[++i];
            return true;
        };
        // A file to read or write: an empty name is refused, not taken as "none".
        auto path = [&](std::string& out) {
            if (!value(out)) return false;
            if (out.empty()) {
                error = a + " needs a file name, not an empty one";
                return false;
            }
            return true;
        };
        // The range text is only shown in the message and is not derived from min and max, so it
        // has to be changed together with the limits.
        auto number = [&](double& out, double min, double max, const char* range) {
            std::string v;
            if (!value(v)) return false;
            if (!ParseNumber(v, out)) {
                error = a + ": bad number " + Quoted(v);
                return false;
            }
            // ParseNumber has already refused NaN, which would slip through both of these
            // comparisons.
            if (out < min || out > max) {
                error = a + ": " + Quoted(v) + " is out of range (" + range + ")";
                return false;
            }
            return true;
        };
        std::string v;
        if (a == "--headless") o.headless = true;
        else if (a == "--fullscreen") o.fullscreen = true;
        else if (a == "--trace-gui") o.traceGui = true;
        else if (a == "--scene") {
            if (!value(o.scene)) return false;
        } else if (a == "--store") {
            if (!path(o.storePath)) return false;
            // Always a file: SQLite would take "file:..." for a URI (and its query for
            // options such as mode=memory).
            if (o.storePath.starts_with("file:")) o.storePath = "./" + o.storePath;
        } else if (a == "--input") {
            if (!path(o.inputPath)) return false;
            struct stat st {};
            // A name that stat cannot find passes here; only something that exists and is not a
            // regular file, such as a directory or a pipe, is refused. stat follows links, so a
            // link to a regular file is accepted.
            if (::stat(o.inputPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
                error = "--input: " + Quoted(o.inputPath) + " is not a regular file";
                return false;
            }
        } else if (a == "--trace") {
            if (!path(o.tracePath)) return false;
        } else if (a == "--screenshot") {
            if (!path(o.screenshotPath)) return false;
        } else if (a == "--audio-out") {
            if (!path(o.audioOut)) return false;
        } else if (a == "--frames") {
            if (!value(v)) return false;
            const std::string range = "a whole number from 0 to " + std::to_string(kMaxFrames);
            // ParseWhole would refuse this too, but testing the digits first keeps the two
            // messages apart: "12a" is a bad number, while thirty digits are out of range.
            if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos) {
                error = "--frames: bad number " + Quoted(v) + " (" + range + ")";
                return false;
            }
            if (!ParseWhole(v, 0, kMaxFrames, o.frames)) {
                error = "--frames: " + Quoted(v) + " is out of range (" + range + ")";
                return false;
            }
        } else if (a == "--seconds") {
            if (!number(o.seconds, 0, kMaxSeconds, "0 to 10000000")) return false;
        } else if (a == "--frame-dt") {
            if (!number(o.frameDt, kMinFrameDt, kMaxFrameDt, "0.0001 to 1 second")) return false;
        } else if (a == "--screenshot-at") {
            if (!number(o.screenshotAt, 0, kMaxSeconds, "0 to 10000000")) return false;
        } else if (a == "--size") {
            if (!value(v)) return false;
            // Splits at the first 'x': "1280x720" gives "1280" and "720". "1280x" leaves an empty
            // height and "1280x720x2" leaves "720x2", and ParseWhole refuses both. The results
            // stay in w and h until both have passed, so a bad height never leaves a new width
            // behind.
            const size_t x = v.find('x');
            long long w = 0, h = 0;
            if (x == std::string::npos || !ParseWhole(v.substr(0, x), 1, kMaxSize, w) ||
                !ParseWhole(v.substr(x + 1), 1, kMaxSize, h)) {
                error = "--size: expected WxH, each from 1 to " + std::to_string(kMaxSize) + " (e.g. 1280x720), not " +
                        Quoted(v);
                return false;
            }
            o.width = int(w);
            o.height = int(h);
        } else if (gameFlags.count(a)) {
            // The engine's own options above are matched first, so a game flag with the same name
            // as one of them never gets here.
            o.gameFlags.insert(a);
        } else if (a == "--help" || a == "-h") {
            // Help leaves by the failure path with the bare word "help" as its error, so the
            // caller has to tell it from a real message.
            error = "help";
            return false;
        } else {
            error = "unknown option " + Quoted(a);
            return false;
        }
    }
    // Run time counts in frames: a long run at a tiny frame time would never end.
    for (double s : {o.seconds, o.screenshotAt}) {
        // Checked after the loop because --frame-dt may come after the times it divides. For
        // example, 1000 seconds at 0.0001 is 10,000,000 frames.
        if (s / o.frameDt > double(kMaxFrames)) {
            char text[160];
            // The label is chosen by comparing values, which still works when both times are
            // equal: seconds is tested first and returns first.
            std::snprintf(text, sizeof text, "%s %g at --frame-dt %g is more than %lld frames",
                          s == o.seconds ? "--seconds" : "--screenshot-at", s, o.frameDt, kMaxFrames);
            error = text;
            return false;
        }
    }
    return true;
}

}  // namespace eng

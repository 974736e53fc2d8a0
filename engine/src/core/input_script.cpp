// The headless input script: one event per line, "at SECONDS EVENT" or "frame N EVENT",
// with '#' comments. Every test and end-to-end check drives the game through it.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "engine/input.h"
#include "engine/printable.h"

namespace eng {

namespace {

// Takes the whole string or nothing: "1.5" passes, while "1.5x" leaves end at the x and fails.
// strtod also reads "inf" and "nan" and turns "1e999" into infinity, so isfinite turns those away.
// out may be overwritten even when the result is false.
bool ParseDouble(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && *end == '\0' && std::isfinite(out);
}

// from_chars skips no blanks and takes no leading '+', and it reports an error for empty or
// overflowing input. "12a" stops at the a, so the ptr test fails it. Negative numbers do parse, so
// callers check the range themselves.
bool ParseInt(const std::string& s, long long& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

}  // namespace

// Appends to out without clearing it and stops at the first bad line. On failure the events of
// earlier lines are still in out, and error names the line.
bool ParseInputScript(const std::string& text, std::vector<ScriptEvent>& out, std::string& error) {
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    // Returns false so that a caller can report and leave in one statement. It captures lineNo by
    // reference and therefore names the line being read when it is called.
    auto fail = [&](const std::string& why) {
        // The script's own words are quoted in `why`: shown escaped, never as raw bytes.
        error = "line " + std::to_string(lineNo) + ": " + PrintableText(why);
        return false;
    };
    while (std::getline(in, raw)) {
        // Counted before blank and comment lines are skipped, so the number matches the one an
        // editor shows.
        ++lineNo;
        // The cut is made at the first '#' wherever it stands, so no word of an event can contain
        // one.
        if (auto hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
        std::istringstream words(raw);
        std::vector<std::string> w;
        for (std::string t; words >> t;) w.push_back(t);
        if (w.empty()) continue;
        ScriptEvent ev;
        ev.line = lineNo;
        // Three words is the least an event needs, as in "at 5 quit". The check also makes w[0] to
        // w[2] valid for the code below.
        if (w.size() < 3) return fail("expected 'at SECONDS EVENT' or 'frame N EVENT'");
        if (w[0] == "at") {
            if (!ParseDouble(w[1], ev.at) || ev.at < 0) return fail("bad time '" + w[1] + "'");
        } else if (w[0] == "frame") {
            if (!ParseInt(w[1], ev.frame) || ev.frame < 0) return fail("bad frame number '" + w[1] + "'");
        } else {
            return fail("a line starts with 'at' or 'frame', not '" + w[0] + "'");
        }
        const std::string& e = w[2];
        // Arguments start at w[3], so "at 1.5 down 10 20 2" has six words and n is 3. Each branch
        // must check n before it indexes past w[2].
        const size_t n = w.size() - 3;  // arguments after the event word
        // Shared by down, move, up and tap. It fills ev in place and has already set error when it
        // returns false. Without a finger word, ev.finger keeps its default; "tap" is held to
        // exactly two arguments and so always uses that default.
        auto pointer = [&](ScriptEvent::Kind k, bool fingerAllowed) {
            double x, y;
            if (n < 2 || n > (fingerAllowed ? 3u : 2u))
                return fail("'" + e + "' takes X Y" + (fingerAllowed ? " [FINGER]" : ""));
            if (!ParseDouble(w[3], x) || !ParseDouble(w[4], y)) return fail("bad coordinates");
            ev.kind = k;
            ev.pos = {float(x), float(y)};
            if (n == 3) {
                long long f;
                if (!ParseInt(w[5], f) || f < 0 || f > 31) return fail("bad finger '" + w[5] + "' (0..31)");
                ev.finger = int(f);
            }
            return true;
        };
        bool ok = true;
        if (e == "down") ok = pointer(ScriptEvent::Kind::Down, true);
        else if (e == "move") ok = pointer(ScriptEvent::Kind::Move, true);
        else if (e == "up") ok = pointer(ScriptEvent::Kind::Up, true);
        else if (e == "tap") ok = pointer(ScriptEvent::Kind::Tap, false);
        else if (e == "key") {
            // The count is tested first, which keeps w[3] from being read when it is missing.
            if (n != 2 || (w[3] != "down" && w[3] != "up")) return fail("'key' takes 'down NAME' or 'up NAME'");
            ev.kind = w[3] == "down" ? ScriptEvent::Kind::KeyDown : ScriptEvent::Kind::KeyUp;
            ev.name = w[4];
        } else if (e == "axis") {
            double v;
            if (n != 2) return fail("'axis' takes NAME VALUE");
            if (w[3] != "Horizontal") return fail("unknown axis '" + w[3] + "'");
            if (!ParseDouble(w[4], v) || v < -1 || v > 1) return fail("axis value must be -1..1");
            ev.kind = ScriptEvent::Kind::Axis;
            ev.name = w[3];
            ev.value = float(v);
        } else if (e == "tilt") {
            double v;
            if (n != 1 || !ParseDouble(w[3], v)) return fail("'tilt' takes one number");
            ev.kind = ScriptEvent::Kind::Tilt;
            ev.value = float(v);
        } else if (e == "pad") {
            // "pad axis NAME VALUE" or "pad button NAME down|up", by SDL's controller names.
            if (n == 3 && w[3] == "axis") {
                double v;
                if (!Input::IsPadAxis(w[4])) return fail("unknown pad axis '" + w[4] + "'");
                if (!ParseDouble(w[5], v) || v < -1 || v > 1) return fail("pad axis value must be -1..1");
                ev.kind = ScriptEvent::Kind::PadAxis;
                ev.value = float(v);
            } else if (n == 3 && w[3] == "button") {
                if (!Input::IsPadButton(w[4])) return fail("unknown pad button '" + w[4] + "'");
                if (w[5] != "down" && w[5] != "up") return fail("a pad button goes 'down' or 'up'");
                ev.kind = w[5] == "down" ? ScriptEvent::Kind::PadDown : ScriptEvent::Kind::PadUp;
            } else {
                return fail("'pad' takes 'axis NAME VALUE' or 'button NAME down|up'");
            }
            // Both accepted forms hold the control's name in w[4], and each has checked it against
            // Input by now.
            ev.name = w[4];
        } else if (e == "quit") {
            if (n != 0) return fail("'quit' takes no arguments");
            ev.kind = ScriptEvent::Kind::Quit;
        } else {
            return fail("unknown event '" + e + "'");
        }
        // Only the pointer events come here with ok false; the other branches return from their
        // own failures.
        if (!ok) return false;
        out.push_back(ev);
    }
    return true;
}

// applied_ takes its size from events_ after the move, so events_ has to be declared before
// applied_ in the class: members are initialised in declaration order.
InputScript::InputScript(std::vector<ScriptEvent> events)
    : events_(std::move(events)), applied_(events_.size(), false) {}

// Meant to be called once per frame with rising values. Releases go first so that a tap's release
// cannot end a new press by the same finger that falls due in this frame.
void InputScript::Apply(long long frame, double runTime, Input& input, Engine& engine) {
    // Releases of taps made one frame earlier come first.
    for (size_t i = 0; i < pendingUps_.size();) {
        if (pendingUps_[i].frame <= frame) {
            input.PointerUp(pendingUps_[i].ev.finger, pendingUps_[i].ev.pos);
            // Erasing moves the next entry into slot i, so i only advances when nothing was
            // removed.
            pendingUps_.erase(pendingUps_.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
    // Every event is applied before the first frame at which its moment has come; events
    // due in the same frame apply in file order.
    for (size_t i = next_; i < events_.size(); ++i) {
        const ScriptEvent& ev = events_[i];
        // Lines need not be in time order, so each event has its own flag. With "at 5" before "at
        // 1", the second is applied first and must not be applied again while the first still
        // waits.
        if (applied_[i]) continue;
        // A frame of zero or more selects the frame test, so "at" events rely on ev.frame staying
        // negative by default. The small margin absorbs rounding in the summed time: 0.9999999999
        // already counts as 1.
        const bool due = ev.frame >= 0 ? frame >= ev.frame : runTime + 1e-9 >= ev.at;
        if (!due) continue;
        applied_[i] = true;
        switch (ev.kind) {
            case ScriptEvent::Kind::Down: input.PointerDown(ev.finger, ev.pos); break;
            case ScriptEvent::Kind::Move: input.PointerMove(ev.finger, ev.pos); break;
            case ScriptEvent::Kind::Up: input.PointerUp(ev.finger, ev.pos); break;
            case ScriptEvent::Kind::Tap:
                input.PointerDown(ev.finger, ev.pos);
                // A tap at frame 10 is queued for frame 11, so the finger is down for the frame
                // between. The event is stored whole because the release needs the same finger and
                // position.
                pendingUps_.push_back({frame + 1, ev});
                break;
            case ScriptEvent::Kind::KeyDown: input.SetKey(ev.name, true); break;
            case ScriptEvent::Kind::KeyUp: input.SetKey(ev.name, false); break;
            case ScriptEvent::Kind::Axis: input.SetAxisOverride(ev.name, ev.value); break;
            case ScriptEvent::Kind::Tilt: input.SetTilt(ev.value); break;
            // The loop goes on after this, so later events due in the same frame are still
            // applied.
            case ScriptEvent::Kind::Quit: engine.Quit("quit"); break;
            case ScriptEvent::Kind::PadAxis: input.SetPadAxis(ev.name, ev.value); break;
            case ScriptEvent::Kind::PadDown: input.SetPadButton(ev.name, true); break;
            case ScriptEvent::Kind::PadUp: input.SetPadButton(ev.name, false); break;
        }
    }
    while (next_ < events_.size() && applied_[next_]) ++next_;
}

}  // namespace eng

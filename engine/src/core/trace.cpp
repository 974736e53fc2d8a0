// JSON-lines trace writer. Numbers use the shortest text that reads back to the same
// value, so the trace of a deterministic run is byte-identical from run to run.
#include "engine/trace.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace eng {

// Closing here commits a trace still open, but a failure found at this point dies with the object.
// Call Close() first where the result matters.
Trace::~Trace() { Close(); }

// A trace still open is closed before error_ is cleared, so afterwards the error speaks only for
// the new file.
bool Trace::Open(const std::string& path) {
    Close();
    error_.clear();
    if (file_.Open(path)) return true;
    error_ = file_.error();
    return false;
}

// With no file open the answer comes from the error already stored, so after a failed Open this
// still returns false.
bool Trace::Close() {
    if (!file_.isOpen()) return error_.empty();
    if (!file_.Commit()) error_ = file_.error();
    return error_.empty();
}

void Trace::AppendString(std::string& out, std::string_view s) {
    out.push_back('"');
    // The bytes are taken as unsigned: where plain char is signed, UTF-8 bytes from 0x80 up would
    // be negative and fall into the control-character case. They are copied through as they are.
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out.push_back(char(c));
                }
        }
    }
    out.push_back('"');
}

void Trace::AppendNumber(std::string& out, double v) {
    // JSON has no way to write infinity or NaN.
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    if (v == 0) v = 0;  // no "-0"
    char buf[32];
    // Values that came from floats print as floats (0.1, not 0.10000000149011612).
    const float f = float(v);
#ifdef __EMSCRIPTEN__
    // The browser build's libc++ has no floating-point to_chars: print what it would, the
    // fewest significant digits that read back to the same value (as a float when it came
    // from one), fixed or scientific, whichever is shorter (fixed on a tie).
    const bool single = double(f) == v;
    // For a value that came from the float 0.1, the first try prints 1e-01, which reads back to
    // the same float, so the loop stops with digits at 0.
    int digits = 0;  // after the first one
    for (; digits < 17; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*e", digits, v);
        const double back = std::strtod(buf, nullptr);
        if (single ? float(back) == f : back == v) break;
    }
    // atoi reads the sign as well: 1e-01 gives -1.
    const int exp10 = std::atoi(std::strchr(buf, 'e') + 1);
    char fixed[400];
    // Going on with 0.1: digits - exp10 is 1, so the fixed text is "0.1", shorter than "1e-01",
    // and wins. snprintf returns the full length needed, so a text cut off by the buffer also
    // fails the length test below and is not used.
    const int n = std::snprintf(fixed, sizeof fixed, "%.*f", std::max(0, digits - exp10), v);
    if (n > 0 && size_t(n) <= std::strlen(buf)) out.append(fixed, size_t(n));
    else out.append(buf);
#else
    // The shortest form of a double takes at most 24 characters, so buf is large enough and r.ec
    // needs no check.
    std::to_chars_result r;
    if (double(f) == v) r = std::to_chars(buf, buf + sizeof buf, f);
    else r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
#endif
}

// A null trace gives an inert line: the methods that add a field return at once, so callers can
// chain them without testing. Otherwise the object is opened here and left open for the destructor
// to close.
Trace::Line::Line(Trace* t, std::string_view type) : t_(t) {
    if (!t_) return;
    buf_.reserve(160);
    buf_ += "{\"frame\":";
    buf_ += std::to_string(t_->frame_);
    buf_ += ",\"time\":";
    AppendNumber(buf_, t_->time_);
    buf_ += ",\"type\":";
    AppendString(buf_, type);
}

// The line is written in one piece when it goes out of scope. If the trace was closed in the
// meantime, the text is dropped.
Trace::Line::~Line() {
    if (!t_ || !t_->file_.isOpen()) return;
    buf_ += "}\n";
    t_->file_.Write(buf_);
}

// The comma needs no test for a first field, because the constructor has already written three.
// Repeated keys are not detected.
void Trace::Line::Key(std::string_view key) {
    buf_.push_back(',');
    AppendString(buf_, key);
    buf_.push_back(':');
}

Trace::Line& Trace::Line::Str(std::string_view key, std::string_view v) {
    if (!t_) return *this;
    Key(key);
    AppendString(buf_, v);
    return *this;
}

Trace::Line& Trace::Line::Null(std::string_view key) {
    if (!t_) return *this;
    Key(key);
    buf_ += "null";
    return *this;
}

Trace::Line& Trace::Line::Int(std::string_view key, long long v) {
    if (!t_) return *this;
    Key(key);
    buf_ += std::to_string(v);
    return *this;
}

Trace::Line& Trace::Line::Num(std::string_view key, double v) {
    if (!t_) return *this;
    Key(key);
    AppendNumber(buf_, v);
    return *this;
}

Trace::Line& Trace::Line::Bool(std::string_view key, bool v) {
    if (!t_) return *this;
    Key(key);
    buf_ += v ? "true" : "false";
    return *this;
}

Trace::Line& Trace::Line::Vec(std::string_view key, const glm::vec3& v) {
    if (!t_) return *this;
    Key(key);
    buf_.push_back('[');
    for (int i = 0; i < 3; ++i) {
        if (i) buf_.push_back(',');
        // Widening a float to double is exact, so AppendNumber recognises the value as a float and
        // prints the short form.
        AppendNumber(buf_, double(v[i]));
    }
    buf_.push_back(']');
    return *this;
}

Trace::Line& Trace::Line::Rect(std::string_view key, float x, float y, float w, float h) {
    if (!t_) return *this;
    Key(key);
    buf_.push_back('[');
    const float r[4] = {x, y, w, h};
    for (int i = 0; i < 4; ++i) {
        if (i) buf_.push_back(',');
        AppendNumber(buf_, double(r[i]));
    }
    buf_.push_back(']');
    return *this;
}

// The text goes in unescaped, so it must be one valid JSON value without line breaks, or the line
// no longer parses.
Trace::Line& Trace::Line::Raw(std::string_view key, std::string_view json) {
    if (!t_) return *this;
    Key(key);
    buf_ += json;
    return *this;
}

}  // namespace eng

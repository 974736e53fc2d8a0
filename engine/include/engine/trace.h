// The trace: one JSON object per line describing what happened in a run (scene loads,
// store writes, messages, widgets, objects, triggers, cars, sounds). Headless tests and
// tools read it; it is written only when opened. Numbers are written in their shortest
// round-trip form so that equal runs give byte-identical files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <glm/glm.hpp>
#include <string>
#include <string_view>

#include "engine/output_file.h"

namespace eng {

class Trace {
public:
    ~Trace();
    // The file appears at `path` when the trace is closed (see OutputFile); false (and
    // error()) when it cannot be created.
    bool Open(const std::string& path);
    // Writes out the rest and moves the file into place; false (and error()) when any
    // line could not be written. A trace never opened closes fine.
    bool Close();
    bool enabled() const { return file_.isOpen(); }
    // The first failure to create or write the file; empty while all is well.
    const std::string& error() const { return error_; }

    // Which optional line kinds are written.
    bool gui = false;   // widget lines
    bool cars = false;  // car lines

    void SetClock(uint64_t frame, double time) {
        frame_ = frame;
        time_ = time;
    }

    // Builds one line; it is written when the Line goes out of scope.
    class Line {
    public:
        Line(Trace* t, std::string_view type);
        ~Line();
        Line(const Line&) = delete;
        Line& operator=(const Line&) = delete;
        Line& Str(std::string_view key, std::string_view v);
        Line& Null(std::string_view key);
        Line& Int(std::string_view key, long long v);
        Line& Num(std::string_view key, double v);
        Line& Bool(std::string_view key, bool v);
        Line& Vec(std::string_view key, const glm::vec3& v);
        Line& Rect(std::string_view key, float x, float y, float w, float h);
        Line& Raw(std::string_view key, std::string_view json);

    private:
        void Key(std::string_view key);
        Trace* t_;
        std::string buf_;
    };
    Line Begin(std::string_view type) { return Line(enabled() ? this : nullptr, type); }

    // Appends a JSON string literal (quoted, escaped) to out.
    static void AppendString(std::string& out, std::string_view s);
    static void AppendNumber(std::string& out, double v);

private:
    OutputFile file_;
    std::string error_;
    uint64_t frame_ = 0;
    double time_ = 0;
};

}  // namespace eng

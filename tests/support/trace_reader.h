// Reading a run's trace back in tests: the lines of one type, and the fields of a line.
// A trace line is one flat JSON object written by eng::Trace ("type" first after the
// clock), so a field is found by its quoted key; nothing here parses nested objects.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trace_test {

// `"key"` followed by `tail`, built by appending (GCC 12 warns falsely on `"\"" + key`).
inline std::string KeyTag(std::string_view key, std::string_view tail) {
    std::string tag;
    tag.reserve(key.size() + tail.size() + 2);
    tag += '"';
    tag += key;
    tag += '"';
    tag += tail;
    return tag;
}

// Every line of the trace file at `path` whose "type" is `type` (all lines when empty), in
// file order. A missing file gives no lines.
inline std::vector<std::string> Lines(const std::filesystem::path& path, std::string_view type = {}) {
    std::vector<std::string> out;
    std::ifstream in(path);
    const std::string tag = KeyTag("type", ":\"") + std::string(type) + "\"";
    for (std::string line; std::getline(in, line);)
        if (type.empty() || line.find(tag) != std::string::npos) out.push_back(line);
    return out;
}

// The text of `"key":"..."` in a line, "<absent>" when the line has no such string field.
inline std::string StrField(const std::string& line, std::string_view key) {
    const std::string tag = KeyTag(key, ":\"");
    size_t p = line.find(tag);
    if (p == std::string::npos) return "<absent>";
    p += tag.size();
    return line.substr(p, line.find('"', p) - p);
}

// The number of `"key":N` in a line, none when the field is absent or not a number.
inline std::optional<double> NumField(const std::string& line, std::string_view key) {
    const std::string tag = KeyTag(key, ":");
    const size_t p = line.find(tag);
    if (p == std::string::npos) return std::nullopt;
    try {
        return std::stod(line.substr(p + tag.size()));
    } catch (...) {
        return std::nullopt;
    }
}

// The numbers of `"key":[a,b,...]` in a line (a position, a rectangle), empty when absent.
inline std::vector<double> ArrayField(const std::string& line, std::string_view key) {
    std::vector<double> v;
    const std::string tag = KeyTag(key, ":[");
    size_t p = line.find(tag);
    if (p == std::string::npos) return v;
    p += tag.size();
    while (p < line.size() && line[p] != ']') {
        size_t used = 0;
        try {
            v.push_back(std::stod(line.substr(p), &used));
        } catch (...) {
            break;
        }
        p += used;
        if (p < line.size() && line[p] == ',') ++p;
    }
    return v;
}

}  // namespace trace_test

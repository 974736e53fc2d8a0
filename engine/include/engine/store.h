// The settings store: persistent string-keyed 32-bit ints and floats.
//
// Every get is served from an in-memory hash map loaded at open (no SQL, no allocation on
// the read path); every set goes to the map and is durable at once (one SQLite transaction
// in WAL mode). A file that is not a store, is corrupt, has an unknown layout or holds a
// value of the wrong type is moved aside under a timestamped name and the store starts
// fresh; a location that cannot be written leaves the store running in memory. Each such
// failure is logged as one line through the log callback, never thrown.
//
// Depends on SQLite only. Single-threaded: call it from the game thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace eng {

class SettingsStore {
public:
    using LogFn = std::function<void(std::string_view line)>;

    // Opens (or creates) the store at path, creating missing directories; an empty path
    // keeps it in memory only, silently. Without a log callback lines go to stderr.
    explicit SettingsStore(std::string path, LogFn log = {});
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // A key holding the other type reads as absent (0); HasKey is true for either type.
    int32_t GetInt(std::string_view key) const;  // 0 when absent
    float GetFloat(std::string_view key) const;  // 0 when absent
    bool HasKey(std::string_view key) const;
    // Creates or overwrites (the type may change). Visible to every later get at once,
    // even when the write to disk fails (that is logged once until a write succeeds).
    void SetInt(std::string_view key, int32_t value);
    void SetFloat(std::string_view key, float value);

    // A value for this run only: every later get sees it at once, but the file keeps what it
    // had (a later SetInt or SetFloat of the key stores as usual). Not reported to onSet.
    void SetIntForRun(std::string_view key, int32_t value);

    // Called after every set (the trace listens here).
    std::function<void(std::string_view key, bool isFloat, double value)> onSet;

    bool durable() const;  // false when running on memory only
    const std::string& path() const;

    // The default location: $XDG_DATA_HOME/torqueline/progress.db, else
    // ~/.local/share/torqueline/progress.db. Directories are created on open, not here.
    static std::string DefaultPath();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace eng

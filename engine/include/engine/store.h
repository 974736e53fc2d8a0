// The settings store: persistent string-keyed 32-bit ints and floats.
//
// Every get is served from an in-memory hash map loaded at open (no SQL, no allocation on
// the read path); every set goes to the map and to the file in one SQLite transaction (WAL
// mode). Several launches may share the file: a change that depends on a stored value
// (AddInt, Buy) reads the file's value and writes the result in one transaction, so no
// launch's coins are lost or minted by another's. A change that cannot get the file's
// write lock within a couple of milliseconds (another launch holds it) is queued and saved
// by a background thread as soon as the lock is free, so a frame never waits for it; the
// queue is flushed at destruction, waiting a bounded time.
//
// A file that is not a store, is corrupt or has an unknown layout is moved aside under a
// timestamped name and the store starts fresh with every row that could still be read
// from it; a single row that cannot be used is ignored. A location that cannot be written
// (read-only file, folder or file system) is read for what it holds and the store runs
// without saving. Each such event is logged as one line through the log callback, never
// thrown.
//
// Depends on SQLite only. Call it from the game thread only (the saver thread is its own).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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

    // Adds delta to the int under key (absent counts as 0), saturating at the 32-bit
    // limits, and returns the new value. The sum is made on the file's current value, not
    // on this launch's copy, and the copy takes the result.
    int32_t AddInt(std::string_view key, int32_t delta);

    // A purchase: next(held) gives the new value of the int under item, or nothing when
    // the item cannot be bought at that value (already owned, fully upgraded). When it
    // gives one and the int under coins is at least price, takes price from coins and
    // writes item, both in one transaction judged on the file's current values. Returns
    // whether it was bought; the copy takes the file's values either way. When the file is
    // locked the purchase is judged on the copy and judged again when it is saved (then
    // undone in the copy, with a log line, if the file no longer allows it). next may be
    // called more than once and must depend on held only.
    using NextValue = std::function<std::optional<int32_t>(int32_t held)>;
    bool Buy(std::string_view coins, int32_t price, std::string_view item, NextValue next);

    // Waits up to timeoutMs for queued changes to be saved; true when none is left.
    bool Flush(int timeoutMs);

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

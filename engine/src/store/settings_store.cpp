// SettingsStore: the in-memory cache that serves every get, in front of the SQLite file
// (store_db.cpp) that makes every set durable.
//
// Gets run many times a frame, so they are one hash lookup keyed by string_view
// (key_table.h), never building a std::string; the only extra is one atomic load, to see
// whether the saver thread has news.

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/store.h"
#include "key_table.h"
#include "store_db.h"

namespace eng {
namespace {

std::string HomeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    // No HOME (started by a service manager, say): ask the password database.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

int32_t SaturatingAdd(int32_t a, int32_t b) {
    const int64_t sum = int64_t{a} + int64_t{b};
    return static_cast<int32_t>(
        std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t IntOf(const std::optional<store::StoredValue>& v) { return v && !v->isFloat ? v->i : 0; }

// A queued change that has waited this long for the lock is reported (once per stretch).
constexpr auto kReportBlockedAfter = std::chrono::milliseconds(250);
// How long destruction waits for queued changes before giving them up.
constexpr int kFlushAtExitMs = 2000;

using Clock = std::chrono::steady_clock;

// One change to the file, replayable: it owns its keys and reads what it depends on
// inside its own transaction.
struct Change {
    std::vector<std::string> keys;
    std::function<bool(store::Transaction&)> run;
    std::string refusedLater;  // logged when a queued change finds it can no longer be made
};

std::string QuotedKeys(const std::vector<std::string>& keys) {
    std::string out;
    for (const std::string& key : keys) {
        if (!out.empty()) out += ", ";
        out += "\"" + key + "\"";
    }
    return out;
}

}  // namespace

struct SettingsStore::Impl {
    std::string path;
    LogFn log;
    store::KeyTable<store::StoredValue> values;  // the game thread's copy
    std::unique_ptr<store::StoreDb> db;
    bool writeFailing = false;  // logs a failed write once, again only after a success

    // The connection is used by the game thread and by the saver, one at a time; the game
    // thread only ever tries the lock, so it never waits behind the saver.
    std::mutex dbMutex;
    // Everything below is shared with the saver thread and guarded by queueMutex.
    std::mutex queueMutex;
    std::condition_variable wake;
    std::deque<Change> queue;  // in order; only the saver removes, from the front
    std::unordered_map<std::string, int> queuedPerKey;
    std::vector<store::Row> fresh;      // file values the saver saw, for the copy
    std::vector<std::string> messages;  // the saver's log lines, written by the game thread
    bool stopping = false;
    Clock::time_point giveUpAt{};
    std::atomic<bool> mail{false};  // fresh or messages are waiting
    std::thread saver;

    enum class Now { Done, Refused, Later, Failed, Memory };

    ~Impl() {
        if (saver.joinable()) {
            {
                std::lock_guard q(queueMutex);
                stopping = true;
                giveUpAt = Clock::now() + std::chrono::milliseconds(kFlushAtExitMs);
            }
            wake.notify_all();
            saver.join();
        }
        DeliverMail();
    }

    // Exactly one line per event: a newline from SQLite or inside a key would split it.
    void Log(std::string line) const {
        for (char& c : line)
            if (static_cast<unsigned char>(c) < 0x20) c = ' ';
        if (log) log(line);
        else std::fprintf(stderr, "%s\n", line.c_str());
    }

    void Open() {
        if (path.empty()) return;
        std::error_code ec;
        const std::filesystem::path parent = std::filesystem::path(path).parent_path();
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        if (ec) {
            Log("store: cannot use " + path + " (creating " + parent.string() + ": " + ec.message() +
                "); settings are kept in memory only");
            return;
        }
        std::vector<store::Row> rows;
        db = store::StoreDb::Open(
            path, [this](std::string_view line) { Log(std::string(line)); }, rows);
        for (const auto& [key, value] : rows) values.FindOrAdd(key) = value;
    }

    void Poll() {
        if (mail.load(std::memory_order_acquire)) DeliverMail();
    }

    const store::StoredValue* Find(std::string_view key) {
        Poll();
        return values.Find(key);
    }

    // The saver's findings, on the game thread: its log lines, and the file's values for
    // keys with nothing more queued (a key still queued keeps this launch's expectation).
    void DeliverMail() {
        std::vector<store::Row> rows;
        std::vector<std::string> lines;
        {
            std::lock_guard q(queueMutex);
            mail.store(false, std::memory_order_relaxed);
            for (store::Row& row : fresh)
                if (queuedPerKey[row.first] == 0) rows.push_back(std::move(row));
            fresh.clear();
            lines.swap(messages);
        }
        for (const auto& [key, value] : rows) values.FindOrAdd(key) = value;
        for (std::string& line : lines) Log(std::move(line));
    }

    void TakeFileValues(const std::vector<store::Row>& seen) {
        for (const auto& [key, value] : seen) values.FindOrAdd(key) = value;
    }

    // Makes the change now when the file's lock can be had at once (and nothing is queued
    // before it); Later when it must wait.
    Now TryNow(const Change& change) {
        Poll();
        if (!db) return Now::Memory;
        {
            std::lock_guard q(queueMutex);
            if (!queue.empty()) return Now::Later;  // keeps the order of changes
        }
        std::unique_lock d(dbMutex, std::try_to_lock);
        if (!d.owns_lock()) return Now::Later;
        std::vector<store::Row> seen;
        std::string error;
        const store::WriteResult result = db->Run(change.run, seen, error);
        d.unlock();
        switch (result) {
            case store::WriteResult::Done:
                writeFailing = false;
                TakeFileValues(seen);
                return Now::Done;
            case store::WriteResult::Refused: TakeFileValues(seen); return Now::Refused;
            case store::WriteResult::Busy: return Now::Later;
            case store::WriteResult::Failed: break;
        }
        if (!writeFailing) {
            writeFailing = true;
            Log("store: could not save " + QuotedKeys(change.keys) + " to " + path + " (" + error +
                "); the value is kept in memory only");
        }
        return Now::Failed;
    }

    void Enqueue(Change change) {
        {
            std::lock_guard q(queueMutex);
            for (const std::string& key : change.keys) ++queuedPerKey[key];
            queue.push_back(std::move(change));
            if (!saver.joinable()) saver = std::thread([this] { SaverLoop(); });
        }
        wake.notify_all();
    }

    void Save(Change change) {
        if (TryNow(change) == Now::Later) Enqueue(std::move(change));
    }

    std::vector<std::string> QueuedKeys() const {  // under queueMutex
        std::vector<std::string> keys;
        for (const Change& c : queue)
            for (const std::string& key : c.keys)
                if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
        return keys;
    }

    void Post(std::string line) {  // under queueMutex
        messages.push_back(std::move(line));
        mail.store(true, std::memory_order_release);
    }

    // Saves the queue front to back, retrying a change while another launch holds the lock.
    void SaverLoop() {
        std::unique_lock q(queueMutex);
        Clock::time_point blockedSince{};
        bool blocked = false;
        bool reported = false;
        for (;;) {
            wake.wait(q, [&] { return !queue.empty() || stopping; });
            if (queue.empty()) return;
            const Change& front = queue.front();  // stays put: only this thread pops
            q.unlock();
            std::vector<store::Row> seen;
            std::string error;
            store::WriteResult result;
            {
                std::lock_guard d(dbMutex);
                result = db->Run(front.run, seen, error);
            }
            q.lock();
            if (result == store::WriteResult::Busy) {
                const Clock::time_point now = Clock::now();
                if (!blocked) blockedSince = now;
                blocked = true;
                if (!reported && now - blockedSince >= kReportBlockedAfter) {
                    reported = true;
                    Post("store: could not save " + QuotedKeys(QueuedKeys()) + " to " + path + " yet (" + error +
                         "); kept in memory, saving as soon as the file is free");
                }
                if (stopping && now >= giveUpAt) {
                    Post("store: gave up saving " + QuotedKeys(QueuedKeys()) + " to " + path + " (" + error +
                         "); those changes are lost");
                    queue.clear();
                    queuedPerKey.clear();
                    return;
                }
                wake.wait_for(q, std::chrono::milliseconds(5));
                continue;
            }
            blocked = false;
            for (const std::string& key : front.keys) --queuedPerKey[key];
            if (result == store::WriteResult::Failed)
                Post("store: could not save " + QuotedKeys(front.keys) + " to " + path + " (" + error +
                     "); the value is kept in memory only");
            if (result == store::WriteResult::Refused && !front.refusedLater.empty()) Post(front.refusedLater);
            fresh.insert(fresh.end(), seen.begin(), seen.end());
            mail.store(true, std::memory_order_release);
            queue.pop_front();
            if (queue.empty() && reported) {
                reported = false;
                Post("store: saved the delayed changes to " + path);
            }
        }
    }

    bool Flush(int timeoutMs) {
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeoutMs);
        bool empty = false;
        for (;;) {
            {
                std::lock_guard q(queueMutex);
                empty = queue.empty();
            }
            if (empty || Clock::now() >= until) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        DeliverMail();
        return empty;
    }
};

SettingsStore::SettingsStore(std::string path, LogFn log) : impl_(std::make_unique<Impl>()) {
    impl_->path = std::move(path);
    impl_->log = std::move(log);
    impl_->Open();
}

SettingsStore::~SettingsStore() = default;

// Gets are const to the game but may take in what the saver thread found since.
int32_t SettingsStore::GetInt(std::string_view key) const {
    const store::StoredValue* v = impl_->Find(key);
    return v && !v->isFloat ? v->i : 0;
}

float SettingsStore::GetFloat(std::string_view key) const {
    const store::StoredValue* v = impl_->Find(key);
    return v && v->isFloat ? v->f : 0.0f;
}

bool SettingsStore::HasKey(std::string_view key) const { return impl_->Find(key) != nullptr; }

namespace {

Change WriteChange(std::string_view key, const store::StoredValue& value) {
    return {.keys = {std::string(key)},
            .run =
                [key = std::string(key), value](store::Transaction& txn) {
                    txn.Write(key, value);
                    return true;
                },
            .refusedLater = {}};
}

}  // namespace

void SettingsStore::SetInt(std::string_view key, int32_t value) {
    impl_->Poll();  // first, so nothing older lands on top of this change
    const store::StoredValue v{.isFloat = false, .i = value};
    impl_->values.FindOrAdd(key) = v;
    impl_->Save(WriteChange(key, v));
    if (onSet) onSet(key, false, static_cast<double>(value));
}

void SettingsStore::SetFloat(std::string_view key, float value) {
    impl_->Poll();  // first, so nothing older lands on top of this change
    const store::StoredValue v{.isFloat = true, .f = value};
    impl_->values.FindOrAdd(key) = v;
    impl_->Save(WriteChange(key, v));
    if (onSet) onSet(key, true, static_cast<double>(value));
}

int32_t SettingsStore::AddInt(std::string_view key, int32_t delta) {
    impl_->Poll();  // first, so nothing older lands on top of this change
    Change change{.keys = {std::string(key)},
                  .run =
                      [key = std::string(key), delta](store::Transaction& txn) {
                          txn.Write(key, {.isFloat = false, .i = SaturatingAdd(IntOf(txn.Read(key)), delta)});
                          return true;
                      },
                  .refusedLater = {}};
    const Impl::Now now = impl_->TryNow(change);
    store::StoredValue& cached = impl_->values.FindOrAdd(key);
    if (now != Impl::Now::Done) {
        cached = {.isFloat = false, .i = SaturatingAdd(cached.isFloat ? 0 : cached.i, delta)};
        if (now == Impl::Now::Later) impl_->Enqueue(std::move(change));
    }
    const int32_t result = cached.i;
    if (onSet) onSet(key, false, static_cast<double>(result));
    return result;
}

bool SettingsStore::Buy(std::string_view coins, int32_t price, std::string_view item, NextValue next) {
    impl_->Poll();  // first, so nothing older lands on top of this change
    // The item's new value when it can be bought from these holdings.
    auto judge = [price, next](int32_t coinsHeld, int32_t itemHeld) -> std::optional<int32_t> {
        if (coinsHeld < price) return std::nullopt;
        return next(itemHeld);
    };
    Change change{.keys = {std::string(coins), std::string(item)},
                  .run =
                      [coins = std::string(coins), item = std::string(item), price, judge](store::Transaction& txn) {
                          const int32_t coinsHeld = IntOf(txn.Read(coins));
                          const std::optional<int32_t> itemValue = judge(coinsHeld, IntOf(txn.Read(item)));
                          if (!itemValue) return false;
                          txn.Write(coins, {.isFloat = false, .i = coinsHeld - price});
                          txn.Write(item, {.isFloat = false, .i = *itemValue});
                          return true;
                      },
                  .refusedLater = "store: the purchase of \"" + std::string(item) + "\" made while " + impl_->path +
                                  " was locked could not be saved: the stored \"" + std::string(coins) + "\" and \"" +
                                  std::string(item) + "\" no longer allow it; it is undone"};
    const Impl::Now now = impl_->TryNow(change);
    bool bought = now == Impl::Now::Done;
    if (now == Impl::Now::Later || now == Impl::Now::Failed || now == Impl::Now::Memory) {
        // Judged on this launch's copy.
        const int32_t coinsHeld = GetInt(coins);
        if (const std::optional<int32_t> itemValue = judge(coinsHeld, GetInt(item))) {
            bought = true;
            impl_->values.FindOrAdd(coins) = {.isFloat = false, .i = coinsHeld - price};
            impl_->values.FindOrAdd(item) = {.isFloat = false, .i = *itemValue};
            if (now == Impl::Now::Later) impl_->Enqueue(std::move(change));
        }
    }
    if (bought && onSet) {
        onSet(coins, false, static_cast<double>(GetInt(coins)));
        onSet(item, false, static_cast<double>(GetInt(item)));
    }
    return bought;
}

bool SettingsStore::Flush(int timeoutMs) { return impl_->Flush(timeoutMs); }

void SettingsStore::SetIntForRun(std::string_view key, int32_t value) {
    impl_->values.FindOrAdd(key) = {.isFloat = false, .i = value};
}

bool SettingsStore::durable() const { return impl_->db != nullptr; }

const std::string& SettingsStore::path() const { return impl_->path; }

std::string SettingsStore::DefaultPath() {
    // The XDG rules say a relative XDG_DATA_HOME is invalid and must be ignored.
    std::string base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const std::string home = HomeDirectory();
        if (home.empty()) return {};
        base = home + "/.local/share";
    }
    return base + "/torqueline/progress.db";
}

}  // namespace eng

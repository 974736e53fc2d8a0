// SettingsStore: the in-memory cache that serves every get, in front of the SQLite file
// (store_db.cpp) that makes every set durable.
//
// Gets run many times a frame, so they are one hash lookup keyed by string_view
// (key_table.h), never building a std::string.

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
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

}  // namespace

struct SettingsStore::Impl {
    std::string path;
    LogFn log;
    store::KeyTable<store::StoredValue> values;
    std::unique_ptr<store::StoreDb> db;
    bool writeFailing = false;  // logs a failed write once, again only after a success

    // Exactly one line per event: a newline from SQLite or inside a key would split it.
    void Log(std::string line) const {
        for (char& c : line)
            if (static_cast<unsigned char>(c) < 0x20) c = ' ';
        if (log)
            log(line);
        else
            std::fprintf(stderr, "%s\n", line.c_str());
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

    const store::StoredValue* Find(std::string_view key) const { return values.Find(key); }

    void Set(std::string_view key, const store::StoredValue& value) {
        values.FindOrAdd(key) = value;

        if (!db) return;
        std::string error;
        if (db->Write(key, value, error)) {
            writeFailing = false;
        } else if (!writeFailing) {
            writeFailing = true;
            Log("store: could not save \"" + std::string(key) + "\" to " + path + " (" + error +
                "); the value is kept in memory only");
        }
    }
};

SettingsStore::SettingsStore(std::string path, LogFn log) : impl_(std::make_unique<Impl>()) {
    impl_->path = std::move(path);
    impl_->log = std::move(log);
    impl_->Open();
}

SettingsStore::~SettingsStore() = default;

int32_t SettingsStore::GetInt(std::string_view key) const {
    const store::StoredValue* v = impl_->Find(key);
    return v && !v->isFloat ? v->i : 0;
}

float SettingsStore::GetFloat(std::string_view key) const {
    const store::StoredValue* v = impl_->Find(key);
    return v && v->isFloat ? v->f : 0.0f;
}

bool SettingsStore::HasKey(std::string_view key) const {
    return impl_->Find(key) != nullptr;
}

void SettingsStore::SetInt(std::string_view key, int32_t value) {
    impl_->Set(key, {.isFloat = false, .i = value});
    if (onSet) onSet(key, false, static_cast<double>(value));
}

void SettingsStore::SetFloat(std::string_view key, float value) {
    impl_->Set(key, {.isFloat = true, .f = value});
    if (onSet) onSet(key, true, static_cast<double>(value));
}

void SettingsStore::SetIntForRun(std::string_view key, int32_t value) {
    impl_->values.FindOrAdd(key) = {.isFloat = false, .i = value};
}

bool SettingsStore::durable() const {
    return impl_->db != nullptr;
}

const std::string& SettingsStore::path() const {
    return impl_->path;
}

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

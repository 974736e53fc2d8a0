// Shared set-up for the settings store tests: a fresh directory per test, a log catcher,
// and raw file and SQLite helpers for building damaged stores.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/store.h"

namespace store_test {

namespace fs = std::filesystem;

inline std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs sql on the file behind the store's back, with CHECK constraints off so rows the
// store would never write can be planted. keepWal leaves the changes in the -wal file.
inline void ExecRaw(const fs::path& path, const std::string& sql, bool keepWal = false) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    if (keepWal) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, ("PRAGMA ignore_check_constraints = 1;" + sql).c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "") << " in: " << sql;
    sqlite3_free(error);
    sqlite3_close(db);
}

// Runs body in a child process as an ordinary user and returns its exit status (body's
// result; 100 when the user could not be taken). Root ignores permission bits, so under
// root the child becomes nobody, owning dir; anyone else runs body as themselves.
inline int RunAsUser(const fs::path& dir, const std::function<int()>& body) {
    constexpr uid_t kNobody = 65534;
    if (geteuid() == 0 && chown(dir.c_str(), kNobody, kNobody) != 0) return 100;
    const pid_t child = fork();
    if (child < 0) return 100;
    if (child == 0) {
        if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(100);
        _exit(body());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 100;
    return WEXITSTATUS(status);
}

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        std::replace(name.begin(), name.end(), '/', '_');
        dir_ = fs::path(TORQUELINE_TEST_TMP) / "store" / name;
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir_);  // kept on failure, to look at
    }

    std::string DbPath() const { return (dir_ / "progress.db").string(); }
    eng::SettingsStore::LogFn Logger() {
        return [this](std::string_view line) { logs_.emplace_back(line); };
    }

    // The files a recovery moved aside (main files only, companions excluded), sorted.
    std::vector<fs::path> AsideFiles() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            const bool companion = name.ends_with("-wal") || name.ends_with("-shm") || name.ends_with("-journal");
            if (name.starts_with("progress.db.corrupt-") && !companion) found.push_back(entry.path());
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    fs::path dir_;
    std::vector<std::string> logs_;
};

}  // namespace store_test

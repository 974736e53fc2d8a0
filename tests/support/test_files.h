// Files the tests write and read back: a file's whole bytes, and a per-test trace path
// under the test build's scratch folder (TORQUELINE_TEST_TMP), named after the test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace test_files {

// Every byte of the file at `path`; empty when it cannot be read.
inline std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

#ifdef TORQUELINE_TEST_TMP
// "<scratch>/<Suite>.<Test>.jsonl" for the running test (parameterised names keep no '/'),
// its folder made.
inline std::filesystem::path ThisTestsTrace() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name() + ".jsonl";
    std::replace(name.begin(), name.end(), '/', '_');
    std::filesystem::create_directories(TORQUELINE_TEST_TMP);
    return std::filesystem::path(TORQUELINE_TEST_TMP) / name;
}
#endif

}  // namespace test_files

// The engine's platform calls: the log and OpenURL go through the PlatformCalls the app
// installs (without one the log goes to stderr and no process starts), and the trace sees
// them either way.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/scene.h"
#include "engine/trace.h"
#include "support/trace_reader.h"

using namespace eng;

namespace {

// FakeCalls records the log lines and process starts that the engine hands to its platform. The
// tests install it with SetPlatform, or leave it out, then drive an Engine that has a trace file
// open. Afterwards they compare the recorded calls, stderr or OpenURL's result with the lines in
// the trace. The trace is read only after the engine has gone out of scope, and the fake is
// declared outside that scope so that the pointer given to the engine stays valid.
struct FakeCalls final : PlatformCalls {
    bool canStart = true;
    std::vector<std::string> logs;
    std::vector<std::pair<std::string, std::string>> started;
    // The line arrives as a view, so it is copied into a string that lasts beyond the call.
    void WriteLog(std::string_view line) override { logs.emplace_back(line); }
    bool StartProcess(const std::string& program, const std::string& argument) override {
        // The attempt is recorded even when canStart is false, so a failed start can still be
        // checked for its program and argument.
        started.emplace_back(program, argument);
        return canStart;
    }
};

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines = trace_test::Lines(path);
    // Cuts off the fields before "type", such as frame and time, so the expected lines needn't
    // know when an event happened.
    for (std::string& l : lines) l = l.substr(l.find("\"type\""));
    return lines;
}

// An address a shell would cut in pieces: it must reach the opener as one argument.
const std::string kUrl = "https://example.org/a b;c&d=\"e\"";
// The same address as it stands in the trace: JSON puts a backslash before each of the two quotes.
const std::string kUrlJson = R"(https://example.org/a b;c&d=\"e\")";

TEST(PlatformCallsTest, OpenUrlTracesThenStartsTheOpenerOnlyInAWindowedRun) {
    struct Case {
        const char* name;
        bool headless;
        std::optional<bool> platformStarts;  // nullopt: no platform installed
        bool opened;
        bool startsOpener;
        bool logsFailure;
    };
    const Case cases[] = {
        {"headless run only traces", true, true, true, false, false},
        {"headless run without a platform", true, std::nullopt, true, false, false},
        {"windowed run starts the opener", false, true, true, true, false},
        {"opener that cannot start", false, false, false, true, true},
        {"no platform installed", false, std::nullopt, false, false, true},
    };
    const std::string failure = "could not start my-opener to open " + kUrl;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string(TORQUELINE_TEST_TMP) + "_core_open_url.jsonl";
        FakeCalls calls;
        bool opened = false;
        {
            Engine engine;
            ASSERT_TRUE(engine.trace().Open(path));
            engine.headless = c.headless;
            engine.urlOpener = "my-opener";
            if (c.platformStarts) {
                calls.canStart = *c.platformStarts;
                engine.SetPlatform(&calls);
            }
            opened = engine.OpenURL(kUrl);
        }
        EXPECT_EQ(opened, c.opened);
        std::vector<std::pair<std::string, std::string>> started;
        if (c.startsOpener) started.emplace_back("my-opener", kUrl);
        EXPECT_EQ(calls.started, started);
        // The open_url line is expected in all five cases, and before the failure's log line, so
        // the order of the two counts.
        std::vector<std::string> trace = {R"("type":"open_url","url":")" + kUrlJson + "\"}"};
        if (c.logsFailure) {
            trace.push_back(R"("type":"log","text":"could not start my-opener to open )" + kUrlJson + "\"}");
            // The platform gets the address unescaped, while the trace line above holds the JSON
            // form. Without a platform the fake stays empty, though the trace still has the
            // failure.
            EXPECT_EQ(calls.logs, c.platformStarts ? std::vector<std::string>{failure} : std::vector<std::string>{});
        } else {
            EXPECT_TRUE(calls.logs.empty());
        }
        EXPECT_EQ(ReadLines(path), trace);
        std::remove(path.c_str());
    }
}

TEST(PlatformCallsTest, TheLogReachesThePlatformOrStderrAndAlwaysTheTrace) {
    const std::string path = std::string(TORQUELINE_TEST_TMP) + "_core_log.jsonl";
    FakeCalls calls;
    std::string stderrText;
    {
        Engine engine;
        ASSERT_TRUE(engine.trace().Open(path));
        // Capturing starts before the first Log and ends after the last, so a line that went to
        // stderr by mistake while the fake was installed would be caught too.
        testing::internal::CaptureStderr();
        engine.Log("before a platform");
        engine.SetPlatform(&calls);
        EXPECT_EQ(engine.platform(), &calls);
        engine.Log("after");
        engine.SetPlatform(nullptr);
        engine.Log("removed again");
        stderrText = testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(calls.logs, std::vector<std::string>{"after"});
    // "after" is missing here because the platform took it. The "torqueline: " prefix belongs to
    // stderr alone: the fake and the trace get the bare text.
    EXPECT_EQ(stderrText, "torqueline: before a platform\ntorqueline: removed again\n");
    EXPECT_EQ(ReadLines(path),
              (std::vector<std::string>{R"("type":"log","text":"before a platform"})",
                                        R"("type":"log","text":"after"})", R"("type":"log","text":"removed again"})"}));
    std::remove(path.c_str());
}

}  // namespace

// The command line: what each option turns into, and every value refused with a message
// that names the option (a count that would overflow, a size that would wrap, a path
// that is no file, a store name SQLite would take for a URI).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/app.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {

// Splitting on whitespace means no argument in a table row can hold a space, the temporary
// folder's path included. It never yields an empty word either, so a pair of single quotes stands
// for one: "--store ''" gives "--store" and an empty string.
std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string t; in >> t;) w.push_back(t == "''" ? std::string() : t);
    return w;
}

class OptionsTest : public ::testing::Test {
protected:
    // A folder of each test's own: CTest runs the cases side by side, each in its process,
    // and one's clearing a shared folder raced another's filling it.
    fs::path dir =
        fs::path(TORQUELINE_TEST_TMP) / "options" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Clearing first removes what an earlier run left, so "missing.txt" is sure to be absent.
    // in.txt is written because --input refuses a path that exists but is not a regular file.
    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "in.txt") << "frame 1 quit\n";
    }
    // The second argument lists the game's own flags. One of these is accepted without a value and
    // collected in gameFlags, while an unlisted name such as --bogus is refused.
    bool Parse(const std::vector<std::string>& args, AppOptions& o, std::string& error) const {
        return ParseOptions(args, {"--autopilot"}, o, error);
    }
};

// Several values sit on their limits: the refusal table turns away 1000000001 frames and a width
// of 16385, one step further. The limits also combine: 50000 seconds at 0.0001 a frame is
// 500000000 frames, within the 1000000000 allowed.
TEST_F(OptionsTest, ValuesWithinTheirRangesAreTaken) {
    AppOptions o;
    std::string error;
    const std::string input = (dir / "in.txt").string();
    ASSERT_TRUE(Parse(
        {"--headless", "--frames", "1000000000", "--frame-dt", "0.0001", "--seconds", "50000", "--size", "16384x1",
         "--store", "file:run.db?mode=memory", "--input", input, "--autopilot", "--screenshot-at", "0"},
        o, error))
        << error;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.frames, 1000000000);
    EXPECT_EQ(o.frameDt, 0.0001);
    EXPECT_EQ(o.seconds, 50000);
    EXPECT_EQ(o.width, 16384);
    EXPECT_EQ(o.height, 1);
    EXPECT_EQ(o.storePath, "./file:run.db?mode=memory") << "a file in this folder, never a URI";
    EXPECT_EQ(o.inputPath, input);
    EXPECT_EQ(o.gameFlags, std::set<std::string>{"--autopilot"});
    EXPECT_EQ(o.screenshotAt, 0);

    AppOptions d;
    // Here "file:" follows a folder instead of starting the name, so the path is kept as written,
    // without the "./" put before the first one.
    ASSERT_TRUE(Parse({"--frames", "0", "--frame-dt", "1", "--size", "1x16384", "--store", "dir/file:x.db"}, d, error));
    EXPECT_EQ(d.frames, 0);
    EXPECT_EQ(d.width, 1);
    EXPECT_EQ(d.storePath, "dir/file:x.db");
}

TEST_F(OptionsTest, BadValuesAreRefusedNamingTheOption) {
    const std::string folder = dir.string();
    // 4294968576 is 2^32 + 1280 and 4294967297 is 2^32 + 1, so wrapping to 32 bits would turn them
    // into the acceptable 1280 and 1. The rows with two options test the product: 100001 / 0.0001
    // is 1000010000 frames. In the last row the escape byte must come back as visible text, so
    // that printing the message cannot send the terminal a control sequence.
    const struct {
        std::string args;
        std::string message;
    } cases[] = {
        {"--frames", "--frames needs a value"},
        {"--frames ten", "--frames: bad number 'ten'"},
        {"--frames 1e19", "--frames: bad number '1e19'"},
        {"--frames 2.5", "--frames: bad number '2.5'"},
        {"--frames -1", "--frames: bad number '-1'"},
        {"--frames +5", "--frames: bad number '+5'"},
        {"--frames 1000000001", "--frames: '1000000001' is out of range"},
        {"--frames 99999999999999999999", "--frames: '99999999999999999999' is out of range"},
        {"--seconds -1", "--seconds: '-1' is out of range"},
        {"--seconds 1e300", "--seconds: '1e300' is out of range"},
        {"--seconds inf", "--seconds: bad number 'inf'"},
        {"--seconds nan", "--seconds: bad number 'nan'"},
        {"--frame-dt 1e-12", "--frame-dt: '1e-12' is out of range (0.0001 to 1 second)"},
        {"--frame-dt 0", "--frame-dt: '0' is out of range"},
        {"--frame-dt 1.5", "--frame-dt: '1.5' is out of range"},
        {"--frame-dt 0.0001 --seconds 100001", "--seconds 100001 at --frame-dt 0.0001 is more than 1000000000 frames"},
        {"--screenshot-at 200000 --frame-dt 0.0001", "--screenshot-at 200000 at --frame-dt 0.0001 is more than"},
        {"--size 4294968576x720", "--size: expected WxH"},
        {"--size 1280x4294967297", "--size: expected WxH"},
        {"--size 16385x720", "--size: expected WxH"},
        {"--size 0x720", "--size: expected WxH"},
        {"--size -1280x720", "--size: expected WxH"},
        {"--size 1280x720x3", "--size: expected WxH"},
        {"--size 1280X720", "--size: expected WxH"},
        {"--size 12by7", "--size: expected WxH"},
        {"--size x", "--size: expected WxH"},
        {"--input " + folder, "--input: '" + folder + "' is not a regular file"},
        {"--input /dev/null", "--input: '/dev/null' is not a regular file"},
        {"--input ''", "--input needs a file name"},
        {"--store ''", "--store needs a file name"},
        {"--trace ''", "--trace needs a file name"},
        {"--screenshot ''", "--screenshot needs a file name"},
        {"--audio-out ''", "--audio-out needs a file name"},
        {"--bogus", "unknown option '--bogus'"},
        {"--\x1B[2J", "unknown option '--\\x1B[2J'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // Both are fresh for each row, so a message left by the row before cannot satisfy the
        // search below.
        AppOptions o;
        std::string error;
        EXPECT_FALSE(Parse(Words(c.args), o, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST_F(OptionsTest, AMissingInputScriptIsLeftToTheRunToReport) {
    // The run's own message ("cannot read input script") names the file; the parser
    // refuses only what is there and is not a file.
    AppOptions o;
    std::string error;
    EXPECT_TRUE(Parse({"--input", (dir / "missing.txt").string()}, o, error)) << error;
}

}  // namespace

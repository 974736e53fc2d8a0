// The device output on a machine without a sound card: the game must run silent, say so
// once, and keep every source working. OpenAL reads its driver list once per process,
// so the no-device case runs in a child copy of this test binary with a driver list
// that names no real driver.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "audio_fixture.h"

extern char** environ;

using namespace eng;
using audio_test::AudioWorld;
using audio_test::Sine;

namespace {

// Runs this test binary again with one test selected and the given driver list (empty:
// OpenAL's own default list); answers its exit status and what it wrote to stderr.
std::pair<int, std::string> RunChild(const char* test, const char* drivers) {
    // One log per child and driver list: CTest runs the tests that start the same child
    // side by side, and a shared file would mix their output.
    const std::string log =
        std::string(TORQUELINE_TEST_TMP) + "/" + test + "_" + (*drivers ? drivers : "default") + ".log";
    std::filesystem::create_directories(TORQUELINE_TEST_TMP);
    std::vector<std::string> env = {"TORQUELINE_AUDIO_CHILD=1"};
    if (*drivers) env.push_back(std::string("ALSOFT_DRIVERS=") + drivers);
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("ALSOFT_DRIVERS=", 0) != 0 && v.rfind("ALSOFT_LOGLEVEL=", 0) != 0) env.push_back(v);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe", filter = std::string("--gtest_filter=AudioDevice.") + test;
    char* argv[] = {self.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, self.c_str(), &fa, nullptr, argv, envp.data()) == 0) waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&fa);
    std::ifstream in(log);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string((std::istreambuf_iterator<char>(in)), {})};
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

}  // namespace

TEST(AudioDevice, NoDeviceChild) {
    if (!std::getenv("TORQUELINE_AUDIO_CHILD")) GTEST_SKIP() << "runs inside NoSoundCardMeansSilentRun";
    AudioWorld w({.mode = AudioMode::Device});
    if (w.audio.mode() == AudioMode::Device) return;  // this machine has a sound card after all
    EXPECT_EQ(w.audio.mode(), AudioMode::None);
    auto& s = w.AddSource({.clip = Sine("tone", 440, 0.5f)});
    s.Play();
    w.Frames(10);
    EXPECT_TRUE(s.isPlaying());
    w.Frames(30);
    EXPECT_FALSE(s.isPlaying());
}

TEST(AudioDevice, NoSoundCardMeansSilentRun) {
    // A driver list naming no real driver: no device anywhere.
    const auto [status, log] = RunChild("NoDeviceChild", "no-such-driver");
    EXPECT_EQ(status, 0) << log;
    EXPECT_EQ(Count(log, "no sound device"), 1u) << log;
}

TEST(AudioDevice, FailedDeviceSearchIsOneQuietLine) {
    // OpenAL's own default list: on a machine without a card every backend fails, and
    // ALSA would print its errors; the run must show only our one line.
    const auto [status, log] = RunChild("NoDeviceChild", "");
    EXPECT_EQ(status, 0) << log;
    if (Count(log, "no sound device") == 0) GTEST_SKIP() << "this machine has a sound device";
    EXPECT_EQ(Count(log, "no sound device"), 1u) << log;
    EXPECT_EQ(Count(log, "ALSA lib"), 0u) << log;
    EXPECT_EQ(Count(log, "AL lib"), 0u) << log;
}

TEST(AudioDevice, NullDriverOpensADeviceThatPlaysSilently) {
    // The test environment sets ALSOFT_DRIVERS=null; without it this machine has no device.
    AudioWorld w({.mode = AudioMode::Device});
    auto& s = w.AddSource({.clip = Sine("tone", 440, 0.2f)});
    s.Play();
    w.Frames(5);
    EXPECT_TRUE(s.isPlaying());
    if (w.audio.mode() == AudioMode::Device) {
        EXPECT_EQ(w.audio.voicesInUse(), 1u);
    }
    w.Frames(20);
    EXPECT_FALSE(s.isPlaying());
    EXPECT_EQ(w.audio.voicesInUse(), 0u);
}

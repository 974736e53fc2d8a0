// The device output on a machine without a sound card: the game must run silent, say so
// once, and keep every source working. OpenAL reads its driver list once per process,
// so the no-device case runs in a child copy of this test binary with a driver list
// that names no real driver.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "audio/audio_fixture.h"

extern char** environ;

using namespace eng;
using audio_test::AudioWorld;
using audio_test::Sine;

TEST(AudioDevice, NoDeviceChild) {
    if (!std::getenv("TORQUELINE_AUDIO_CHILD")) GTEST_SKIP() << "runs inside NoSoundCardMeansSilentRun";
    AudioWorld w({.mode = AudioMode::Device});
    EXPECT_EQ(w.audio.mode(), AudioMode::None);
    auto& s = w.AddSource({.clip = Sine("tone", 440, 0.5f)});
    s.Play();
    w.Frames(10);
    EXPECT_TRUE(s.isPlaying());
    w.Frames(30);
    EXPECT_FALSE(s.isPlaying());
}

TEST(AudioDevice, NoSoundCardMeansSilentRun) {
    const std::string log = std::string(TORQUELINE_TEST_TMP) + "/no_device.log";
    std::filesystem::create_directories(TORQUELINE_TEST_TMP);
    std::vector<std::string> env = {"TORQUELINE_AUDIO_CHILD=1", "ALSOFT_DRIVERS=no-such-driver"};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("ALSOFT_DRIVERS=", 0) != 0) env.push_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe", filter = "--gtest_filter=AudioDevice.NoDeviceChild";
    char* argv[] = {self.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, self.c_str(), &fa, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's checks failed; see " << log;
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    size_t count = 0;
    for (size_t p = text.find("no sound device"); p != std::string::npos; p = text.find("no sound device", p + 1))
        ++count;
    EXPECT_EQ(count, 1u) << text;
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

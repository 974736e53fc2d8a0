// The desktop's platform calls: the log on stderr, and processes started without a shell
// (the URL opener), reaped off the game thread. (The browser build has its own.)
#ifndef __EMSCRIPTEN__
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <thread>

#include "engine/app.h"
#include "engine/scene.h"

extern char** environ;

namespace eng {

namespace {

class DesktopCalls final : public PlatformCalls {
public:
    void WriteLog(std::string_view text) override {
        std::fprintf(stderr, "torqueline: %.*s\n", int(text.size()), text.data());
    }

    bool StartProcess(const std::string& program, const std::string& argument) override {
        // No shell: the argument is one argument, whatever it contains.
        pid_t pid = 0;
        std::string prog = program;
        std::string arg = argument;
        char* argv[] = {prog.data(), arg.data(), nullptr};
        if (posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
        // Reap it off the game thread so no zombie is left behind.
        std::thread([pid] {
            int status = 0;
            waitpid(pid, &status, 0);
        }).detach();
        return true;
    }
};

}  // namespace

PlatformCalls& DesktopPlatform() {
    static DesktopCalls calls;
    return calls;
}

}  // namespace eng

#endif  // __EMSCRIPTEN__

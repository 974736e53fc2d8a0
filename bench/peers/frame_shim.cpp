// A frame counter that any OpenGL program can carry, loaded with LD_PRELOAD, so that
// scripts/bench-peers times our game and another one with the same clock at the same
// place: the buffer swap.
//
// Each swap (SDL_GL_SwapWindow, glXSwapBuffers or eglSwapBuffers, whichever the program
// calls; a swap made inside another one counts once) first waits for the GL work queued
// before it (glFinish), swaps, then appends one line to the file named by
// PEERS_FRAME_LOG: the CLOCK_MONOTONIC time after the swap and the CPU time the whole
// process (every thread, the driver's included) has used so far, both in nanoseconds.
// The gap between two lines is one frame as the player sees it: the program's own work,
// the driver's rendering and the copy to the window; a frame whose wall time grows while
// its CPU time does not was kept waiting (on a busy machine, for a core). Without
// PEERS_FRAME_LOG nothing is written and nothing is waited for.
//
// PEERS_PW_DIR, when set, is the home folder getpwuid() reports for the caller's own
// user: a program that finds its settings folder from the password database rather than
// $HOME then keeps them in a scratch folder.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

namespace {

int logFd = -2;  // -2: not opened yet, -1: no log
thread_local int swapDepth = 0;
pthread_mutex_t logLock = PTHREAD_MUTEX_INITIALIZER;

template <typename Fn>
Fn Next(Fn& cached, const char* name) {
    if (!cached) cached = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
    return cached;
}

bool LogOpen() {
    if (logFd == -2) {
        const char* path = getenv("PEERS_FRAME_LOG");
        logFd = (path && *path) ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644) : -1;
    }
    return logFd >= 0;
}

// glFinish of whichever context the program has made current: libglvnd's libOpenGL and
// libGL dispatch it to GLX or EGL alike.
void Finish() {
    using FinishFn = void (*)();
    static FinishFn fn = nullptr;
    if (!fn) fn = reinterpret_cast<FinishFn>(dlsym(RTLD_DEFAULT, "glFinish"));
    static const char* const kLibs[] = {"libOpenGL.so.0", "libGL.so.1"};
    for (const char* lib : kLibs) {
        if (fn) break;
        if (void* handle = dlopen(lib, RTLD_LAZY | RTLD_NOLOAD))
            fn = reinterpret_cast<FinishFn>(dlsym(handle, "glFinish"));
    }
    if (fn) fn();
}

// Before the real swap: true when this swap is the one to count.
bool Begin() {
    if (swapDepth++ > 0 || !LogOpen()) return false;
    Finish();
    return true;
}

void End(bool counted) {
    --swapDepth;
    if (!counted) return;
    timespec wall, cpu;
    clock_gettime(CLOCK_MONOTONIC, &wall);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    char line[48];
    const int len =
        snprintf(line, sizeof line, "%lld %lld\n", static_cast<long long>(wall.tv_sec) * 1000000000LL + wall.tv_nsec,
                 static_cast<long long>(cpu.tv_sec) * 1000000000LL + cpu.tv_nsec);
    pthread_mutex_lock(&logLock);
    if (logFd >= 0 && write(logFd, line, static_cast<size_t>(len)) != len) logFd = -1;
    pthread_mutex_unlock(&logLock);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void SDL_GL_SwapWindow(void* window) {
    static void (*real)(void*) = nullptr;
    const bool counted = Begin();
    if (Next(real, "SDL_GL_SwapWindow")) real(window);
    End(counted);
}

__attribute__((visibility("default"))) void glXSwapBuffers(void* display, unsigned long drawable) {
    static void (*real)(void*, unsigned long) = nullptr;
    const bool counted = Begin();
    if (Next(real, "glXSwapBuffers")) real(display, drawable);
    End(counted);
}

__attribute__((visibility("default"))) unsigned eglSwapBuffers(void* display, void* surface) {
    static unsigned (*real)(void*, void*) = nullptr;
    const bool counted = Begin();
    const unsigned ok = Next(real, "eglSwapBuffers") ? real(display, surface) : 0;
    End(counted);
    return ok;
}

__attribute__((visibility("default"))) passwd* getpwuid(uid_t uid) noexcept {
    static passwd* (*real)(uid_t) = nullptr;
    static passwd copy;
    passwd* pw = Next(real, "getpwuid") ? real(uid) : nullptr;
    const char* dir = getenv("PEERS_PW_DIR");
    if (!pw || !dir || !*dir || uid != getuid()) return pw;
    copy = *pw;
    copy.pw_dir = const_cast<char*>(dir);
    return &copy;
}

}  // extern "C"

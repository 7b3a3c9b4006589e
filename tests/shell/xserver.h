// xserver.h - a private X server (Xvfb) for a test that runs the program
// on one.  The steps of such a test wait for the state they need with the
// helpers of common/kv_wait.h (kvt::When, kvt::Steps), included here.
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/kv_wait.h"
#include "kit/glx_event.h"

namespace xtest {

// Display numbers are tried from first + (pid % spread) up to last, so that
// tests running at the same time take different ones; none when Xvfb is
// missing or every number is taken.
struct Xserver {
    pid_t pid = -1;
    int display = 0;
    bool Start(int first, int spread, int last) {
        for (int n = first + int(getpid() % spread); n < last; n++) {
            std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            if (access(lock.c_str(), F_OK) == 0) continue;
            pid = fork();
            if (pid == 0) {
                std::string d = ":" + std::to_string(n);
                if (!std::freopen("/dev/null", "w", stderr)) _exit(127);
                execlp("Xvfb", "Xvfb", d.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                       static_cast<char*>(nullptr));
                _exit(127);
            }
            std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
            for (int i = 0; i < 100; i++) {
                // Ours only when the lock names our server: another test's
                // server may have taken the number a moment before.
                if (access(sock.c_str(), F_OK) == 0 && LockHolder(lock) == pid) {
                    display = n;
                    return true;
                }
                int st = 0;
                if (waitpid(pid, &st, WNOHANG) == pid) break;
                usleep(50000);
            }
            Stop();
        }
        return false;
    }
    static pid_t LockHolder(const std::string& lock) {
        FILE* f = std::fopen(lock.c_str(), "r");
        if (!f) return -1;
        long holder = -1;
        if (std::fscanf(f, "%ld", &holder) != 1) holder = -1;
        std::fclose(f);
        return pid_t(holder);
    }
    void Stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
};

// Runs this test program again on the server, as a child that runs the
// one test `filter` names (its part that drives the program), with
// `child_env` set to 1 and a home folder of its own (removed after);
// `host_mdi_look` drops the tests' plain multi-window look, so the child
// gets the frame users get.  The child's wait status.
inline int RunChild(const Xserver& x, const char* child_env, const char* filter, bool host_mdi_look) {
    char tmpl[] = "/tmp/kvxchildXXXXXX";
    if (!mkdtemp(tmpl)) return -1;
    const std::string home = tmpl;
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return -1;
    const std::string only = std::string("--gtest_filter=") + filter;
    pid_t pid = fork();
    if (pid == 0) {
        setenv(child_env, "1", 1);
        setenv("DISPLAY", (":" + std::to_string(x.display)).c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("HOME", home.c_str(), 1);
        if (host_mdi_look) unsetenv("ZEB_NO_MDI_LAF");
        execl(self, self, only.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int st = -1;
    if (pid > 0) waitpid(pid, &st, 0);
    (void)std::system(("rm -rf '" + home + "'").c_str());
    return st;
}

// Runs f once, ms milliseconds from now, in the program's loop: only for a
// delay the behaviour itself needs; a step that needs the program to have
// got somewhere waits for that with kvt::When.
inline void Later(long ms, void (*f)()) {
    GlxTimer* t = glx_TimerCreate();
    glx_TimerInit(t, 0, ms * 1000000L, false, [](GlxTimer*, void* data) { reinterpret_cast<void (*)()>(data)(); },
                  reinterpret_cast<void*>(f));
    glx_TimerStart(t);
}

}  // namespace xtest

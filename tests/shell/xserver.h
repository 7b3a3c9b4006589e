// xserver.h - a private X server (Xvfb) for a test that runs the program
// on one, and a timer that runs a step of the test later in the program's
// loop.
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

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

// Runs f once, ms milliseconds from now, in the program's loop.
inline void Later(long ms, void (*f)()) {
    GlxTimer* t = glx_TimerCreate();
    glx_TimerInit(t, 0, ms * 1000000L, false, [](GlxTimer*, void* data) { reinterpret_cast<void (*)()>(data)(); },
                  reinterpret_cast<void*>(f));
    glx_TimerStart(t);
}

}  // namespace xtest

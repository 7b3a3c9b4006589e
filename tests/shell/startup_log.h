// startup_log.h - the start-up of the program run in a child process, and
// its log of steps, for the shell's tests.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "shell/app_init.h"
#include "shell/app_main.h"

namespace {

// Runs the start-up in a child with the given arguments and returns the
// start-up log, one step a line; a step that ran a stand-in is marked
// " (pending)" when keep_pending is set.
inline std::string StartupLog(std::vector<const char*> args, int* status, bool keep_pending = false) {
    int fds[2];
    if (pipe(fds) != 0) return "";
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>("kavaleer"));
        for (const char* a : args) argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        AppOptions opts;
        app_Start(static_cast<int>(argv.size()) - 1, argv.data(), &opts);
        std::string log;
        for (int i = 0; i < app_StartupLogCount(); i++) {
            log += app_StartupLogEntry(i);
            if (app_StartupStepPending(app_StartupLogEntry(i))) log += " (pending)";
            log += "\n";
        }
        ssize_t n = write(fds[1], log.data(), log.size());
        (void)n;
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buf[1024];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    // Drop the "(pending)" marks: which subsystems are built changes over
    // time, the order does not.
    std::string plain;
    size_t pos = 0;
    while (!keep_pending && (pos = out.find(" (pending)")) != std::string::npos) out.erase(pos, 10);
    plain = out;
    return plain;
}

}  // namespace

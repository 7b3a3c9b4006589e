// net_fixture.h - servers on loopback started by a test (a server program
// prints its port on its first line and is killed at the end), the web
// layer started for network loads, and one mode-1 fetch into a fresh file.
#pragma once
#include "web/ht_access.h"
#include "web/ht_http.h"
#include "web/web_prompt.h"
#include "web/www_fetch.h"
#include "web/wwwlib/ht_error.h"
#include "web/wwwlib/ht_lib.h"
#include "web/ht_tcp.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace webt {

inline std::string Dir() {
    const char* t = std::getenv("TMPDIR");
    return t ? t : "/tmp";
}

inline std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// A server program started for one test: its port is the first line it
// prints; it is killed at the end.
struct Server {
    pid_t pid = -1;
    int port = 0;
    explicit Server(std::vector<std::string> args, bool port_in_banner = false) {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        // The request log goes nowhere (a closed pipe would end the server).
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(fds[1]);
        std::string line;
        char c;
        while (read(fds[0], &c, 1) == 1) {
            if (c == '\n') {
                if (!port_in_banner) break;
                size_t at = line.find(" port ");
                if (at != std::string::npos) {
                    line = line.substr(at + 6);
                    break;
                }
                line.clear();
                continue;
            }
            line += c;
        }
        port = std::atoi(line.c_str());
        close(fds[0]);
    }
    ~Server() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    std::string Url(const std::string& scheme, const std::string& path) const {
        return scheme + "://127.0.0.1:" + std::to_string(port) + path;
    }
};

// Debian's interpreter when present (a user's shims may start slowly).
inline std::string Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

inline std::string Script(const char* name) { return std::string(KV_WEB_SERVERS) + "/" + name; }

struct Started {
    Started() {
        if (!www_started()) {
            setenv("TMP", Dir().c_str(), 1);
            www_init(nullptr, nullptr, nullptr);
        }
        HTNet_registerLoaders();
        HTAccessInit();   // the loaders join a table made before them
        HTAlertSetSilent(1);
        HTTimeout = 2;
    }
    ~Started() {
        HTAlertSetSilent(0);
        HTTimeout = 30;
    }
};

// One mode-1 fetch into a fresh local file: the result, the file's text
// (or "(none)" when no file is left) and the error texts.
struct Got {
    int result;
    std::string body;
    std::string errors;
    std::string type;
};
inline Got Fetch(const std::string& url) {
    std::string dest = Dir() + "/kv-net-fetched";
    std::remove(dest.c_str());
    WwwFetch rec = {};
    std::string u = url;
    rec.url = u.data();
    rec.local_file = strdup(dest.c_str());
    Got g;
    g.result = www_fetch(1, &rec);
    struct stat st;
    g.body = stat(dest.c_str(), &st) == 0 ? Slurp(dest) : "(none)";
    char* e = HTErrorText(www_request);
    g.errors = e ? e : "";
    std::free(e);
    g.type = rec.content_type ? rec.content_type : "";
    std::free(rec.local_file);
    std::free(rec.address);
    std::remove(dest.c_str());
    return g;
}

}  // namespace webt

// Fetching a 100 MB file over loopback HTTP and FTP through the web layer
// (www_fetch into a local file), side by side in one run with curl
// fetching the same file from the same server.  The two run in turn
// (ours, curl, ours, ...) KV_BENCH_RUNS times each (default 5, after a
// warm-up of each), timed on the wall clock: curl is another process, and
// both sides wait on the same server process.  The ratio is of the
// medians of throughput (ours / curl's), the two files are compared, and
// the load is printed at the start and end.  Servers: Python's http.server and
// pyftpdlib, started here.  KV_BENCH_MB sets the size (default 100).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/bench/bench_turns.h"
#include "web/ht_access.h"
#include "web/ht_http.h"
#include "web/ht_tcp.h"
#include "web/web_prompt.h"
#include "web/www_fetch.h"
#include "web/wwwlib/ht_error.h"

extern char** environ;

namespace {
std::string g_dir;
size_t g_size = 0;

struct Server {
    pid_t pid = -1;
    int port = 0;
    explicit Server(std::vector<std::string> args) {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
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
        while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
        port = std::atoi(line.c_str());
        close(fds[0]);
    }
    ~Server() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Debian's interpreter, which has pyftpdlib, when present.
std::string python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

double wall() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool same_file(const std::string& a, const std::string& b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    std::vector<char> ba(1 << 20), bb(1 << 20);
    for (;;) {
        fa.read(ba.data(), (std::streamsize)ba.size());
        fb.read(bb.data(), (std::streamsize)bb.size());
        if (fa.gcount() != fb.gcount()) return false;
        if (fa.gcount() == 0) return true;
        if (std::memcmp(ba.data(), bb.data(), (size_t)fa.gcount()) != 0) return false;
    }
}

int run_curl(const std::string& url, const std::string& out) {
    std::vector<std::string> args = {"curl", "-s", "-o", out, url};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run_ours(const std::string& url, const std::string& out) {
    std::remove(out.c_str());
    WwwFetch rec = {};
    std::string u = url;
    rec.url = u.data();
    rec.local_file = strdup(out.c_str());
    int r = www_fetch(1, &rec);
    std::free(rec.local_file);
    std::free(rec.address);
    if (r != 1) {
        char* e = HTErrorText(www_request);
        std::fprintf(stderr, "fetch of %s failed: %s\n", url.c_str(), e ? e : "");
        std::free(e);
    }
    return r == 1 ? 0 : 1;
}

struct Side {
    std::vector<double> t;
    double median() const { return bench::median_of(t); }
};

bool g_failed = false;

// Each run fetches the big file and an empty one from the same server with
// both sides, ours first in even runs and curl first in odd ones; a side's
// time is its big fetch less its empty one, so curl's start as a process
// (30-60 ms) and each side's connection count on neither side.
void compare(benchmark::State& state, const std::string& url) {
    int runs = std::getenv("KV_BENCH_RUNS") ? std::max(1, std::atoi(std::getenv("KV_BENCH_RUNS"))) : 5;
    std::string ours_file = g_dir + "/ours.bin", curl_file = g_dir + "/curl.bin";
    const std::string empty_url = url.substr(0, url.rfind('/') + 1) + "empty.bin";
    Side ours, curl;
    bool agree = true;
    for (auto _ : state) {
        for (int i = 0; i <= runs; i++) {
            double ours_s = 0, curl_s = 0;
            int a = 0, b = 0;
            auto by_ours = [&] {
                double t0 = wall();
                a |= run_ours(url, ours_file);
                double t1 = wall();
                a |= run_ours(empty_url, g_dir + "/ours-empty.bin");
                ours_s = (t1 - t0) - (wall() - t1);
            };
            auto by_curl = [&] {
                double t0 = wall();
                b |= run_curl(url, curl_file);
                double t1 = wall();
                b |= run_curl(empty_url, g_dir + "/curl-empty.bin");
                curl_s = (t1 - t0) - (wall() - t1);
            };
            if (i % 2 == 0) by_ours(), by_curl();
            else by_curl(), by_ours();
            if (a != 0 || b != 0) {
                g_failed = true;
                state.SkipWithError(a != 0 ? "our fetch failed" : "curl failed");
                return;
            }
            agree = agree && same_file(ours_file, curl_file) && std::filesystem::file_size(ours_file) == g_size;
            if (i == 0) continue;   // warm-up
            ours.t.push_back(ours_s);
            curl.t.push_back(curl_s);
        }
    }
    double mb = (double)g_size / 1e6;
    state.counters["MB"] = mb;
    state.counters["ours_MBps_median"] = mb / ours.median();
    state.counters["curl_MBps_median"] = mb / curl.median();
    state.counters["ratio_median"] = curl.median() / ours.median();   // above 1: faster than curl
    state.counters["files_agree"] = agree ? 1 : 0;
    if (!agree) {
        g_failed = true;
        state.SkipWithError("the two files differ");
    }
    for (const char* f : {"/ours.bin", "/curl.bin", "/ours-empty.bin", "/curl-empty.bin"}) std::remove((g_dir + f).c_str());
}

void BM_Http(benchmark::State& state) {
    Server srv({python(), "-u", "-c",
                "import http.server,socketserver,sys,os\n"
                "os.chdir(sys.argv[1])\n"
                "class Q(http.server.SimpleHTTPRequestHandler):\n"
                "    def log_message(self,*a): pass\n"
                "s=http.server.ThreadingHTTPServer(('127.0.0.1',0),Q)\n"
                "print(s.server_address[1],flush=True)\n"
                "s.serve_forever()\n",
                g_dir + "/pub"});
    compare(state, "http://127.0.0.1:" + std::to_string(srv.port) + "/big.bin");
}
BENCHMARK(BM_Http)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Ftp(benchmark::State& state) {
    Server srv({python(), "-u", std::string(KV_SOURCE_DIR_TEXT) + "/tests/web/servers/ftp_server.py", g_dir});
    compare(state, "ftp://127.0.0.1:" + std::to_string(srv.port) + "/big.bin");
}
BENCHMARK(BM_Ftp)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

int main(int argc, char** argv) {
    const char* mb = std::getenv("KV_BENCH_MB");
    g_size = (size_t)(mb ? std::max(1, std::atoi(mb)) : 100) * 1000 * 1000;
    g_dir = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) + "/kv-bench-net-" +
            std::to_string(getpid());
    std::filesystem::create_directories(g_dir + "/pub");
    {
        std::ofstream f(g_dir + "/pub/big.bin", std::ios::binary);
        std::vector<char> block(1 << 20);
        uint32_t x = 12345;
        for (size_t done = 0; done < g_size;) {
            for (char& c : block) c = (char)((x = x * 1103515245u + 12345u) >> 24);
            size_t n = std::min(block.size(), g_size - done);
            f.write(block.data(), (std::streamsize)n);
            done += n;
        }
    }
    std::ofstream(g_dir + "/pub/empty.bin", std::ios::binary).flush();
    setenv("TMP", g_dir.c_str(), 1);
    www_init(nullptr, nullptr, nullptr);
    HTNet_registerLoaders();
    HTAccessInit();
    HTAlertSetSilent(1);
    bench::record_load();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(g_dir);
    return g_failed ? 1 : 0;
}

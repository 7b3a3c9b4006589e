// bench_startup.cpp - start-up to an idle main window against a bare Qt
// window with the same menus, in the same run.
//
// Each start runs in a child process made by fork (a start-up cannot be
// undone): the program's start (app_Start, as the program runs it), then
// the event loop until it is idle (a zero timer fires once every pending
// event, showing and painting included, is handled); the child then tells
// the parent and exits.  The reference child makes a QApplication and a
// QMainWindow of the main window's size whose menu bar has the same menus
// and items (read from the program's own main window once, before the
// measured runs): submenus as menus, entries as actions with the same
// shortcuts and check marks, separators as separators.  The time is from
// fork to the child's word.  KV_BENCH_SHOW_MENUS=1 prints the menus.  The
// two start in turn; the counters are medians.  Counter
// "ratio" is the program's start-up time over the reference's; the goal
// is at most 1.3.  Counter "cpu_ratio" is the same ratio of the children's
// processor time (user and system, from wait4), which a busy machine
// disturbs less than the wall-clock times; "program_faults" and
// "bare_qt_faults" are the children's page faults.  KV_BENCH_ONE=program (or
// =bare) makes one start in the benchmark's own process, for profiling
// (the program's with KV_BENCH_FILE when that is set).
//
// KV_BENCH_FILE=<presentation> adds BM_StartupWithFile: the program started
// with that file (its editor shown when the start is idle) and without a
// file, in turn, each in a fresh child (whose heap has never held the
// file); the medians of both, their difference (goal: at most 0.5 s of
// wall clock), and the child's peak resident size over the file's size
// (goal: at most 1.3 beyond the start without a file).
//
// BM_StartupWholeProcess: the whole process with its dynamic loader, the
// program against a bare Qt program (see there).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include "bare_window.h"
#include "bench_program.h"
#include "bench_turns.h"
#include "document/pres_model.h"
#include "shell/app_main.h"
#include "shell/app_options.h"

namespace {

void RunUntilIdle() {
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
}

// The menus of the first top-level window with a menu bar: one line per
// entry, its depth in tabs, its kind ('M' a submenu, 'A' an action, 'C' a
// checkable action, '-' a separator), its text, then after a 0x1f byte its
// shortcut; the first line is the size.
void DescribeMenus(const QMenu* m, int depth, std::string& out) {
    for (QAction* a : m->actions()) {
        out += std::string(size_t(depth), '\t');
        if (a->isSeparator()) {
            out += "-\n";
            continue;
        }
        out += a->menu() ? 'M' : a->isCheckable() ? 'C' : 'A';
        out += a->text().toStdString() + '\x1f' + a->shortcut().toString().toStdString() + "\n";
        if (a->menu()) DescribeMenus(a->menu(), depth + 1, out);
    }
}

std::string Describe() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        QList<QMenuBar*> bars = w->findChildren<QMenuBar*>();
        if (bars.isEmpty()) continue;
        std::string out = std::to_string(w->width()) + " " + std::to_string(w->height()) + "\n";
        for (QAction* a : bars.front()->actions()) {
            out += 'M';
            out += a->text().toStdString();
            out += "\x1f\n";
            if (a->menu()) DescribeMenus(a->menu(), 1, out);
        }
        return out;
    }
    return "0 0\n";
}

// One start in this process: the program's (describing its menus into
// *said when asked) or the bare window's with the given menus.
const char* g_file = nullptr;   // the presentation a start opens, or null
bool g_nobanner = false;        // the program started with "-nobanner"

void RunStart(bool program, const std::string& menus, std::string* said) {
    bench::ProgramEnvironment();
    static char name[] = "kavaleer";
    static char nobanner[] = "-nobanner";
    char* argv[] = {name, const_cast<char*>(g_file), nullptr};
    int argc = g_file ? 2 : 1;
    if (program) {
        // The bare window shows no banner: started without one, the
        // program does the same work as the reference.
        char* with[] = {name, nobanner, const_cast<char*>(g_file), nullptr};
        if (g_nobanner) {
            AppOptions opts;
            app_Start(argc + 1, with, &opts);
            RunUntilIdle();
            if (g_file && !pres_Current()) ::_exit(3);
            if (said) *said = Describe();
            return;
        }
        AppOptions opts;
        app_Start(argc, argv, &opts);
        RunUntilIdle();
        // A start with a file counts only when the file is open.
        if (g_file && !pres_Current()) ::_exit(3);
        if (said) *said = Describe();
        return;
    }
    QApplication app(argc, argv);
    QMainWindow win;
    int w = 800, h = 600;
    bench::BareWindowMenus(&win, menus, &w, &h);
    win.resize(w, h);
    win.show();
    RunUntilIdle();
}

// One start in a child: returns the seconds from fork to its word, its
// processor seconds in *cpu, and (when asked) what the child wrote after
// the word.
double Start(bool program, const std::string& menus, std::string* said, double* cpu = nullptr,
             double* faults = nullptr, double* peak_mb = nullptr) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string described;
        RunStart(program, menus, said ? &described : nullptr);
        std::string word = "idle\n" + described;
        ssize_t n = ::write(fds[1], word.data(), word.size());
        (void)n;
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string got;
    char buf[4096];
    double secs = -1;
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) {
        if (secs < 0) secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        got.append(buf, size_t(n));
    }
    ::close(fds[0]);
    int status = 0;
    struct rusage use {};
    ::wait4(pid, &status, 0, &use);
    if (cpu)
        *cpu = double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) * 1e-6;
    if (faults) *faults = double(use.ru_minflt + use.ru_majflt);
    if (peak_mb) *peak_mb = double(use.ru_maxrss) / 1024.0;
    if (got.compare(0, 5, "idle\n") != 0) return -1;
    if (said) *said = got.substr(5);
    return secs;
}

// The program's menus, read once.
const std::string& Menus() {
    static std::string menus;
    static bool done = false;
    if (!done) {
        Start(true, "", &menus);
        done = true;
        if (std::getenv("KV_BENCH_SHOW_MENUS")) std::fputs(menus.c_str(), stderr);
    }
    return menus;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void StartupInTurn(benchmark::State& state) {
    const std::string& menus = Menus();
    // KV_BENCH_ONE=program or =bare: one start of that kind in this very
    // process, then exit, for a profiler following this process alone
    // (`perf record --no-inherit`, or callgrind's file of this process).
    if (const char* one = std::getenv("KV_BENCH_ONE")) {
        // The program's start opens KV_BENCH_FILE when it is given.
        if (std::strcmp(one, "bare") != 0) g_file = std::getenv("KV_BENCH_FILE");
        RunStart(std::strcmp(one, "bare") != 0, menus, nullptr);
        std::fflush(nullptr);
        ::_exit(0);
    }
    std::vector<double> mine, theirs, mine_cpu, theirs_cpu, mine_faults, theirs_faults;
    for (auto _ : state) {
        double ac = 0, bc = 0, af = 0, bf = 0;
        double a = Start(true, menus, nullptr, &ac, &af);
        double b = Start(false, menus, nullptr, &bc, &bf);
        if (a < 0 || b < 0) {
            state.SkipWithError("a start failed");
            break;
        }
        mine.push_back(a);
        theirs.push_back(b);
        mine_cpu.push_back(ac);
        theirs_cpu.push_back(bc);
        mine_faults.push_back(af);
        theirs_faults.push_back(bf);
        state.SetIterationTime(a);
    }
    // Medians of the starts taken in turn.
    state.counters["program_ms"] = Median(mine) * 1e3;
    state.counters["bare_qt_ms"] = Median(theirs) * 1e3;
    state.counters["ratio"] = Median(theirs) > 0 ? Median(mine) / Median(theirs) : 0;
    state.counters["program_cpu_ms"] = Median(mine_cpu) * 1e3;
    state.counters["bare_qt_cpu_ms"] = Median(theirs_cpu) * 1e3;
    state.counters["cpu_ratio"] = Median(theirs_cpu) > 0 ? Median(mine_cpu) / Median(theirs_cpu) : 0;
    state.counters["program_faults"] = Median(mine_faults);
    state.counters["bare_qt_faults"] = Median(theirs_faults);
    state.counters["menu_entries"] = double(std::count(menus.begin(), menus.end(), '\n') - 1);
}

void BM_Startup(benchmark::State& state) {
    g_nobanner = false;
    StartupInTurn(state);
}

// The same without the program's start banner (a splash window the bare
// window does not have), which is the like-for-like measure.
void BM_StartupNoBanner(benchmark::State& state) {
    g_nobanner = true;
    StartupInTurn(state);
    g_nobanner = false;
}

// The program started with the file and without, in turn: medians of the
// wall clock and processor time, and the peak resident size.
void BM_StartupWithFile(benchmark::State& state) {
    const char* file = std::getenv("KV_BENCH_FILE");
    struct stat st {};
    if (!file || ::stat(file, &st) != 0) {
        state.SkipWithError("KV_BENCH_FILE names no file");
        return;
    }
    const std::string& menus = Menus();
    std::vector<double> with, without, with_cpu, without_cpu, with_mb, without_mb;
    for (auto _ : state) {
        double wc = 0, nc = 0, wm = 0, nm = 0;
        g_file = nullptr;
        double n = Start(true, menus, nullptr, &nc, nullptr, &nm);
        g_file = file;
        double w = Start(true, menus, nullptr, &wc, nullptr, &wm);
        g_file = nullptr;
        if (n < 0 || w < 0) {
            state.SkipWithError("a start failed");
            break;
        }
        with.push_back(w);
        without.push_back(n);
        with_cpu.push_back(wc);
        without_cpu.push_back(nc);
        with_mb.push_back(wm);
        without_mb.push_back(nm);
        state.SetIterationTime(w);
    }
    const double file_mb = double(st.st_size) / 1048576.0;
    state.counters["file_mb"] = file_mb;
    state.counters["with_file_ms"] = Median(with) * 1e3;
    state.counters["no_file_ms"] = Median(without) * 1e3;
    state.counters["extra_ms"] = (Median(with) - Median(without)) * 1e3;
    state.counters["with_file_cpu_ms"] = Median(with_cpu) * 1e3;
    state.counters["no_file_cpu_ms"] = Median(without_cpu) * 1e3;
    state.counters["extra_cpu_ms"] = (Median(with_cpu) - Median(without_cpu)) * 1e3;
    state.counters["peak_mb_with_file"] = Median(with_mb);
    state.counters["peak_mb_no_file"] = Median(without_mb);
    state.counters["extra_memory_over_file"] = (Median(with_mb) - Median(without_mb)) / file_mb;
}

// The whole process, the dynamic loader included: the program as built
// (`kavaleer -nobanner`, beside this benchmark) against `bare_qt_window`, a
// program linking Qt alone that shows a main window with the same menus;
// each started with posix_spawn on the platform QT_QPA_PLATFORM names
// (offscreen unless set; xcb with DISPLAY for an X server), left for
// KV_BENCH_IDLE_S seconds (default 3: the start is long over and idle
// costs nothing), then ended with SIGKILL; its processor time (user and
// system) from wait4.  The two in turn, either first; both must still run
// when ended.  Counters: the medians and their ratio (goal at most 1.3).
double WholeStart(const std::string& exe, const std::vector<std::string>& args, char** env, double idle, bool* ok) {
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), env);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        *ok = false;
        return 0;
    }
    ::usleep(useconds_t(idle * 1e6));
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {   // it ended by itself: no start to idle
        *ok = false;
        return 0;
    }
    ::kill(pid, SIGKILL);
    struct rusage use {};
    ::wait4(pid, &status, 0, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) * 1e-6;
}

void BM_StartupWholeProcess(benchmark::State& state) {
    bench::ProgramEnvironment();
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    self[n > 0 ? n : 0] = 0;
    std::string dir(self);
    dir.erase(dir.find_last_of('/') + 1);
    const std::string program = dir + "kavaleer", bare = dir + "bare_qt_window";
    if (::access(program.c_str(), X_OK) != 0 || ::access(bare.c_str(), X_OK) != 0) {
        state.SkipWithError("kavaleer or bare_qt_window is not built beside the benchmark");
        return;
    }
    char home[] = "/tmp/kvbenchwholeXXXXXX";
    if (!::mkdtemp(home)) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string menus_file = std::string(home) + "/menus";
    {
        FILE* f = std::fopen(menus_file.c_str(), "w");
        if (f) {
            std::fputs(Menus().c_str(), f);
            std::fclose(f);
        }
    }
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "HOME=", 5) != 0) env_text.push_back(*e);
    env_text.push_back(std::string("HOME=") + home);
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    const char* idle_text = std::getenv("KV_BENCH_IDLE_S");
    const double idle = idle_text && std::atof(idle_text) > 0 ? std::atof(idle_text) : 3.0;
    std::vector<double> mine, theirs;
    bool ok = true;
    int turn = 0;
    for (auto _ : state) {
        double a = 0, b = 0;
        if (turn++ % 2 == 0) {
            a = WholeStart(program, {"-nobanner"}, env.data(), idle, &ok);
            b = WholeStart(bare, {menus_file}, env.data(), idle, &ok);
        } else {
            b = WholeStart(bare, {menus_file}, env.data(), idle, &ok);
            a = WholeStart(program, {"-nobanner"}, env.data(), idle, &ok);
        }
        if (!ok) {
            state.SkipWithError("a start ended by itself before it was ended");
            break;
        }
        mine.push_back(a);
        theirs.push_back(b);
        state.SetIterationTime(a);
    }
    std::filesystem::remove_all(home);
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    std::printf("whole process on %s, ended %.1f s after its start\n", platform ? platform : "(default)", idle);
    state.counters["program_cpu_ms"] = Median(mine) * 1e3;
    state.counters["bare_qt_cpu_ms"] = Median(theirs) * 1e3;
    state.counters["cpu_ratio"] = Median(theirs) > 0 ? Median(mine) / Median(theirs) : 0;
}

const int kLoad = (bench::record_load(), 0);

}  // namespace

BENCHMARK(BM_StartupWholeProcess)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupWithFile)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Startup)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupNoBanner)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

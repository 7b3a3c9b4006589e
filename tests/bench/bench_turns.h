// Taking two sides' times in turn on a shared machine: the load printed
// at the start and end of a run, the process's processor time and the wall
// clock, and the medians of runs taken ours, the reference, ours, ...
// (a best-of favours whichever side had the luckier moment).
//
// Needs nothing but the C and C++ libraries, so that benchmarks without
// a Qt reference can use it too.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <unistd.h>
#include <vector>

namespace bench {

// KV_BENCH_RUNS, or fallback: how many timed runs each side gets.
inline int turns_wanted(int fallback) {
    const char* r = getenv("KV_BENCH_RUNS");
    return r && atoi(r) > 0 ? atoi(r) : fallback;
}

// The machine's load (1, 5 and 15 minutes) and processors, as one line.
inline void print_load(const char* when) {
    double l[3] = {-1, -1, -1};
    if (getloadavg(l, 3) < 0) l[0] = l[1] = l[2] = -1;
    printf("load at %s: %.2f %.2f %.2f on %ld processors\n", when, l[0], l[1], l[2], sysconf(_SC_NPROCESSORS_ONLN));
    fflush(stdout);
}

// Prints the load now and again when the program ends.
inline void record_load() {
    print_load("start");
    atexit([] { print_load("end"); });
}

inline double cpu_seconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

inline double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline double median_of(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Each side's times of one measure, seconds.
struct Turns {
    std::vector<double> a, b;
    double median_a() const { return median_of(a); }
    double median_b() const { return median_of(b); }
    double ratio() const { return median_b() > 0 ? median_a() / median_b() : 0; }   // a over b
    double low_a() const { return a.empty() ? 0 : *std::min_element(a.begin(), a.end()); }
    double high_a() const { return a.empty() ? 0 : *std::max_element(a.begin(), a.end()); }
};

// `runs` timed runs of a and of b alternately, each on `clock` (returns
// seconds), after one untimed run of each when warm is set.
inline Turns in_turn(int runs, const std::function<void()>& a, const std::function<void()>& b,
                     double (*clock)() = cpu_seconds, bool warm = true) {
    Turns t;
    if (warm) {
        a();
        b();
    }
    for (int i = 0; i < runs; i++) {
        double t0 = clock();
        a();
        t.a.push_back(clock() - t0);
        t0 = clock();
        b();
        t.b.push_back(clock() - t0);
    }
    return t;
}

// As in_turn, for sides that time themselves (a child's processor time,
// a stretch inside a larger run): each call returns its seconds.
inline Turns in_turn_timed(int runs, const std::function<double()>& a, const std::function<double()>& b) {
    Turns t;
    for (int i = 0; i < runs; i++) {
        t.a.push_back(a());
        t.b.push_back(b());
    }
    return t;
}

// Any number of sides in turn (first, second, ..., first, ...): each
// side's times, seconds, on `clock`, after one untimed run of each when
// warm is set.
inline std::vector<std::vector<double>> in_turn_all(int runs, const std::vector<std::function<void()>>& sides,
                                                    double (*clock)() = cpu_seconds, bool warm = true) {
    std::vector<std::vector<double>> t(sides.size());
    if (warm)
        for (auto& s : sides) s();
    for (int i = 0; i < runs; i++)
        for (size_t k = 0; k < sides.size(); k++) {
            double t0 = clock();
            sides[k]();
            t[k].push_back(clock() - t0);
        }
    return t;
}

}  // namespace bench

// Side-by-side measuring for the benchmarks that compare our drawing with
// a reference in the same run: repeated timed runs (best and median),
// the ratio ours / reference, and the comparison of the two pictures.
//
// Runs: KV_BENCH_RUNS (default 5) timed runs of each side after one
// untimed warm-up run.  Times are processor time of the process (all its
// threads), which a busy machine disturbs less than the clock on the wall.
#pragma once
#include <QImage>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "kit/glx_image.h"

namespace bench {

inline int runs_wanted(int fallback = 5) {
    const char* r = getenv("KV_BENCH_RUNS");
    return r && atoi(r) > 0 ? atoi(r) : fallback;
}

inline double now() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

struct Runs {
    std::vector<double> t;
    double best() const { return t.empty() ? 0 : *std::min_element(t.begin(), t.end()); }
    double median() const {
        if (t.empty()) return 0;
        std::vector<double> s = t;
        std::sort(s.begin(), s.end());
        return s[s.size() / 2];
    }
};

// One warm-up, then `runs` timed runs of fn (seconds each).
inline Runs time_runs(int runs, const std::function<void()>& fn) {
    fn();
    Runs r;
    for (int i = 0; i < runs; i++) {
        double t0 = now();
        fn();
        r.t.push_back(now() - t0);
    }
    return r;
}

// Both sides in turn: one warm-up of each, then `runs` timed runs of a
// and of b alternately, so that a load that comes and goes falls on both.
inline void time_interleaved(int runs, const std::function<void()>& a, const std::function<void()>& b, Runs* ra,
                             Runs* rb) {
    a();
    b();
    for (int i = 0; i < runs; i++) {
        double t0 = now();
        a();
        ra->t.push_back(now() - t0);
        t0 = now();
        b();
        rb->t.push_back(now() - t0);
    }
}

// A picture as 0xRRGGBB words, row 0 at the top.
struct Rgb {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
};

inline Rgb rgb_of(const GlxImage* im, int w, int h) {
    Rgb r{w, h, std::vector<uint32_t>(size_t(w) * size_t(h))};
    for (int y = 0; y < h; y++) {
        glx_ImageGetRow(im, h - 1 - y, &r.px[size_t(y) * size_t(w)], w);   // device rows grow upwards
        for (int x = 0; x < w; x++) r.px[size_t(y) * size_t(w) + size_t(x)] &= 0xFFFFFF;
    }
    return r;
}

inline Rgb rgb_of(const QImage& q) {
    QImage c = q.convertToFormat(QImage::Format_RGB32);
    Rgb r{c.width(), c.height(), std::vector<uint32_t>(size_t(c.width()) * size_t(c.height()))};
    for (int y = 0; y < r.h; y++) {
        const auto* s = reinterpret_cast<const uint32_t*>(c.constScanLine(y));
        for (int x = 0; x < r.w; x++) r.px[size_t(y) * size_t(r.w) + size_t(x)] = s[x] & 0xFFFFFF;
    }
    return r;
}

// How far two pictures of one size are apart: the mean absolute
// difference per channel (0-255), the share of pixels that differ, and
// the share of pixels whose channels differ by more than a quarter (the
// ones that are really a different colour, not an edge a pixel off).
struct Diff {
    double mean = -1, differing = -1, far = -1;
};

inline Diff compare(const Rgb& a, const Rgb& b) {
    Diff d;
    if (a.w != b.w || a.h != b.h || a.px.empty()) return d;
    double sum = 0;
    size_t differing = 0, far = 0;
    for (size_t i = 0; i < a.px.size(); i++) {
        uint32_t p = a.px[i], q = b.px[i];
        if (p == q) continue;
        differing++;
        int m = 0;
        for (int s = 0; s < 24; s += 8) {
            int c = std::abs(int((p >> s) & 255) - int((q >> s) & 255));
            sum += c;
            m = std::max(m, c);
        }
        if (m > 64) far++;
    }
    double n = double(a.px.size());
    d.mean = sum / (n * 3);
    d.differing = double(differing) / n;
    d.far = double(far) / n;
    return d;
}

// The share of pixels, counted in both pictures, with no pixel of about
// their colour (every channel within a quarter) at the same place or a
// pixel away in the other picture: what differs beyond an edge or a
// glyph placed a pixel apart by another rasteriser.  -1 for pictures of
// other sizes.
inline double unmatched(const Rgb& a, const Rgb& b) {
    if (a.w != b.w || a.h != b.h || a.px.empty()) return -1;
    auto near = [](uint32_t p, uint32_t q) {
        for (int s = 0; s < 24; s += 8)
            if (std::abs(int((p >> s) & 255) - int((q >> s) & 255)) > 64) return false;
        return true;
    };
    size_t lost = 0;
    for (int pass = 0; pass < 2; pass++) {
        const Rgb& x = pass ? b : a;
        const Rgb& y = pass ? a : b;
        for (int r = 0; r < x.h; r++)
            for (int c = 0; c < x.w; c++) {
                const uint32_t p = x.px[size_t(r) * size_t(x.w) + size_t(c)];
                bool found = false;
                for (int dr = -1; dr <= 1 && !found; dr++)
                    for (int dc = -1; dc <= 1 && !found; dc++) {
                        const int rr = r + dr, cc = c + dc;
                        if (rr >= 0 && rr < y.h && cc >= 0 && cc < y.w)
                            found = near(p, y.px[size_t(rr) * size_t(y.w) + size_t(cc)]);
                    }
                lost += !found;
            }
    }
    return double(lost) / double(2 * a.px.size());
}

// The share of pixels that are not the background colour (ink).
inline double ink(const Rgb& a, uint32_t background = 0xFFFFFF) {
    size_t n = 0;
    for (uint32_t p : a.px) n += p != background;
    return a.px.empty() ? 0 : double(n) / double(a.px.size());
}

inline void print_header(const char* unit) {
    printf("%-28s %9s %9s | %9s %9s | %6s | %6s %6s %6s\n", unit, "ours best", "median", "ref best", "median",
           "ratio", "diff", "differ", "far");
}

// One line: both sides' best and median (milliseconds), the ratio of the
// medians (ours / reference: a best-of favours the side that had the
// luckier moment of a busy machine) and the picture comparison (if any).
inline void print_row(const char* name, const Runs& ours, const Runs& ref, const Diff* d = nullptr) {
    printf("%-28s %9.2f %9.2f | %9.2f %9.2f | %6.2f |", name, ours.best() * 1e3, ours.median() * 1e3,
           ref.best() * 1e3, ref.median() * 1e3, ref.median() > 0 ? ours.median() / ref.median() : 0.0);
    if (d && d->mean >= 0) printf(" %6.2f %5.1f%% %5.2f%%\n", d->mean, d->differing * 100, d->far * 100);
    else printf(" %6s %6s %6s\n", "-", "-", "-");
}

}  // namespace bench

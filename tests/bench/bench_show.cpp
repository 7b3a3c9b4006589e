// Benchmark: scene changes of the slide show at 1920 x 1080, one per
// effect, side by side with QPainter blitting the same two frames in one
// run.  A change is what the show's effect ticks do: the 60 steps of the
// erase effect (white rectangles) or of the draw effect (the new frame
// copied through the step's rectangles), each step flushed; effect codes
// 0 and 3 are one step.  Our side runs the show's own step tables and
// painting (show_BuildTables, show_PaintErase, show_PaintDraw) on a
// drawing device over an image; Qt's side fills each of the same
// rectangles, or copies it from the new frame, with a QPainter on a QImage
// (the same pixels moved on both sides).  Both sides are timed in
// processor time, in turn (ours, Qt's, Qt's, ours, ...) over KV_BENCH_RUNS
// runs (default 9); the ratio is of the medians.  The steps are timed one
// by one in passes of their own (reading the clock costs a system call a
// step, which the timed changes leave out on both sides): the slowest step
// of any pass, against the display's frame (16.7 ms at 60 frames per
// second).  The machine's load is printed at the start and the end.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <vector>

#include "drawing/dev_device.h"
#include "kit/glx_draw.h"
#include "kit/glx_event.h"
#include "kit/glx_image.h"
#include "show/show_state.h"
#include "tests/bench/bench_side.h"

namespace {

constexpr int W = 1920, H = 1080;

uint32_t frame_a(int x, int y) { return uint32_t(((x * 255 / W) << 16) | ((y * 255 / H) << 8) | 0x40); }
uint32_t frame_b(int x, int y) { return uint32_t((0x30 << 16) | (((W - x) * 255 / W) << 8) | ((y * 200 / H) + 30)); }

void fill(GlxImage* im, uint32_t (*f)(int, int)) {
    std::vector<uint32_t> row(W);
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) row[size_t(x)] = f(x, y);
        glx_ImageSetRow(im, y, row.data(), W);
    }
}

QImage qimage(uint32_t (*f)(int, int)) {
    QImage q(W, H, QImage::Format_RGB32);
    for (int y = 0; y < H; y++) {
        auto* s = reinterpret_cast<uint32_t*>(q.scanLine(H - 1 - y));   // device rows grow upwards
        for (int x = 0; x < W; x++) s[x] = 0xFF000000u | f(x, y);
    }
    return q;
}

// A step's rectangle in Qt's rows (downwards).
QRect qt_rect(const GlxRect& g) { return QRect(g.x, H - g.y - g.h, g.w, g.h); }

struct Case {
    const char* name;
    int effect;
    int erase;   // 1: the erase effect, 0: the draw effect
};

void print_load(const char* when) {
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) < 0) load[0] = load[1] = load[2] = -1;
    printf("load at the %s: %.1f %.1f %.1f (1, 5, 15 minutes)\n", when, load[0], load[1], load[2]);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    (void)argc;
    (void)argv;
    glx_UiStart();
    const int runs = bench::runs_wanted(9);
    print_load("start");
    ShowEffectTables tables{};
    tables.seed = 1;
    if (show_BuildTables(&tables, W, H, 1) != 0) return 1;
    GlxImage* a = glx_ImageCreate(W, H, 24);
    GlxImage* b = glx_ImageCreate(W, H, 24);
    fill(a, frame_a);
    fill(b, frame_b);
    GlxImage* target = glx_ImageCreate(W, H, 24);
    DrawDevice* d = dev_NewOnImage(target, W, H, 24);
    QImage qa = qimage(frame_a), qb = qimage(frame_b);
    QImage qt(W, H, QImage::Format_RGB32);

    const Case cases[] = {
        {"draw default", EFFECT_DEFAULT, 0}, {"draw fade", EFFECT_FADE, 0},
        {"draw fade down", EFFECT_FADE_DOWN, 0}, {"draw overlay", EFFECT_OVERLAY, 0},
        {"draw wipe up", EFFECT_WIPE_UP, 0}, {"draw wipe down", EFFECT_WIPE_DOWN, 0},
        {"draw wipe left", EFFECT_WIPE_LEFT, 0}, {"draw wipe right", EFFECT_WIPE_RIGHT, 0},
        {"erase fade", EFFECT_FADE, 1}, {"erase fade down", EFFECT_FADE_DOWN, 1},
        {"erase wipe up", EFFECT_WIPE_UP, 1}, {"erase wipe down", EFFECT_WIPE_DOWN, 1},
        {"erase wipe left", EFFECT_WIPE_LEFT, 1}, {"erase wipe right", EFFECT_WIPE_RIGHT, 1},
    };
    printf("%d x %d, %d runs, 60 steps a change (effects 0 and 3: one)\n", W, H, runs);
    bench::print_header("ms per scene change");
    bool all_agree = true, all_fast = true;
    double worst_ratio = 0;
    for (const Case& c : cases) {
        const ShowEffectTable* tb = show_EffectTable(&tables, c.effect);
        auto ours_step = [&](int i) {
            if (c.erase) show_PaintErase(tb ? &tb->steps[i] : nullptr);
            else show_PaintDraw(tb ? &tb->steps[i] : nullptr, b);
        };
        auto ours_start = [&] {
            dev_SetCurrent(d);
            glx_StateSave();
            glx_DrawImageAt(a);
            glx_StateRestore();
        };
        auto ours = [&] {
            ours_start();
            for (int i = 0; i < (tb ? SHOW_STEPS : 1); i++) ours_step(i);
            dev_SetCurrent(nullptr);
        };
        // Each of the step's rectangles filled or copied from the new
        // frame, as ours does (a one-step effect: the whole frame).
        auto theirs_step = [&](QPainter& p, int i) {
            auto one = [&](const QRect& r) {
                if (c.erase) p.fillRect(r, Qt::white);
                else p.drawImage(r.topLeft(), qb, r);
            };
            if (!tb) {
                one(QRect(0, 0, W, H));
                return;
            }
            const ShowEffectStep& st = tb->steps[i];
            for (int k = 0; k < st.count; k++) one(qt_rect(st.rects[k]));
        };
        auto theirs = [&] {
            QPainter p(&qt);
            p.drawImage(0, 0, qa);
            for (int i = 0; i < (tb ? SHOW_STEPS : 1); i++) theirs_step(p, i);
        };
        // The changes, in turn, after a warm-up of each.
        ours();
        theirs();
        bench::Runs o, q;
        for (int r = 0; r < runs; r++) {
            for (int side = 0; side < 2; side++) {
                const bool our_turn = (side == 0) == (r % 2 == 0);
                double t0 = bench::now();
                if (our_turn) ours();
                else theirs();
                (our_turn ? o : q).t.push_back(bench::now() - t0);
            }
        }
        // The steps one by one.
        double slowest = 0, slowest_qt = 0;
        for (int pass = 0; pass < 3; pass++) {
            ours_start();
            for (int i = 0; i < (tb ? SHOW_STEPS : 1); i++) {
                double t0 = bench::now();
                ours_step(i);
                slowest = std::max(slowest, bench::now() - t0);
            }
            dev_SetCurrent(nullptr);
            QPainter p(&qt);
            p.drawImage(0, 0, qa);
            for (int i = 0; i < (tb ? SHOW_STEPS : 1); i++) {
                double t0 = bench::now();
                theirs_step(p, i);
                slowest_qt = std::max(slowest_qt, bench::now() - t0);
            }
        }
        ours();
        theirs();
        bench::Diff diff = bench::compare(bench::rgb_of(target, W, H), bench::rgb_of(qt));
        bench::print_row(c.name, o, q, &diff);
        const double ratio = o.median() / q.median();
        printf("%-28s median ratio %.2f; changes/s ours %.1f, Qt %.1f; slowest step %.2f ms, Qt's %.2f "
               "(a frame at 60/s: 16.67 ms)\n",
               "", ratio, 1 / o.median(), 1 / q.median(), slowest * 1e3, slowest_qt * 1e3);
        all_agree = all_agree && diff.far < 0.001;
        all_fast = all_fast && slowest < 1.0 / 60;
        worst_ratio = std::max(worst_ratio, ratio);
    }
    printf("ratio and median ratio: our median / Qt's median (processor time, runs taken in turn); diff: mean difference per channel against Qt's picture (0-255)\n");
    printf("pictures agree: %s; every step within a frame at 60/s: %s; worst median ratio %.2f (goal 1.5)\n",
           all_agree ? "yes" : "NO", all_fast ? "yes" : "NO", worst_ratio);
    print_load("end");
    show_FreeTables(&tables);
    return all_agree ? 0 : 1;
}

// Reduction of 24-bit pictures to 256 colours (the median-cut palette and
// the nearest colour of every pixel), as scene thumbnails are reduced,
// against a brute-force model: every pixel gets a palette colour at the
// least squared distance of all the palette's colours, and a colour
// covering a large share of the picture is in the palette (within a
// level or two of its five-bit value).  Then the real thumbnail of a picture scene whose page
// white came out pink, and the reduction made off the drawing thread
// against the drawing thread's.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include "../document/pres_corpus.h"
#include "core/dbg.h"
#include "core/util_str.h"
#include "drawing/dr_hooks.h"
#include "drawing/ob_display.h"
#include "kit/glx_image.h"
#include "raster/raster.h"
#include "raster_test.h"
#include "reduce_model.inc"

namespace {
int32_t dist2(int r, int g, int b, int r2, int g2, int b2) {
    return (r - r2) * (r - r2) + (g - g2) * (g - g2) + (b - b2) * (b - b2);
}

void put(pmap* p, int x, int y, int r, int g, int b) {
    uint8_t* q = pmap_RowPtr(p, y) + 3 * x;
    q[0] = uint8_t(r);
    q[1] = uint8_t(g);
    q[2] = uint8_t(b);
}

// The bench's picture of a picture-heavy presentation: red across, blue
// down, green waves, and a little noise.
pmap* bench_picture(int w, int h, unsigned seed) {
    pmap* p = pmap_create(w, h, 24, nullptr);
    std::mt19937 rng(seed);
    double a = (rng() % 100) * 0.001 + 0.01, b = (rng() % 100) * 0.001 + 0.01;
    for (int y = 0; y < h; y++) {
        uint8_t* row = pmap_RowPtr(p, y);
        for (int x = 0; x < w; x++) {
            int n = rng() % 4 == 0 ? int(rng() % 3) - 1 : 0;
            row[3 * x] = uint8_t(std::clamp(int(x * 255 / w) + n, 0, 255));
            row[3 * x + 1] = uint8_t(std::clamp(int(128 + 100 * std::sin(x * a) * std::cos(y * b)) + n, 0, 255));
            row[3 * x + 2] = uint8_t(std::clamp(int(y * 255 / h) + n, 0, 255));
        }
    }
    return p;
}

// A thumbnail-like image: white paper with a grey frame, the bench's
// picture shrunk into the top-left part (box averages blend its edges into
// the white), and a dark title line.
PmapPtr thumbnail_like(unsigned seed) {
    const int w = 150, h = 116, pw = 97, ph = 73;
    PmapPtr p(pmap_create(w, h, 24, nullptr));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) put(p.get(), x, y, 255, 255, 255);
    PmapPtr pic(bench_picture(512, 384, seed));
    for (int y = 0; y < ph; y++)
        for (int x = 0; x < pw; x++) {
            int x0 = x * 512 / pw, x1 = (x + 1) * 512 / pw, y0 = y * 384 / ph, y1 = (y + 1) * 384 / ph;
            int sum[3] = {0, 0, 0}, n = 0;
            for (int v = y0; v < y1; v++)
                for (int u = x0; u < x1; u++, n++)
                    for (int c = 0; c < 3; c++) sum[c] += pmap_RowPtr(pic.get(), v)[3 * u + c];
            put(p.get(), x, y, sum[0] / n, sum[1] / n, sum[2] / n);
        }
    for (int x = 0; x < w; x++) {
        put(p.get(), x, 0, 128, 128, 128);
        put(p.get(), x, h - 1, 128, 128, 128);
    }
    for (int y = 0; y < h; y++) {
        put(p.get(), 0, y, 128, 128, 128);
        put(p.get(), w - 1, y, 128, 128, 128);
    }
    for (int x = 30; x < 70; x++)
        for (int y = 90; y < 96; y++)
            if ((x + y) % 3) put(p.get(), x, y, 20 + x, 20 + x, 20 + x);
    return p;
}

PmapPtr flat(int r, int g, int b) {
    PmapPtr p(pmap_create(40, 30, 24, nullptr));
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 40; x++) put(p.get(), x, y, r, g, b);
    return p;
}

// `n` colours of the seed, in stripes of unequal widths.
PmapPtr few(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<int> cols;
    for (int i = 0; i < n; i++) cols.push_back(int(rng() & 0xFFFFFF));
    PmapPtr p(pmap_create(64, 48, 24, nullptr));
    for (int y = 0; y < 48; y++)
        for (int x = 0; x < 64; x++) {
            int c = cols[size_t((x * x / 64 + y / 16) % n)];
            put(p.get(), x, y, c >> 16, (c >> 8) & 255, c & 255);
        }
    return p;
}

PmapPtr noise(unsigned seed) {
    std::mt19937 rng(seed);
    return RandomPmap(90, 70, 24, rng);
}

struct Case {
    std::string name;
    std::function<PmapPtr()> make;
};

// Checks the reduction of `src` against the model; counts of failures
// are reported with the first few pixels.
void check_reduction(const pmap* src, const std::string& name) {
    PmapPtr red(pmap_convert_depth(src, 8, PMAP_DITHER_MCUT));
    ASSERT_TRUE(red) << name;
    ASSERT_EQ(red->depth, 8) << name;
    const PmapColorMap* m = red->cmap;
    ASSERT_TRUE(m) << name;
    ASSERT_LE(m->count, 256) << name;
    std::map<uint32_t, int> share;
    int wrong = 0;
    for (int y = 0; y < src->height; y++)
        for (int x = 0; x < src->width; x++) {
            int r, g, b;
            pmap_PixelRGB(src, x, y, &r, &g, &b);
            share[uint32_t(r << 16 | g << 8 | b)]++;
            int idx = int(ModelGet(red.get(), x, y));
            ASSERT_LT(idx, m->count) << name;
            int32_t best = INT32_MAX;
            for (int i = 0; i < m->count; i++) best = std::min(best, dist2(r, g, b, m->red[i], m->green[i], m->blue[i]));
            int32_t got = dist2(r, g, b, m->red[idx], m->green[idx], m->blue[idx]);
            if (got != best && wrong++ < 3)
                ADD_FAILURE() << name << ": pixel " << x << "," << y << " (" << r << "," << g << "," << b
                              << ") got entry " << idx << " at distance " << got << ", the nearest is at " << best;
        }
    EXPECT_EQ(wrong, 0) << name;
    // A colour of a fifth of the pixels or more is in the palette within
    // two levels a component, as the palette tells colours: by their
    // five high bits (0 to 31, spread over 0 to 255).
    const int total = src->width * src->height;
    auto five = [](int v) { return (v >> 3) * 255 / 31; };
    for (const auto& [c, n] : share) {
        if (n * 5 < total) continue;
        int r = five(int(c >> 16)), g = five(int(c >> 8) & 255), b = five(int(c) & 255);
        int32_t best = INT32_MAX;
        for (int i = 0; i < m->count; i++) best = std::min(best, dist2(r, g, b, m->red[i], m->green[i], m->blue[i]));
        EXPECT_LE(best, 12) << name << ": colour (" << r << "," << g << "," << b << ") of " << n << " of " << total
                            << " pixels is " << best << " from the palette";
    }
}
}  // namespace

TEST(RasterReduce, MedianCutAndNearestAgainstBruteForce) {
    std::vector<Case> cases;
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 9u, 23u, 37u, 41u})
        cases.push_back({"thumbnail-like, seed " + std::to_string(seed), [seed] { return thumbnail_like(seed); }});
    const int flats[][3] = {{255, 255, 255}, {0, 0, 0}, {200, 200, 200}, {7, 250, 129}, {255, 230, 255}};
    for (const auto& f : flats)
        cases.push_back({"flat " + std::to_string(f[0]) + "," + std::to_string(f[1]) + "," + std::to_string(f[2]),
                         [f] { return flat(f[0], f[1], f[2]); }});
    for (int n : {2, 3, 5, 16, 40})
        cases.push_back({std::to_string(n) + " colours", [n] { return few(n, unsigned(n) * 7); }});
    for (unsigned seed : {1u, 2u, 3u})
        cases.push_back({"noise, seed " + std::to_string(seed), [seed] { return noise(seed); }});
    for (const Case& c : cases) {
        PmapPtr p = c.make();
        ASSERT_TRUE(p) << c.name;
        check_reduction(p.get(), c.name);
    }
}

// The nearest-colour search of a palette, for every colour of a coarse
// grid and random ones, against the linear scan of the model (the cells'
// bounds must not leave out the nearest entry).
TEST(RasterReduce, NearestColourAgainstBruteForce) {
    std::mt19937 rng(5);
    for (int round = 0; round < 6; round++) {
        int n = round < 3 ? 256 : int(2 + rng() % 60);
        PmapColorMap* m = pmap_ColorMapNew(1, n);
        for (int i = 0; i < n; i++) {
            // Clustered palettes too, where nearest entries are close rivals.
            int spread = round % 2 ? 256 : 40;
            int base = round % 2 ? 0 : 180;
            m->red[i] = uint8_t(base + int(rng() % unsigned(spread)) % (256 - base));
            m->green[i] = uint8_t(base + int(rng() % unsigned(spread)) % (256 - base));
            m->blue[i] = uint8_t(base + int(rng() % unsigned(spread)) % (256 - base));
        }
        pmap_NearestPrepare(m);
        int wrong = 0;
        auto check = [&](int r, int g, int b) {
            int idx = pmap_nearest_colour(m, r, g, b);
            int32_t best = INT32_MAX;
            for (int i = 0; i < n; i++) best = std::min(best, dist2(r, g, b, m->red[i], m->green[i], m->blue[i]));
            if (dist2(r, g, b, m->red[idx], m->green[idx], m->blue[idx]) != best && wrong++ < 3)
                ADD_FAILURE() << "round " << round << ": (" << r << "," << g << "," << b << ") got " << idx;
        };
        for (int r = 0; r < 256; r += 5)
            for (int g = 0; g < 256; g += 7)
                for (int b = 0; b < 256; b += 9) check(r, g, b);
        for (int k = 0; k < 5000; k++) check(int(rng() & 255), int(rng() & 255), int(rng() & 255));
        EXPECT_EQ(wrong, 0) << "round " << round;
        pmap_NearestFlush();
        pmap_ColorMapFree(m);
    }
}

// The thumbnails of the fifth and the 37th scenes of the bench's picture
// presentation (each a white page with its picture in the top-left part
// and a title), whose pages came out pink: the page's white is white in
// the 8-bit thumbnails.
TEST(RasterReduce, PictureSceneThumbnailKeepsPageWhite) {
    dbg_trace_off();
    dr_Init();
    raster_Init();
    const int wanted[] = {5, 37};
    corpus::SharedManager built = corpus::BuildShared(37, [&](Presentation* p, Scene* s, int i, ObjectManager* m) {
        corpus::Put(s->title, "Picture " + std::to_string(i + 1));
        if (std::find(std::begin(wanted), std::end(wanted), i + 1) == std::end(wanted)) return;
        float origin[2] = {0, 0};
        float w = p->page.width > 0 ? p->page.width : 792, h = p->page.height > 0 ? p->page.height : 612;
        corpus::Add(s->drawing, ob_image_New(bench_picture(512, 384, unsigned(i) + 1), origin,
                                             corpus::Box(0, 0, w, h), 0, nullptr, m));
    });
    Presentation* p = built.p;
    pres_SetCurrent(p);
    int number = 0;
    for (Ll2Node* n = p->scenes->head; n; n = n->next) {
        Scene* sc = static_cast<Scene*>(n->data);
        if (std::find(std::begin(wanted), std::end(wanted), ++number) == std::end(wanted)) continue;
        pres_SceneThumbnailMarkStale(sc);
        raster_RenderThumbnail(p, sc);
        GlxImage* t = sc->thumbnail;
        ASSERT_TRUE(t);
        ASSERT_EQ(t->depth, 8);
        // The page right of the picture and below it, inside the frame.
        std::map<uint32_t, int> seen;
        for (int y = 2; y < t->height - 2; y++)
            for (int x = 2; x < t->width - 2; x++) {
                if (x < t->width * 520 / 792 && y < t->height * 392 / 612) continue;   // the picture
                if (y > t->height * 392 / 612 && y < t->height * 392 / 612 + 4) continue;
                seen[glx_ImagePixelRGB(t, x, y)]++;
            }
        uint32_t most = 0;
        int most_n = 0;
        for (const auto& [c, k] : seen)
            if (k > most_n) { most = c; most_n = k; }
        int r = int(most >> 16), g = int(most >> 8) & 255, b = int(most) & 255;
        EXPECT_LE(dist2(r, g, b, 255, 255, 255), 12)
            << "scene " << number << ": the page came out (" << r << "," << g << "," << b << ")";
    }
    pres_SetCurrent(nullptr);
    corpus::DestroyShared(built);
}

// Differential: the reduction made off the drawing thread
// (pmap_ReduceMedianCutAlone) is the drawing thread's, pmap_convert_depth
// to 8 bits by median cut, byte for byte (pixels and map), for every case
// above and at 32 bits; made on 8 threads at once while this thread
// reduces and converts with other maps through the library's shared
// nearest-colour cells (the sanitizers and the thread checker see any
// state the two share).
TEST(RasterReduce, ReductionOffTheDrawingThreadIsTheSameBytes) {
    std::vector<PmapPtr> pages;
    for (unsigned seed : {1u, 2u, 3u, 5u, 8u, 13u, 21u, 37u}) pages.push_back(thumbnail_like(seed));
    for (int n : {1, 2, 7, 40, 300}) pages.push_back(n == 300 ? noise(11) : few(n, unsigned(n) * 3));
    pages.push_back(flat(255, 230, 255));
    {
        PmapPtr p32(pmap_convert_depth(pages[0].get(), 32, 0));
        ASSERT_TRUE(p32);
        pages.push_back(std::move(p32));
    }
    auto same = [](const pmap* a, const pmap* b) {
        if (!a || !b || a->depth != 8 || b->depth != 8 || a->width != b->width || a->height != b->height) return false;
        if (!a->cmap || !b->cmap || !pmap_ColorMapEqual(a->cmap, b->cmap)) return false;
        for (int y = 0; y < a->height; y++)
            if (memcmp(pmap_RowPtr(a, y), pmap_RowPtr(b, y), size_t(a->width)) != 0) return false;
        return true;
    };
    std::vector<PmapPtr> want;
    for (const PmapPtr& p : pages) {
        want.emplace_back(pmap_convert_depth(p.get(), 8, PMAP_DITHER_MCUT));
        ASSERT_TRUE(want.back());
        PmapPtr alone(pmap_ReduceMedianCutAlone(p.get()));
        EXPECT_TRUE(same(alone.get(), want.back().get())) << "page " << want.size() - 1;
    }
    // Not its kind: null, as a failure the caller then takes on itself.
    PmapPtr grey(pmap_create(8, 8, 8, nullptr));
    EXPECT_FALSE(pmap_ReduceMedianCutAlone(grey.get()));
    EXPECT_FALSE(pmap_ReduceMedianCutAlone(nullptr));

    std::vector<std::vector<pmap*>> made(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < made.size(); t++)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; round++)
                for (size_t k = 0; k < pages.size(); k++)
                    made[t].push_back(pmap_ReduceMedianCutAlone(pages[(k + t) % pages.size()].get()));
        });
    for (int round = 0; round < 3; round++)
        for (const PmapPtr& p : pages) {
            PmapPtr here(pmap_convert_depth(p.get(), 8, PMAP_DITHER_MCUT));
            PmapPtr grey8(pmap_convert_depth(p.get(), 8, PMAP_DITHER_ERRD4));
            EXPECT_TRUE(here && grey8);
        }
    for (std::thread& th : threads) th.join();
    for (size_t t = 0; t < made.size(); t++)
        for (size_t i = 0; i < made[t].size(); i++) {
            const size_t k = ((i % pages.size()) + t) % pages.size();
            EXPECT_TRUE(same(made[t][i], want[k].get())) << "thread " << t << ", page " << k;
            pmap_Free(made[t][i]);
        }
}

// A run's reductions: each taken is the drawing thread's reduction; the
// budget refuses a page it has no room for (the caller then reduces it
// itself); reductions taken back before a worker started on them answer
// null; a run ended with reductions never taken drops them (the
// sanitizers see any leak or late write).
TEST(RasterReduce, RunReductionsTakenRefusedAndDropped) {
    std::vector<PmapPtr> pages;
    for (unsigned seed = 1; seed <= 12; seed++)
        pages.push_back(seed % 3 ? thumbnail_like(seed) : few(int(seed) * 5, seed));
    EXPECT_FALSE(pmap_ReduceAheadStart(nullptr, pages[0].get()));
    EXPECT_FALSE(pmap_ThumbnailRunStart(nullptr, 0, 0, size_t(1) << 30));
    for (int workers : {1, 3, 8}) {
        SCOPED_TRACE(workers);
        PmapDecodeAhead* run = pmap_ThumbnailRunStart(nullptr, 0, workers, size_t(1) << 30);
        ASSERT_TRUE(run);
        EXPECT_EQ(pmap_DecodeAheadWorkers(run), workers);
        std::vector<PmapReduction*> jobs;
        for (const PmapPtr& p : pages) {
            jobs.push_back(pmap_ReduceAheadStart(run, p.get()));
            ASSERT_TRUE(jobs.back());
        }
        for (size_t k = 0; k < pages.size(); k++) {
            PmapPtr got(pmap_ReduceAheadTake(jobs[k]));
            if (!got) continue;   // taken back before a worker had it
            PmapPtr want(pmap_convert_depth(pages[k].get(), 8, PMAP_DITHER_MCUT));
            ASSERT_TRUE(want);
            EXPECT_EQ(pmap_Equal(got.get(), want.get()), 1) << k;
        }
        // Handed over and never taken.
        for (const PmapPtr& p : pages) pmap_ReduceAheadStart(run, p.get());
        pmap_DecodeAheadEnd(run);
    }
    // A budget of one page at a time.
    PmapDecodeAhead* run = pmap_ThumbnailRunStart(nullptr, 0, 2, size_t(200) << 10);
    ASSERT_TRUE(run);
    PmapReduction* first = pmap_ReduceAheadStart(run, pages[0].get());
    ASSERT_TRUE(first);
    EXPECT_FALSE(pmap_ReduceAheadStart(run, pages[1].get())) << "past the budget";
    pmap_Free(pmap_ReduceAheadTake(first));
    PmapReduction* second = pmap_ReduceAheadStart(run, pages[1].get());
    EXPECT_TRUE(second);
    pmap_Free(pmap_ReduceAheadTake(second));
    pmap_DecodeAheadEnd(run);
}

namespace {
// Pages of every kind a reduction meets, random ones among them: the
// bench's thumbnails, noise, few colours in stripes, near colours from a
// small lattice (many boxes of one cell, ties of the nearest search),
// greys, smooth ramps, tiny and long thin pages, and some at 32 bits.
std::vector<std::pair<std::string, PmapPtr>> random_pages(unsigned seed, int count) {
    std::mt19937 rng(seed);
    std::vector<std::pair<std::string, PmapPtr>> out;
    for (int i = 0; i < count; i++) {
        const int kind = int(rng() % 7);
        const std::string name = "page " + std::to_string(i) + " of seed " + std::to_string(seed) + ", kind " +
                                 std::to_string(kind);
        PmapPtr p;
        switch (kind) {
        case 0: p = thumbnail_like(rng()); break;
        case 1: p = RandomPmap(1 + int(rng() % 160), 1 + int(rng() % 120), 24, rng); break;
        case 2: p = few(1 + int(rng() % 400), rng()); break;
        default: {
            const int w = kind == 6 ? 1 + int(rng() % 600) : 1 + int(rng() % 150);
            const int h = kind == 6 ? 1 + int(rng() % 3) : 1 + int(rng() % 120);
            p.reset(pmap_create(w, h, 24, nullptr));
            const int step = 1 + int(rng() % 40), base = int(rng() % 256);
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++) {
                    int r, g, b;
                    if (kind == 3) {   // a lattice of near colours
                        r = base + step * int(rng() % 4);
                        g = base + step * int(rng() % 4);
                        b = base + step * int(rng() % 4);
                    } else if (kind == 4) {   // greys
                        r = g = b = int(rng() % 256);
                    } else {   // ramps with a little noise
                        r = x * 255 / w + int(rng() % 5);
                        g = (x + y) * 255 / (w + h) + base;
                        b = y * 255 / h;
                    }
                    put(p.get(), x, y, std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
                }
        }
        }
        if (rng() % 5 == 0) p.reset(pmap_convert_depth(p.get(), 32, 0));
        out.emplace_back(name, std::move(p));
    }
    return out;
}

// The page's reduction by the library three ways (its median-cut map, the
// reduction off the drawing thread, the conversion to 8 bits by median
// cut on the drawing thread) against the model's, byte for byte.
void check_against_model(const pmap* page, const std::string& name) {
    ASSERT_TRUE(page) << name;
    const reduce_model::Reduced want = reduce_model::reduce(page);
    auto map_is = [&](const PmapColorMap* m, const char* way) {
        ASSERT_TRUE(m) << name << ", " << way;
        ASSERT_EQ(m->count, want.map.count()) << name << ", " << way;
        EXPECT_TRUE(memcmp(m->red, want.map.red.data(), size_t(m->count)) == 0 &&
                    memcmp(m->green, want.map.green.data(), size_t(m->count)) == 0 &&
                    memcmp(m->blue, want.map.blue.data(), size_t(m->count)) == 0)
            << name << ", " << way << ": another map";
    };
    auto indices_are = [&](const pmap* r, const char* way) {
        ASSERT_TRUE(r) << name << ", " << way;
        map_is(r->cmap, way);
        int wrong = 0;
        for (int y = 0; y < page->height; y++)
            for (int x = 0; x < page->width; x++) {
                const int got = int(ModelGet(r, x, y)), is = want.indices[size_t(y) * size_t(page->width) + size_t(x)];
                if (got != is && wrong++ < 3)
                    ADD_FAILURE() << name << ", " << way << ": pixel " << x << "," << y << " got " << got
                                  << ", the model " << is;
            }
        EXPECT_EQ(wrong, 0) << name << ", " << way;
    };
    PmapColorMap* m = pmap_median_cut(page);
    map_is(m, "median cut");
    pmap_ColorMapFree(m);
    PmapPtr alone(pmap_ReduceMedianCutAlone(page));
    indices_are(alone.get(), "off the drawing thread");
    PmapPtr converted(pmap_convert_depth(page, 8, PMAP_DITHER_MCUT));
    indices_are(converted.get(), "converted");
}
}  // namespace

// Differential: the reduction is the one it was before it was made fast
// (kept as a model), palette and indices byte for byte, on random pages
// of every kind, a page seen through a window into a larger one, and the
// real drawn pages of a presentation's scenes (texts, shapes, charts,
// groups; the bench's picture scenes) at 24 bits before their reduction.
TEST(RasterReduce, ReductionIsTheModelsByteForByte) {
    for (unsigned seed : {1u, 2u, 3u}) {
        for (auto& [name, page] : random_pages(seed, 60)) {
            check_against_model(page.get(), name);
            if (HasFatalFailure()) return;
        }
    }
    {
        PmapPtr big = thumbnail_like(77);
        PmapPtr window(pmap_New(61, 47, 24, big->pixels, big->stride, 40, 30, nullptr, &pmap_Ops));
        check_against_model(window.get(), "a window at 40,30 into a page");
        PmapPtr big32(pmap_convert_depth(big.get(), 32, 0));
        PmapPtr window32(pmap_New(70, 50, 32, big32->pixels, big32->stride, 13, 9, nullptr, &pmap_Ops));
        check_against_model(window32.get(), "a window at 13,9 into a 32-bit page");
    }

    dbg_trace_off();
    dr_Init();
    raster_Init();
    auto drawn_pages = [&](Presentation* p, const std::string& what) {
        pres_SetCurrent(p);
        int number = 0;
        for (Ll2Node* n = p->scenes->head; n; n = n->next) {
            Scene* sc = static_cast<Scene*>(n->data);
            ++number;
            int w = 0, h = 0;
            pres_ThumbnailSize(&p->page, &w, &h);
            if (sc->thumbnail) glx_ImageDestroy(sc->thumbnail);
            sc->thumbnail = glx_ImageCreate(w, h, 24);   // kept at 24 bits: the page as drawn
            ASSERT_TRUE(sc->thumbnail);
            pres_SceneThumbnailMarkStale(sc);
            raster_RenderThumbnail(p, sc);
            PmapPtr page(pmap_FromKitImage(sc->thumbnail));
            ASSERT_TRUE(page && page->depth == 24) << what << ", scene " << number;
            check_against_model(page.get(), what + ", scene " + std::to_string(number));
        }
        pres_SetCurrent(nullptr);
    };
    Presentation* texts = corpus::Build(12, 41);
    drawn_pages(texts, "texts and shapes");
    corpus::DestroyCorpus(texts);
    corpus::SharedManager built = corpus::BuildShared(6, [&](Presentation* p, Scene* s, int i, ObjectManager* m) {
        corpus::Put(s->title, "Picture " + std::to_string(i + 1));
        float origin[2] = {0, 0};
        float w = p->page.width > 0 ? p->page.width : 792, h = p->page.height > 0 ? p->page.height : 612;
        corpus::Add(s->drawing, ob_image_New(bench_picture(512, 384, unsigned(i) + 1), origin,
                                             corpus::Box(0, 0, w / float(1 + i % 3), h / float(1 + i % 2)), 0,
                                             nullptr, m));
    });
    drawn_pages(built.p, "pictures");
    corpus::DestroyShared(built);
}

// Differential: the nearest colour of a map is the model's, ties
// included: maps of every size with repeated entries, entries on the
// median cut's levels and clustered ones, for colours of a grid, random
// colours and colours next to the entries.
TEST(RasterReduce, NearestColourIsTheModels) {
    std::mt19937 rng(17);
    for (int round = 0; round < 24; round++) {
        const int n = round % 4 == 0 ? 256 : 1 + int(rng() % 256);
        PmapColorMap* m = pmap_ColorMapNew(1, n);
        ASSERT_TRUE(m);
        for (int i = 0; i < n; i++) {
            if (i > 0 && rng() % 6 == 0) {   // a repeated entry
                const int j = int(rng() % unsigned(i));
                m->red[i] = m->red[j];
                m->green[i] = m->green[j];
                m->blue[i] = m->blue[j];
                continue;
            }
            for (uint8_t* ch : {m->red, m->green, m->blue}) {
                switch (round % 3) {
                case 0: ch[i] = uint8_t(int(rng() % 32) * 255 / 31); break;   // the median cut's levels
                case 1: ch[i] = uint8_t(100 + rng() % 40); break;            // a cluster
                default: ch[i] = uint8_t(rng()); break;
                }
            }
        }
        reduce_model::Nearest want(m->red, m->green, m->blue, m->count);
        pmap_NearestPrepare(m);
        int wrong = 0;
        auto check = [&](int r, int g, int b) {
            const int got = pmap_nearest_colour(m, r, g, b), is = want.index(r, g, b);
            if (got != is && wrong++ < 3)
                ADD_FAILURE() << "round " << round << ": (" << r << "," << g << "," << b << ") got " << got
                              << ", the model " << is;
        };
        for (int r = 0; r < 256; r += 15)
            for (int g = 0; g < 256; g += 17)
                for (int b = 0; b < 256; b += 13) check(r, g, b);
        for (int k = 0; k < 20000; k++) check(int(rng() & 255), int(rng() & 255), int(rng() & 255));
        for (int k = 0; k < 3000; k++) {
            const int i = int(rng() % unsigned(n));
            auto near = [&](uint8_t v) { return std::clamp(int(v) + int(rng() % 9) - 4, 0, 255); };
            check(near(m->red[i]), near(m->green[i]), near(m->blue[i]));
        }
        EXPECT_EQ(wrong, 0) << "round " << round;
        pmap_NearestFlush();
        pmap_ColorMapFree(m);
    }
}

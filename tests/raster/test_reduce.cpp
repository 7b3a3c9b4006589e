// Reduction of 24-bit pictures to 256 colours (the median-cut palette and
// the nearest colour of every pixel), as scene thumbnails are reduced,
// against a brute-force model: every pixel gets a palette colour at the
// least squared distance of all the palette's colours, and a colour
// covering a large share of the picture is in the palette (within a
// level or two of its five-bit value).  Then the real thumbnail of a picture scene whose page
// white came out pink.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <string>
#include "../document/pres_corpus.h"
#include "core/dbg.h"
#include "drawing/dr_hooks.h"
#include "drawing/ob_display.h"
#include "kit/glx_image.h"
#include "raster/raster.h"
#include "raster_test.h"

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

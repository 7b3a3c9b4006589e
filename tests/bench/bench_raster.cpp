// Raster speed against ImageMagick (MagickCore) and Qt (QImage), side by
// side in one run, each with the same filter:
//
//   case              ours (option word)     ImageMagick              Qt
//   reduce nearest    0x110 (nn)             SampleImage              scaled, Fast
//   reduce average    0x120 (avg)            ResizeImage, Box         scaled, Smooth (area average)
//   enlarge nearest   0x100 (repl)           SampleImage              scaled, Fast
//   enlarge bilinear  0x200 (bi)             ResizeImage, Triangle    scaled, Smooth (bilinear)
//   enlarge cubic     0x300 (cub)            ResizeImage, Catrom      -
//   rotate nearest    0x110 (nn)             DistortImage, Point +    transformed, Fast
//                                            nearest interpolation
//   dither to 8 bits  ERRD4                  RemapImage, F-S          -
//
// Reductions are by 0.37, enlargements by 2, the rotation by 17 degrees (a
// rotated row is shorter than the result, so the reduce field chooses the
// filter).  Both sides run on one thread; times are processor time of the
// process.  Every case runs its sides in turn (ours, ImageMagick, Qt,
// ours, ...) KV_BENCH_RUNS times each (default 5) and the table gives the
// best and the median of each side, the ratio ours / reference
// of the medians, and the mean difference per channel between our result
// and the reference's (the whole picture for scaling, the central half for
// the rotation, whose canvas differs), so that like is compared with like.
//
// The picture is 2000 x 1500 x 24 bits on every side (Qt's Format_RGB888);
// KV_BENCH_FULL=1 takes 4000 x 3000.
// KV_BENCH_ONLY=<case> runs one case and KV_BENCH_SIDE=ours|im|qt one side
// of it (for a profiler).
// ImageMagick's resource policy is raised for this process (a policy file
// in a temporary MAGICK_CONFIGURE_PATH) so that its pixel cache stays in
// memory instead of spilling to disk.
#include <magick/MagickCore.h>
#include <QImage>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>
#include "raster/pmap.h"
#include "tests/bench/bench_turns.h"

namespace {
int g_w = 2000, g_h = 1500, g_runs = 5;
const char* g_only = nullptr;
const char* g_side = nullptr;

bool wanted(const char* name) { return !g_only || strcmp(g_only, name) == 0; }

double cpu_now() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// A packed RGB picture, the common form in which results are compared.
struct Rgb {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
};

Rgb from_pmap(const pmap* p) {
    Rgb r{p->width, p->height, std::vector<uint8_t>(size_t(p->width) * p->height * 3)};
    for (int y = 0; y < p->height; y++) {
        const uint8_t* q = pmap_RowPtr(p, y);
        if (p->depth == 24) memcpy(&r.px[size_t(y) * r.w * 3], q, size_t(r.w) * 3);
        else
            for (int x = 0; x < r.w; x++) {
                uint32_t v = pmap_GetPixel(p, x, y);
                const PmapColorMap* m = p->cmap;
                uint8_t* o = &r.px[(size_t(y) * r.w + x) * 3];
                o[0] = m->red[v]; o[1] = m->green[v]; o[2] = m->blue[v];
            }
    }
    return r;
}

Rgb from_magick(const Image* im) {
    Rgb r{int(im->columns), int(im->rows), {}};
    r.px.resize(size_t(r.w) * r.h * 3);
    ExceptionInfo* exc = AcquireExceptionInfo();
    ExportImagePixels(im, 0, 0, im->columns, im->rows, "RGB", CharPixel, r.px.data(), exc);
    DestroyExceptionInfo(exc);
    return r;
}

Rgb from_qimage(const QImage& q) {
    QImage c = q.convertToFormat(QImage::Format_RGB888);
    Rgb r{c.width(), c.height(), std::vector<uint8_t>(size_t(c.width()) * c.height() * 3)};
    for (int y = 0; y < r.h; y++) memcpy(&r.px[size_t(y) * r.w * 3], c.constScanLine(y), size_t(r.w) * 3);
    return r;
}

// Mean absolute difference per channel; pictures of different sizes are
// compared on the central half, aligned at their centres.  With a block
// of more than one pixel the means of block x block squares are compared:
// two error diffusions place their dots apart but keep the colour of every
// small area, which is what a dither is for.
double difference(const Rgb& a, const Rgb& b, int block = 1) {
    if (a.w == 0 || b.w == 0) return -1;
    bool same = a.w == b.w && a.h == b.h;
    int cw = same ? a.w : std::min(a.w, b.w) / 2, ch = same ? a.h : std::min(a.h, b.h) / 2;
    int ax = (a.w - cw) / 2, ay = (a.h - ch) / 2, bx = (b.w - cw) / 2, by = (b.h - ch) / 2;
    cw -= cw % block;
    ch -= ch % block;
    double sum = 0;
    for (int y = 0; y < ch; y += block)
        for (int x = 0; x < cw; x += block)
            for (int c = 0; c < 3; c++) {
                int sa = 0, sb = 0;
                for (int j = 0; j < block; j++)
                    for (int i = 0; i < block; i++) {
                        sa += a.px[(size_t(ay + y + j) * a.w + ax + x + i) * 3 + c];
                        sb += b.px[(size_t(by + y + j) * b.w + bx + x + i) * 3 + c];
                    }
                sum += std::abs(sa - sb) / double(block * block);
            }
    return sum / (double(cw / block) * (ch / block) * 3);
}

pmap* g_src;
Image* g_magick;
QImage g_qt;

void make_sources() {
    g_src = pmap_create(g_w, g_h, 24, nullptr);
    for (int y = 0; y < g_h; y++) {
        uint8_t* q = pmap_RowPtr(g_src, y);
        for (int x = 0; x < g_w; x++) {
            q[3 * x] = uint8_t(x * 255 / g_w);
            q[3 * x + 1] = uint8_t(128 + 127 * std::sin(x * 0.03) * std::cos(y * 0.05));
            q[3 * x + 2] = uint8_t(128 + 127 * std::sin(x * 0.01 + y * 0.02));
        }
    }
    std::vector<uint8_t> packed(size_t(g_w) * size_t(g_h) * 3);
    for (int y = 0; y < g_h; y++) memcpy(&packed[size_t(y) * 3 * g_w], pmap_RowPtr(g_src, y), size_t(3 * g_w));
    ExceptionInfo* exc = AcquireExceptionInfo();
    g_magick = ConstituteImage(size_t(g_w), size_t(g_h), "RGB", CharPixel, packed.data(), exc);
    DestroyExceptionInfo(exc);
    // Qt's picture holds the same 24-bit pixels as ours (3 bytes a pixel):
    // like is measured with like, whatever Qt does with them inside.
    g_qt = QImage(packed.data(), g_w, g_h, 3 * g_w, QImage::Format_RGB888).copy();
}

struct Side {
    std::vector<double> times;
    Rgb result;
    double best() const { return times.empty() ? 0 : *std::min_element(times.begin(), times.end()); }
    double median() const {
        if (times.empty()) return 0;
        std::vector<double> t = times;
        std::sort(t.begin(), t.end());
        return t[t.size() / 2];
    }
};

struct SideFn {
    const char* side;
    std::function<Rgb(bool keep)> fn;
};

// Runs the sides in turn, g_runs times each, the order reversed every
// other run (a side left out by KV_BENCH_SIDE or without a function stays
// empty).  The timed runs keep nothing; one more untimed run of each side
// gives its result, turned to RGB, for the comparison.
std::vector<Side> run_in_turn(const std::vector<SideFn>& sides) {
    std::vector<Side> out(sides.size());
    const auto wanted = [&](size_t k) { return sides[k].fn && !(g_side && strcmp(g_side, sides[k].side) != 0); };
    for (int i = 0; i < g_runs; i++)
        for (size_t j = 0; j < sides.size(); j++) {
            const size_t k = i % 2 == 0 ? j : sides.size() - 1 - j;
            if (!wanted(k)) continue;
            double t0 = cpu_now();
            (void)sides[k].fn(false);
            out[k].times.push_back(cpu_now() - t0);
        }
    for (size_t k = 0; k < sides.size(); k++)
        if (wanted(k)) out[k].result = sides[k].fn(true);
    return out;
}

Rgb ours(float a, float b, float c, float d, uint32_t opts, bool keep) {
    pmap* r = pmap_transform(g_src, a, b, c, d, opts);
    Rgb out = keep && r ? from_pmap(r) : Rgb{};
    pmap_Free(r);
    return out;
}

Rgb magick_resize(int w, int h, FilterTypes f, bool sample, bool keep) {
    ExceptionInfo* exc = AcquireExceptionInfo();
    Image* r = sample ? SampleImage(g_magick, size_t(w), size_t(h), exc) : ResizeImage(g_magick, size_t(w), size_t(h), f, 1.0, exc);
    DestroyExceptionInfo(exc);
    Rgb out = keep && r ? from_magick(r) : Rgb{};
    if (r) DestroyImage(r);
    return out;
}

// Times of pictures that differ compare nothing: a side whose result is
// missing, or differs from ours by more than kMostDifference a channel on
// average (the sides' roundings and dithers differ by less), fails the run.
constexpr double kMostDifference = 12;
bool g_disagree = false;

void print_row(const char* name, const Side& o, const Side* im, const Side* qt, int block = 1) {
    printf("%-18s %8.1f %8.1f", name, o.best() * 1e3, o.median() * 1e3);
    for (const Side* r : {im, qt}) {
        if (r && !r->times.empty() && !o.times.empty()) {
            const double d = difference(o.result, r->result, block);
            if (d < 0 || d > kMostDifference) g_disagree = true;
            printf(" | %8.1f %8.1f %6.2f %6.2f", r->best() * 1e3, r->median() * 1e3, o.median() / r->median(), d);
        } else {
            printf(" | %8s %8s %6s %6s", "-", "-", "-", "-");
        }
    }
    printf("\n");
}

// Raises ImageMagick's resource policy for this process before it starts.
void raise_magick_policy() {
    if (getenv("MAGICK_CONFIGURE_PATH")) return;
    static char dir[] = "/tmp/kv-bench-magick-XXXXXX";
    if (!mkdtemp(dir)) return;
    std::string path = std::string(dir) + "/policy.xml";
    if (FILE* f = fopen(path.c_str(), "w")) {
        fputs("<policymap>\n"
              "  <policy domain=\"resource\" name=\"memory\" value=\"8GiB\"/>\n"
              "  <policy domain=\"resource\" name=\"map\" value=\"16GiB\"/>\n"
              "  <policy domain=\"resource\" name=\"area\" value=\"4GP\"/>\n"
              "  <policy domain=\"resource\" name=\"width\" value=\"64KP\"/>\n"
              "  <policy domain=\"resource\" name=\"height\" value=\"64KP\"/>\n"
              "</policymap>\n", f);
        fclose(f);
        setenv("MAGICK_CONFIGURE_PATH", dir, 1);
    }
}
}  // namespace

int main() {
    if (const char* full = getenv("KV_BENCH_FULL"); full && *full == '1') {
        g_w = 4000;
        g_h = 3000;
    }
    if (const char* r = getenv("KV_BENCH_RUNS"); r && atoi(r) > 0) g_runs = atoi(r);
    g_only = getenv("KV_BENCH_ONLY");
    g_side = getenv("KV_BENCH_SIDE");
    bench::record_load();
    raise_magick_policy();
    MagickCoreGenesis(nullptr, MagickFalse);
    SetMagickResourceLimit(ThreadResource, 1);   // one thread, as our transforms run
    make_sources();
    printf("%dx%d, 24 bits, %d runs; ImageMagick memory limit %.0f MiB\n", g_w, g_h, g_runs,
           double(GetMagickResourceLimit(MemoryResource)) / 1048576.0);
    printf("%-18s %8s %8s | %8s %8s %6s %6s | %8s %8s %6s %6s\n", "ms (cpu)", "best", "median", "IM best", "median",
           "ratio", "diff", "Qt best", "median", "ratio", "diff");

    const float k = 0.37f;
    // Our results' sizes, so that every side makes the same number of pixels.
    pmap* probe = pmap_transform(g_src, k, 0, 0, k, 0x110);
    int rw = probe->width, rh = probe->height;
    pmap_Free(probe);
    int ew = 2 * g_w, eh = 2 * g_h;

    struct Scale { const char* name; float f; uint32_t opts; FilterTypes im; bool sample; int qt; };   // qt: 0 none, 1 fast, 2 smooth
    const Scale scales[] = {
        {"reduce nearest", k, 0x110, PointFilter, true, 1},
        {"reduce average", k, 0x120, BoxFilter, false, 2},
        {"enlarge nearest", 2, 0x100, PointFilter, true, 1},
        {"enlarge bilinear", 2, 0x200, TriangleFilter, false, 2},
        {"enlarge cubic", 2, 0x300, CatromFilter, false, 0},
    };
    for (const Scale& c : scales) {
        if (!wanted(c.name)) continue;
        int w = c.f < 1 ? rw : ew, h = c.f < 1 ? rh : eh;
        std::function<Rgb(bool)> qt_fn;
        if (c.qt)
            qt_fn = [&](bool keep) {
                QImage r = g_qt.scaled(w, h, Qt::IgnoreAspectRatio, c.qt == 1 ? Qt::FastTransformation : Qt::SmoothTransformation);
                return keep ? from_qimage(r) : Rgb{};
            };
        std::vector<Side> t = run_in_turn({{"ours", [&](bool keep) { return ours(c.f, 0, 0, c.f, c.opts, keep); }},
                                           {"im", [&](bool keep) { return magick_resize(w, h, c.im, c.sample, keep); }},
                                           {"qt", qt_fn}});
        print_row(c.name, t[0], &t[1], c.qt ? &t[2] : nullptr);
    }

    if (wanted("rotate nearest")) {
        const double deg = 17;
        float a = float(deg * M_PI / 180);
        auto o = [&](bool keep) { return ours(std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 0x110, keep); };
        auto im = [&](bool keep) {
            ExceptionInfo* exc = AcquireExceptionInfo();
            Image* c = CloneImage(g_magick, 0, 0, MagickTrue, exc);
            c->filter = PointFilter;
            c->interpolate = NearestNeighborInterpolatePixel;
            double args[1] = {deg};
            Image* r = DistortImage(c, ScaleRotateTranslateDistortion, 1, args, MagickTrue, exc);
            DestroyImage(c);
            DestroyExceptionInfo(exc);
            Rgb out = keep && r ? from_magick(r) : Rgb{};
            if (r) DestroyImage(r);
            return out;
        };
        auto qt = [&](bool keep) {
            QImage r = g_qt.transformed(QTransform().rotate(deg), Qt::FastTransformation);
            return keep ? from_qimage(r) : Rgb{};
        };
        std::vector<Side> t = run_in_turn({{"ours", o}, {"im", im}, {"qt", qt}});
        print_row("rotate nearest", t[0], &t[1], &t[2]);
    }

    if (wanted("dither to 8 bits")) {
        auto o = [&](bool keep) {
            pmap* r = pmap_convert_depth(g_src, 8, PMAP_DITHER_ERRD4);
            Rgb out = keep && r ? from_pmap(r) : Rgb{};
            pmap_Free(r);
            return out;
        };
        ExceptionInfo* exc = AcquireExceptionInfo();
        std::vector<uint8_t> px(256 * 3);
        for (int i = 0; i < 256; i++) {
            px[size_t(3 * i)] = pmap_DefaultPalette->red[i];
            px[size_t(3 * i + 1)] = pmap_DefaultPalette->green[i];
            px[size_t(3 * i + 2)] = pmap_DefaultPalette->blue[i];
        }
        Image* palette = ConstituteImage(256, 1, "RGB", CharPixel, px.data(), exc);
        DestroyExceptionInfo(exc);
        auto im = [&](bool keep) {
            ExceptionInfo* e = AcquireExceptionInfo();
            Image* c = CloneImage(g_magick, 0, 0, MagickTrue, e);
            QuantizeInfo* q = AcquireQuantizeInfo(nullptr);
            q->dither_method = FloydSteinbergDitherMethod;
            RemapImage(q, c, palette);
            DestroyQuantizeInfo(q);
            Rgb out = keep ? from_magick(c) : Rgb{};
            DestroyImage(c);
            DestroyExceptionInfo(e);
            return out;
        };
        std::vector<Side> t = run_in_turn({{"ours", o}, {"im", im}});
        print_row("dither to 8 bits", t[0], &t[1], nullptr, 4);   // the areas' colours, 4 x 4
        DestroyImage(palette);
    }
    printf("ratio: our median / the reference's median; diff: mean absolute difference per channel (0-255; the dither's of 4 x 4 areas)\n");
    DestroyImage(g_magick);
    pmap_Free(g_src);
    MagickCoreTerminus();
    if (g_disagree) {
        fprintf(stderr, "bench_raster: a side's picture is missing or differs from ours by more than %.0f a channel\n",
                kMostDifference);
        return 1;
    }
    return 0;
}

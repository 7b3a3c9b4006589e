// Raster speed against ImageMagick (MagickCore), side by side in one run:
// scaling by 0.37 and rotating by 17 degrees a 24-bit image with each
// filter, and dithering it to 8 bits.  The goal: no slower than ImageMagick.
//
// The default run is short: a 1000 x 750 image, one pass each.  Set
// KV_BENCH_FULL=1 for the 4000 x 3000 image of the goal.  After the runs a
// table gives both times and their ratio (ours / ImageMagick).
//
// Filters: nearest ("repl"/"nn" against Point), average ("avg" against Box),
// bilinear ("bi" against Triangle), cubic ("cub" against Catrom).  Our
// transforms choose by the option word's reduce field when the result is
// smaller than the source (every case here), so "bi" and "cub" then take
// the nearest source pixel; ImageMagick filters with the named filter.
#include <benchmark/benchmark.h>
#include <magick/MagickCore.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include "raster/pmap.h"

namespace {
int g_w = 1000, g_h = 750;
std::map<std::string, double> g_seconds;   // best time of each case

pmap* source() {
    static pmap* p = nullptr;
    if (!p) {
        p = pmap_create(g_w, g_h, 24, nullptr);
        for (int y = 0; y < g_h; y++) {
            uint8_t* q = pmap_RowPtr(p, y);
            for (int x = 0; x < g_w; x++) {
                q[3 * x] = uint8_t(x * 255 / g_w);
                q[3 * x + 1] = uint8_t((x ^ y) & 255);
                q[3 * x + 2] = uint8_t(128 + 127 * std::sin(x * 0.01 + y * 0.02));
            }
        }
    }
    return p;
}

Image* magick_source() {
    static Image* im = nullptr;
    if (!im) {
        MagickCoreGenesis(nullptr, MagickFalse);
        // Constitute reads packed rows; the pmap's rows are padded to 4.
        pmap* p = source();
        std::vector<uint8_t> packed(size_t(g_w) * size_t(g_h) * 3);
        for (int y = 0; y < g_h; y++) memcpy(&packed[size_t(y) * 3 * g_w], pmap_RowPtr(p, y), size_t(3 * g_w));
        ExceptionInfo* exc = AcquireExceptionInfo();
        im = ConstituteImage(size_t(g_w), size_t(g_h), "RGB", CharPixel, packed.data(), exc);
        DestroyExceptionInfo(exc);
    }
    return im;
}

template <class Fn>
void timed(benchmark::State& state, const std::string& name, Fn&& fn) {
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        fn();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        auto it = g_seconds.find(name);
        if (it == g_seconds.end() || s < it->second) g_seconds[name] = s;
    }
}

const char* kFilters[4] = {"nearest", "average", "bilinear", "cubic"};
const uint32_t kOurs[4] = {0x110, 0x120, 0x210, 0x310};
const FilterTypes kMagick[4] = {PointFilter, BoxFilter, TriangleFilter, CatromFilter};

void OursScale(benchmark::State& st) {
    int f = int(st.range(0));
    timed(st, std::string("scale ") + kFilters[f], [&] {
        pmap* r = pmap_transform(source(), 0.37f, 0, 0, 0.37f, kOurs[f]);
        benchmark::DoNotOptimize(r);
        pmap_Free(r);
    });
}

void MagickScale(benchmark::State& st) {
    int f = int(st.range(0));
    Image* src = magick_source();
    timed(st, std::string("IM scale ") + kFilters[f], [&] {
        ExceptionInfo* exc = AcquireExceptionInfo();
        Image* r = f == 0 ? SampleImage(src, size_t(g_w * 0.37), size_t(g_h * 0.37), exc)
                          : ResizeImage(src, size_t(g_w * 0.37), size_t(g_h * 0.37), kMagick[f], 1.0, exc);
        if (r) DestroyImage(r);
        DestroyExceptionInfo(exc);
    });
}

void OursRotate(benchmark::State& st) {
    int f = int(st.range(0));
    float a = float(17 * M_PI / 180);
    timed(st, std::string("rotate ") + kFilters[f], [&] {
        pmap* r = pmap_transform(source(), std::cos(a), std::sin(a), -std::sin(a), std::cos(a), kOurs[f]);
        benchmark::DoNotOptimize(r);
        pmap_Free(r);
    });
}

void MagickRotate(benchmark::State& st) {
    int f = int(st.range(0));
    Image* src = magick_source();
    timed(st, std::string("IM rotate ") + kFilters[f], [&] {
        ExceptionInfo* exc = AcquireExceptionInfo();
        Image* r;
        if (f == 0) {
            r = RotateImage(src, 17.0, exc);   // its own shear rotation
        } else {
            Image* c = CloneImage(src, 0, 0, MagickTrue, exc);
            c->filter = kMagick[f];
            double args[1] = {17.0};
            r = DistortImage(c, ScaleRotateTranslateDistortion, 1, args, MagickTrue, exc);
            DestroyImage(c);
        }
        if (r) DestroyImage(r);
        DestroyExceptionInfo(exc);
    });
}

void OursDither(benchmark::State& st) {
    timed(st, "dither to 8 bits", [&] {
        pmap* r = pmap_convert_depth(source(), 8, PMAP_DITHER_ERRD4);
        benchmark::DoNotOptimize(r);
        pmap_Free(r);
    });
}

void MagickDither(benchmark::State& st) {
    Image* src = magick_source();
    // The same 256 colours as the default palette.
    static Image* palette = nullptr;
    if (!palette) {
        ExceptionInfo* exc = AcquireExceptionInfo();
        std::vector<uint8_t> px(256 * 3);
        for (int i = 0; i < 256; i++) {
            px[size_t(3 * i)] = pmap_DefaultPalette->red[i];
            px[size_t(3 * i + 1)] = pmap_DefaultPalette->green[i];
            px[size_t(3 * i + 2)] = pmap_DefaultPalette->blue[i];
        }
        palette = ConstituteImage(256, 1, "RGB", CharPixel, px.data(), exc);
        DestroyExceptionInfo(exc);
    }
    timed(st, "IM dither to 8 bits", [&] {
        ExceptionInfo* exc = AcquireExceptionInfo();
        Image* c = CloneImage(src, 0, 0, MagickTrue, exc);
        QuantizeInfo* q = AcquireQuantizeInfo(nullptr);
        q->dither_method = FloydSteinbergDitherMethod;
        RemapImage(q, c, palette);
        DestroyQuantizeInfo(q);
        DestroyImage(c);
        DestroyExceptionInfo(exc);
    });
}

BENCHMARK(OursScale)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(MagickScale)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OursRotate)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(MagickRotate)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OursDither)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(MagickDither)->Iterations(1)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) {
    if (const char* full = getenv("KV_BENCH_FULL"); full && *full == '1') {
        g_w = 4000;
        g_h = 3000;
    }
    benchmark::Initialize(&argc, argv);
    magick_source();
    // One thread for both, as the program runs its transforms.
    SetMagickResourceLimit(ThreadResource, 1);
    benchmark::RunSpecifiedBenchmarks();
    printf("\n%dx%d, 24 bits          ours (ms)   ImageMagick (ms)   ratio\n", g_w, g_h);
    for (const char* what : {"scale", "rotate"})
        for (const char* f : kFilters) {
            std::string key = std::string(what) + " " + f;
            auto a = g_seconds.find(key), b = g_seconds.find("IM " + key);
            if (a == g_seconds.end() || b == g_seconds.end()) continue;
            printf("%-24s %10.1f %18.1f %7.2f\n", key.c_str(), a->second * 1e3, b->second * 1e3, a->second / b->second);
        }
    auto a = g_seconds.find("dither to 8 bits"), b = g_seconds.find("IM dither to 8 bits");
    if (a != g_seconds.end() && b != g_seconds.end())
        printf("%-24s %10.1f %18.1f %7.2f\n", "dither to 8 bits", a->second * 1e3, b->second * 1e3, a->second / b->second);
    benchmark::Shutdown();
    return 0;
}

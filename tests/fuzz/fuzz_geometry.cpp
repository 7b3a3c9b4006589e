// Fuzz target: paths with extreme coordinates through the geometry
// pipeline (scan conversion, clipping, strokes, dashes, render caches) and
// through a drawing device onto a small image.  The input is read as a
// sequence of path elements (a type byte and float coordinates taken
// verbatim, so infinities, NaNs and 1e38 all occur), then a pen.
#include <cstdint>
#include <cstring>

#include "core/array.h"
#include "drawing/dev_device.h"
#include "drawing/dr_path.h"
#include "drawing/dr_render.h"
#include "drawing/geo.h"
#include "kit/glx.h"
#include "kit/glx_image.h"

namespace {

struct Reader {
    const uint8_t* p;
    size_t n;
    bool take(void* out, size_t k) {
        if (n < k) return false;
        std::memcpy(out, p, k);
        p += k;
        n -= k;
        return true;
    }
    float f() {
        float v = 0;
        take(&v, sizeof v);
        return v;
    }
    uint8_t b() {
        uint8_t v = 0;
        take(&v, 1);
        return v;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader r{data, size};
    uint8_t count = r.b() % 24;
    PathRecord* path = path_New(count + 1);
    for (uint8_t i = 0; i < count && r.n; i++) {
        int type = r.b() % 4 + 1;
        if (i == 0) type = PATH_MOVETO;
        if (type == PATH_CURVETO) {
            float v[6];
            for (float& x : v) x = r.f();
            path_AddElement(path, PATH_CURVETO, double(v[0]), double(v[1]), double(v[2]), double(v[3]),
                            double(v[4]), double(v[5]));
        } else if (type == PATH_CLOSEPATH) {
            path_AddElement(path, PATH_CLOSEPATH);
        } else {
            float x = r.f(), y = r.f();
            path_AddElement(path, type, double(x), double(y));
        }
    }
    float width = r.f(), flat = r.f(), miter = r.f();
    int cap = r.b() % 4, join = r.b() % 4;
    float dashes[4] = {r.f(), r.f(), r.f(), r.f()};
    int ndash = r.b() % 5;
    float offset = r.f();
    float m[6];
    for (float& v : m) v = r.f();

    for (int rule = 0; rule <= 1; rule++) traplist_Free(traplist_FromPath(path, flat, rule));
    PathRecord* dashed = path_Dash(path, flat, dashes, ndash, offset);
    PathRecord* outline = path_StrokeOutline(dashed ? dashed : path, flat, width, cap, join, miter);
    TrapList* o = traplist_FromPath(outline, flat, 0);
    // Pixel-centre spans: the path under the matrix by both rules, a small
    // outline piece by piece.
    long spans = 0;
    GeoSpanFn tally = [](int32_t, int32_t, int32_t, void* n) {
        ++*static_cast<long*>(n);
        return 0;
    };
    for (int rule = 0; rule <= 1; rule++) geo_ScanSpans(path, m, flat, rule, 0, tally, &spans);
    if (outline && outline->length < 256) geo_ScanSpans(outline, nullptr, flat, 0, 1, tally, &spans);
    TrajList* t = trajlist_FromPath(path, flat);
    TrapList* clip = traplist_FromPath(path, 1, 1);
    traplist_Free(traplist_Intersect(o, clip));
    trajlist_Free(trajlist_Clip(t, clip));
    trajlist_Free(t);
    traplist_Free(o);
    traplist_Free(clip);
    path_Free(outline);
    path_Free(dashed);

    RenderAttrs* a = rdr_New();
    a->line_width = width;
    a->flatness = flat;
    a->miter_limit = miter;
    a->line_cap = cap;
    a->line_join = join;
    if (ndash) rdr_SetDash(&a->dash, dashes, uint16_t(ndash), offset);
    RenderCache c{};
    rcache_Build(&c, path, m, a);
    rcache_Translate(&c, m[4], m[5]);
    rcache_Clear(&c);

    // Through a device onto a small image, under the fuzzed matrix.
    static DrawDevice* dev = dev_NewOnImage(glx_ImageCreate(32, 32, 24), 32, 32, 24);
    dev_SetCurrent(dev);
    dev_SetMatrix(m);
    dev_ApplyLineAttrs(a);
    dev_FillPath(path, 0, nullptr);
    dev_StrokePath(path, nullptr);
    dev_SetMatrix(nullptr);
    rdr_Free(a);
    path_Free(path);
    return 0;
}

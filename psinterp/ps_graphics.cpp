// ps_graphics.cpp - the graphics operators: graphics state, paths and
// matrices, colour, and painting with shape capture.
//
// The interpreter keeps its own drawing state (it never draws on a
// window): the current matrix, the current path in device space (a point
// is mapped when it is added, so later matrix changes do not move it),
// line attributes with the kit's cap and join codes, an RGB colour of
// 16-bit components and a bounded save stack.  Values the drawing layer
// would refuse (no current point, a negative width or radius, a bad dash,
// a singular matrix, a point that is not finite) are PostScript errors.
// Painting captures the current path, mapped by the capture's base
// transform, as a path drawing object with the state's render attributes
// and then ends the path.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include "core/ll2.h"
#include "drawing/dr_color.h"
#include "drawing/dr_path.h"
#include "drawing/dr_render.h"
#include "drawing/ob_object.h"
#include "kit/glx_draw.h"
#include "kit/glx_scalable.h"
#include "psinterp/ps_clip.h"
#include "psinterp/ps_core.h"

#define NEED(n) \
    if (p->otop < uint32_t(n)) return ps_OpError(p, PSERR_STACKUNDERFLOW)
#define FAIL(code) return ps_OpError(p, code)

namespace {
// A path element in device space (GLX_PATHEL_* kinds: 0 moveto, 1 lineto,
// 2 curveto, 3 closepath); curveto: c1, c2, end; others: end in pt[4..5].
using El = GlxPathEl;
// The current font of a graphics state: a reference held while the state
// holds it (the saved states each hold their own).  Released before the
// run's objects are swept (ps_GraphicsReleaseObjects).
struct FontRef {
    PsObject o = ps_MakeNull();
    FontRef() = default;
    FontRef(const FontRef& f) : o(f.o) { ps_ObjectRef(&o); }
    FontRef(FontRef&& f) noexcept : o(f.o) { f.o = ps_MakeNull(); }
    FontRef& operator=(const FontRef& f) {
        if (this != &f) {
            ps_ObjectRef(&f.o);
            PsObject old = o;
            o = f.o;
            ps_ObjectUnref(&old);
        }
        return *this;
    }
    FontRef& operator=(FontRef&& f) noexcept {
        if (this != &f) {
            PsObject old = o;
            o = f.o;
            f.o = ps_MakeNull();
            ps_ObjectUnref(&old);
        }
        return *this;
    }
    ~FontRef() { reset(); }
    void reset() {
        PsObject old = o;
        o = ps_MakeNull();
        ps_ObjectUnref(&old);
    }
};

struct GState {
    double m[6];
    std::vector<El> path;
    bool has_cp;
    double cx, cy;       // current point, device space
    double sx, sy;       // start of the current subpath
    double line_width;
    std::vector<float> dash;
    float dash_offset;
    int32_t flat;        // 16.16
    double miter;
    int cap, join;       // kit codes
    uint16_t r, g, b;
    // The clip, shared by the saved states that hold it (copied only when
    // it changes); null while it is the whole page.
    std::shared_ptr<const PsClip> clip;
    FontRef font;        // null until setfont (currentfont then gives the prologue's)
};
constexpr size_t kMaxSaves = 1000;
constexpr size_t kMaxDash = 1024;

GState g_gs;
std::vector<GState> g_saves;
size_t g_saved_elements = 0;   // path elements held by the save stack
Ll2List* g_captured = nullptr;
float g_base[6] = {0, 0, 0, 0, 0, 0};
size_t g_captured_elements = 0;   // path elements captured in this run
bool g_page_ended = false;        // showpage ended a page that marked something
bool g_later_page = false;        // a page after it marked something (the run ended there)
std::string g_text_left_out;      // the first encrypted font whose text was left out
// The part of a shape inside the clip, kept between paints (cleared, its
// storage kept); released by ps_GraphicsReset.
std::vector<El> g_visible;

void reset_state(GState& s) {
    const double id[6] = {1, 0, 0, 1, 0, 0};
    std::memcpy(s.m, id, sizeof id);
    s.path.clear();
    s.has_cp = false;
    s.cx = s.cy = s.sx = s.sy = 0;
    s.line_width = 1;
    s.dash.clear();
    s.dash_offset = 0;
    s.flat = 65536;
    s.miter = 10;
    s.cap = GLX_CAP_BUTT;
    s.join = GLX_JOIN_MITER;
    s.r = s.g = s.b = 0;
    s.clip.reset();
    s.font.reset();
}

struct Init {
    Init() { reset_state(g_gs); }
} g_init;

void to_device(const double* m, double x, double y, double* ox, double* oy) {
    *ox = m[0] * x + m[2] * y + m[4];
    *oy = m[1] * x + m[3] * y + m[5];
}
void vec_to_device(const double* m, double x, double y, double* ox, double* oy) {
    *ox = m[0] * x + m[2] * y;
    *oy = m[1] * x + m[3] * y;
}
bool from_device(const double* m, double x, double y, double* ox, double* oy) {
    double det = m[0] * m[3] - m[1] * m[2];
    if (det == 0 || !std::isfinite(det)) return false;
    x -= m[4];
    y -= m[5];
    *ox = (m[3] * x - m[2] * y) / det;
    *oy = (-m[1] * x + m[0] * y) / det;
    return std::isfinite(*ox) && std::isfinite(*oy);
}
// r = a followed by b
void concat(const double* a, const double* b, double* r) {
    double t[6];
    t[0] = a[0] * b[0] + a[1] * b[2];
    t[1] = a[0] * b[1] + a[1] * b[3];
    t[2] = a[2] * b[0] + a[3] * b[2];
    t[3] = a[2] * b[1] + a[3] * b[3];
    t[4] = a[4] * b[0] + a[5] * b[2] + b[4];
    t[5] = a[4] * b[1] + a[5] * b[3] + b[5];
    std::memcpy(r, t, sizeof t);
}
bool finite_all(const double* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// ---- path building (0 or an error code) --------------------------------------------------
int add_el(const El& e) {
    if (!finite_all(e.pt, 6)) return PSERR_UNDEFINEDRESULT;
    if (g_gs.path.size() >= ps_limits.path_elements) return PSERR_LIMITCHECK;
    g_gs.path.push_back(e);
    return 0;
}
int dev_moveto(double x, double y) {
    El e = {0, {0, 0, 0, 0, x, y}};
    if (!std::isfinite(x) || !std::isfinite(y)) return PSERR_UNDEFINEDRESULT;
    if (!g_gs.path.empty() && g_gs.path.back().op == 0) g_gs.path.back() = e;
    else if (int r = add_el(e)) return r;
    g_gs.has_cp = true;
    g_gs.cx = g_gs.sx = x;
    g_gs.cy = g_gs.sy = y;
    return 0;
}
int dev_lineto(double x, double y) {
    if (!g_gs.has_cp) return PSERR_NOCURRENTPOINT;
    if (g_gs.path.empty() || g_gs.path.back().op == 3) {
        // After closepath a new subpath starts at the current point.
        if (int r = dev_moveto(g_gs.cx, g_gs.cy)) return r;
    }
    if (int r = add_el({1, {0, 0, 0, 0, x, y}})) return r;
    g_gs.cx = x;
    g_gs.cy = y;
    return 0;
}
int dev_curveto(double x1, double y1, double x2, double y2, double x3, double y3) {
    if (!g_gs.has_cp) return PSERR_NOCURRENTPOINT;
    if (g_gs.path.empty() || g_gs.path.back().op == 3) {
        if (int r = dev_moveto(g_gs.cx, g_gs.cy)) return r;
    }
    if (int r = add_el({2, {x1, y1, x2, y2, x3, y3}})) return r;
    g_gs.cx = x3;
    g_gs.cy = y3;
    return 0;
}
int user_curveto(double x1, double y1, double x2, double y2, double x3, double y3) {
    double d[6];
    to_device(g_gs.m, x1, y1, &d[0], &d[1]);
    to_device(g_gs.m, x2, y2, &d[2], &d[3]);
    to_device(g_gs.m, x3, y3, &d[4], &d[5]);
    return dev_curveto(d[0], d[1], d[2], d[3], d[4], d[5]);
}

// Appends a circular arc in user space as Bezier pieces of at most 90
// degrees, from angle a0 to a1 (degrees, a1 - a0 the signed sweep).
int arc_pieces(double cx, double cy, double r, double a0, double a1) {
    double sweep = a1 - a0;
    int n = int(std::ceil(std::fabs(sweep) / 90.0 - 1e-9));
    if (n < 1) n = 1;
    if (n > 8) n = 8;
    double step = sweep / n * M_PI / 180.0;
    double k = 4.0 / 3.0 * std::tan(step / 4.0);
    double a = a0 * M_PI / 180.0;
    for (int i = 0; i < n; ++i) {
        double b = a + step;
        double x0 = cx + r * std::cos(a), y0 = cy + r * std::sin(a);
        double x3 = cx + r * std::cos(b), y3 = cy + r * std::sin(b);
        double x1 = x0 - k * r * std::sin(a), y1 = y0 + k * r * std::cos(a);
        double x2 = x3 + k * r * std::sin(b), y2 = y3 - k * r * std::cos(b);
        if (int e = user_curveto(x1, y1, x2, y2, x3, y3)) return e;
        a = b;
    }
    return 0;
}

int do_arc(double cx, double cy, double r, double a0, double a1, int dir) {
    if (r < 0) return PSERR_RANGECHECK;
    double v[5] = {cx, cy, r, a0, a1};
    if (!finite_all(v, 5)) return PSERR_UNDEFINEDRESULT;
    a0 = std::fmod(a0, 360.0);
    if (a0 < 0) a0 += 360;
    a1 = std::fmod(a1, 360.0);
    if (a1 < 0) a1 += 360;
    if (dir > 0 && a1 <= a0) a1 += 360;
    if (dir < 0 && a1 >= a0) a1 -= 360;
    double sx, sy;
    double ra = a0 * M_PI / 180.0;
    to_device(g_gs.m, cx + r * std::cos(ra), cy + r * std::sin(ra), &sx, &sy);
    int e = g_gs.has_cp ? dev_lineto(sx, sy) : dev_moveto(sx, sy);
    if (e) return e;
    return arc_pieces(cx, cy, r, a0, a1);
}

int do_arct(double x1, double y1, double x2, double y2, double r, double* out) {
    if (!g_gs.has_cp) return PSERR_NOCURRENTPOINT;
    if (r < 0) return PSERR_RANGECHECK;
    double x0, y0;
    if (!from_device(g_gs.m, g_gs.cx, g_gs.cy, &x0, &y0)) return PSERR_UNDEFINEDRESULT;
    double ux = x0 - x1, uy = y0 - y1, vx = x2 - x1, vy = y2 - y1;
    double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
    double cross = ux * vy - uy * vx;
    double dx, dy;
    if (lu == 0 || lv == 0 || r == 0 || std::fabs(cross) < 1e-12 * lu * lv) {
        to_device(g_gs.m, x1, y1, &dx, &dy);
        if (int e = dev_lineto(dx, dy)) return e;
        if (out) out[0] = out[2] = x1, out[1] = out[3] = y1;
        return 0;
    }
    ux /= lu; uy /= lu; vx /= lv; vy /= lv;
    double cosang = ux * vx + uy * vy;
    double half = std::acos(std::fmax(-1.0, std::fmin(1.0, cosang))) / 2.0;
    double d = r / std::tan(half);
    double t1x = x1 + ux * d, t1y = y1 + uy * d, t2x = x1 + vx * d, t2y = y1 + vy * d;
    double bx = ux + vx, by = uy + vy, lb = std::hypot(bx, by);
    double h = r / std::sin(half);
    double ccx = x1 + bx / lb * h, ccy = y1 + by / lb * h;
    to_device(g_gs.m, t1x, t1y, &dx, &dy);
    if (int e = dev_lineto(dx, dy)) return e;
    double a0 = std::atan2(t1y - ccy, t1x - ccx) * 180.0 / M_PI;
    double a1 = std::atan2(t2y - ccy, t2x - ccx) * 180.0 / M_PI;
    double sweep = a1 - a0;
    while (sweep > 180) sweep -= 360;
    while (sweep <= -180) sweep += 360;
    if (int e = arc_pieces(ccx, ccy, r, a0, a0 + sweep)) return e;
    if (out) out[0] = t1x, out[1] = t1y, out[2] = t2x, out[3] = t2y;
    return 0;
}

// ---- graphics-state operators -------------------------------------------------------------------
int op_setdash(PsProcess* p) {
    NEED(2);
    PsObject &a = ps_Top(p, 1), &off = ps_Top(p);
    if (!ps_IsNumber(off) || ps_Type(a) != PS_ARRAY) FAIL(PSERR_TYPECHECK);
    uint32_t n = ps_Len(a);
    if (n > kMaxDash) FAIL(PSERR_LIMITCHECK);
    std::vector<float> d(n);
    const PsObject* e = ps_ArrayData(&a);
    bool positive = false;
    for (uint32_t i = 0; i < n; ++i) {
        if (!ps_IsNumber(e[i])) FAIL(PSERR_TYPECHECK);
        d[i] = float(ps_Num(e[i]));
        if (!(d[i] >= 0) || !std::isfinite(d[i])) FAIL(PSERR_RANGECHECK);
        if (d[i] > 0) positive = true;
    }
    if (n && !positive) FAIL(PSERR_RANGECHECK);
    g_gs.dash = d;
    g_gs.dash_offset = float(ps_Num(off));
    ps_PopN(p, 2);
    return 1;
}
int op_setflat(PsProcess* p) {
    NEED(1);
    double v;
    if (ps_GetOperands(p, "d", &v) < 0) FAIL(PSERR_TYPECHECK);
    if (!(v >= 0) || v > 1000) FAIL(PSERR_RANGECHECK);
    if (v < 0.2) v = 0.2;
    g_gs.flat = int32_t(v * 65536.0);
    p->otop--;
    return 1;
}
int op_setmiterlimit(PsProcess* p) {
    NEED(1);
    double v;
    if (ps_GetOperands(p, "d", &v) < 0) FAIL(PSERR_TYPECHECK);
    if (!(v >= 1) || !std::isfinite(v)) FAIL(PSERR_RANGECHECK);
    g_gs.miter = v;
    p->otop--;
    return 1;
}
int op_setlinewidth(PsProcess* p) {
    NEED(1);
    double v;
    if (ps_GetOperands(p, "d", &v) < 0) FAIL(PSERR_TYPECHECK);
    if (!(v >= 0) || !std::isfinite(v)) FAIL(PSERR_RANGECHECK);
    g_gs.line_width = v;
    p->otop--;
    return 1;
}
int op_setlinejoin(PsProcess* p) {
    NEED(1);
    int32_t v;
    if (ps_GetOperands(p, "i", &v) < 0 || v < 0 || v > 2) FAIL(PSERR_TYPECHECK);
    const int codes[3] = {GLX_JOIN_MITER, GLX_JOIN_ROUND, GLX_JOIN_BEVEL};
    g_gs.join = codes[v];
    p->otop--;
    return 1;
}
int op_setlinecap(PsProcess* p) {
    NEED(1);
    int32_t v;
    if (ps_GetOperands(p, "i", &v) < 0 || v < 0 || v > 2) FAIL(PSERR_TYPECHECK);
    const int codes[3] = {GLX_CAP_BUTT, GLX_CAP_ROUND, GLX_CAP_SQUARE};
    g_gs.cap = codes[v];
    p->otop--;
    return 1;
}
int cap_operand(int code) { return code == GLX_CAP_ROUND ? 1 : code == GLX_CAP_SQUARE ? 2 : 0; }
int join_operand(int code) { return code == GLX_JOIN_ROUND ? 1 : code == GLX_JOIN_BEVEL ? 2 : 0; }
int op_currentflat(PsProcess* p) {
    ps_Push(p, ps_MakeInt(int32_t(std::floor(g_gs.flat / 65536.0 + 0.5))));
    return 1;
}
int op_currentlinewidth(PsProcess* p) {
    ps_Push(p, ps_MakeReal(float(g_gs.line_width)));
    return 1;
}
int op_currentmiterlimit(PsProcess* p) {
    ps_Push(p, ps_MakeReal(float(g_gs.miter)));
    return 1;
}
int op_currentlinecap(PsProcess* p) {
    ps_Push(p, ps_MakeInt(cap_operand(g_gs.cap)));
    return 1;
}
int op_currentlinejoin(PsProcess* p) {
    ps_Push(p, ps_MakeInt(join_operand(g_gs.join)));
    return 1;
}
int op_currentpoint(PsProcess* p) {
    if (!g_gs.has_cp) FAIL(PSERR_NOCURRENTPOINT);
    double x, y;
    if (!from_device(g_gs.m, g_gs.cx, g_gs.cy, &x, &y)) FAIL(PSERR_UNDEFINEDRESULT);
    ps_GrowOperandStack(p, 2);
    ps_Push(p, ps_MakeReal(float(x)));
    ps_Push(p, ps_MakeReal(float(y)));
    return 1;
}
int op_noop(PsProcess*) { return 1; }
int op_initgraphics(PsProcess*) {
    reset_state(g_gs);
    return 1;
}
int op_initmatrix(PsProcess*) {
    const double id[6] = {1, 0, 0, 1, 0, 0};
    std::memcpy(g_gs.m, id, sizeof id);
    return 1;
}
size_t saved_size(const GState& s) { return s.path.size(); }
int op_gsave(PsProcess* p) {
    if (g_saves.size() >= kMaxSaves || g_saved_elements + saved_size(g_gs) > 2 * ps_limits.path_elements)
        FAIL(PSERR_LIMITCHECK);
    g_saves.push_back(g_gs);
    g_saved_elements += saved_size(g_gs);
    return 1;
}
int op_grestore(PsProcess*) {
    if (!g_saves.empty()) {
        GState& saved = g_saves.back();
        g_saved_elements -= saved_size(saved);
        // The current path's storage stays (the saved path is copied into
        // it): a run that builds a path inside every gsave ... grestore,
        // glyph outlines most of all, would otherwise grow it from
        // nothing each time.
        std::vector<El> path = std::move(g_gs.path);
        path.assign(saved.path.begin(), saved.path.end());
        g_gs = std::move(saved);
        g_gs.path = std::move(path);
        g_saves.pop_back();
    }
    return 1;
}
// Back to the state of the outermost gsave (the prologue's save is a gsave).
int op_grestoreall(PsProcess* p) {
    while (!g_saves.empty()) op_grestore(p);
    return 1;
}

// ---- path operators -------------------------------------------------------------------------------
int op_moveto(PsProcess* p) {
    NEED(2);
    double x, y, dx, dy;
    if (ps_GetOperands(p, "dd", &x, &y) < 0) FAIL(PSERR_TYPECHECK);
    to_device(g_gs.m, x, y, &dx, &dy);
    if (int e = dev_moveto(dx, dy)) FAIL(e);
    p->otop -= 2;
    return 1;
}
int op_lineto(PsProcess* p) {
    NEED(2);
    double x, y, dx, dy;
    if (ps_GetOperands(p, "dd", &x, &y) < 0) FAIL(PSERR_TYPECHECK);
    to_device(g_gs.m, x, y, &dx, &dy);
    if (int e = dev_lineto(dx, dy)) FAIL(e);
    p->otop -= 2;
    return 1;
}
int op_rlineto(PsProcess* p) {
    NEED(2);
    double x, y, dx, dy;
    if (ps_GetOperands(p, "dd", &x, &y) < 0) FAIL(PSERR_TYPECHECK);
    if (!g_gs.has_cp) FAIL(PSERR_NOCURRENTPOINT);
    vec_to_device(g_gs.m, x, y, &dx, &dy);
    if (int e = dev_lineto(g_gs.cx + dx, g_gs.cy + dy)) FAIL(e);
    p->otop -= 2;
    return 1;
}
int op_rmoveto(PsProcess* p) {
    NEED(2);
    double x, y, dx, dy;
    if (ps_GetOperands(p, "dd", &x, &y) < 0) FAIL(PSERR_TYPECHECK);
    if (!g_gs.has_cp) FAIL(PSERR_NOCURRENTPOINT);
    vec_to_device(g_gs.m, x, y, &dx, &dy);
    if (int e = dev_moveto(g_gs.cx + dx, g_gs.cy + dy)) FAIL(e);
    p->otop -= 2;
    return 1;
}
int op_curveto(PsProcess* p) {
    NEED(6);
    double v[6];
    if (ps_GetOperands(p, "dddddd", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) < 0) FAIL(PSERR_TYPECHECK);
    if (int e = user_curveto(v[0], v[1], v[2], v[3], v[4], v[5])) FAIL(e);
    p->otop -= 6;
    return 1;
}
int op_rcurveto(PsProcess* p) {
    NEED(6);
    double v[6], d[6];
    if (ps_GetOperands(p, "dddddd", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) < 0) FAIL(PSERR_TYPECHECK);
    if (!g_gs.has_cp) FAIL(PSERR_NOCURRENTPOINT);
    for (int i = 0; i < 3; ++i) {
        vec_to_device(g_gs.m, v[2 * i], v[2 * i + 1], &d[2 * i], &d[2 * i + 1]);
        d[2 * i] += g_gs.cx;
        d[2 * i + 1] += g_gs.cy;
    }
    if (int e = dev_curveto(d[0], d[1], d[2], d[3], d[4], d[5])) FAIL(e);
    p->otop -= 6;
    return 1;
}
int arc_op(PsProcess* p, int dir) {
    NEED(5);
    double v[5];
    if (ps_GetOperands(p, "ddddd", &v[0], &v[1], &v[2], &v[3], &v[4]) < 0) FAIL(PSERR_TYPECHECK);
    size_t before = g_gs.path.size();
    GState keep;
    bool had = g_gs.has_cp;
    double cx = g_gs.cx, cy = g_gs.cy, sx = g_gs.sx, sy = g_gs.sy;
    if (int e = do_arc(v[0], v[1], v[2], v[3], v[4], dir)) {
        g_gs.path.resize(before);
        g_gs.has_cp = had;
        g_gs.cx = cx, g_gs.cy = cy, g_gs.sx = sx, g_gs.sy = sy;
        FAIL(e);
    }
    p->otop -= 5;
    return 1;
}
int op_arc(PsProcess* p) { return arc_op(p, 1); }
int op_arcn(PsProcess* p) { return arc_op(p, -1); }
int arct_op(PsProcess* p, bool results) {
    NEED(5);
    double v[5], out[4];
    if (ps_GetOperands(p, "ddddd", &v[0], &v[1], &v[2], &v[3], &v[4]) < 0) FAIL(PSERR_TYPECHECK);
    size_t before = g_gs.path.size();
    double cx = g_gs.cx, cy = g_gs.cy;
    if (int e = do_arct(v[0], v[1], v[2], v[3], v[4], out)) {
        g_gs.path.resize(before);
        g_gs.cx = cx, g_gs.cy = cy;
        FAIL(e);
    }
    if (results) {
        p->otop -= 1;
        for (int i = 0; i < 4; ++i) ps_Top(p, uint32_t(3 - i)) = ps_MakeReal(float(out[i]));
    } else {
        p->otop -= 5;
    }
    return 1;
}
int op_arct(PsProcess* p) { return arct_op(p, false); }
int op_arcto(PsProcess* p) { return arct_op(p, true); }
int op_closepath(PsProcess*) {
    if (g_gs.path.empty() || g_gs.path.back().op == 3) return 1;
    El e = {3, {0, 0, 0, 0, g_gs.sx, g_gs.sy}};
    g_gs.path.push_back(e);
    g_gs.cx = g_gs.sx;
    g_gs.cy = g_gs.sy;
    return 1;
}
// clip, eoclip: the clip becomes its intersection with the current path's
// area; the path stays (programs end it with newpath).
int clip_op(PsProcess* p, int even_odd) {
    auto clip = std::make_shared<PsClip>(g_gs.clip ? *g_gs.clip : PsClip());
    if (int e = psc_ClipTo(clip.get(), g_gs.path, even_odd)) {
        if (e == PSERR_EXECLIMIT) return 1;   // the run ends
        FAIL(e);
    }
    if (clip->poly.size() > ps_limits.path_elements) FAIL(PSERR_LIMITCHECK);
    g_gs.clip = std::move(clip);
    return 1;
}
int op_clip(PsProcess* p) { return clip_op(p, 0); }
int op_eoclip(PsProcess* p) { return clip_op(p, 1); }
int op_initclip(PsProcess*) {
    g_gs.clip.reset();
    return 1;
}
// The current path becomes the clip's outline (without a clip: an empty
// path, the page having no size here).
int op_clippath(PsProcess*) {
    g_gs.path.clear();
    g_gs.has_cp = false;
    if (!g_gs.clip || g_gs.clip->poly.empty()) return 1;
    g_gs.path = g_gs.clip->poly;
    const El& last = g_gs.path.back();
    g_gs.has_cp = true;
    g_gs.cx = g_gs.sx = last.pt[4];
    g_gs.cy = g_gs.sy = last.pt[5];
    return 1;
}
int op_newpath(PsProcess*) {
    g_gs.path.clear();
    g_gs.has_cp = false;
    return 1;
}

// The glyphs of a string as path elements: each outline (for a 1-point
// font, y up) scaled to the font's 1000 units, mapped by the font matrix
// and the current matrix's linear part, and placed at the glyph's origin
// in device space.
struct GlyphPath {
    double r[6];          // glyph units to a device vector
    double ox, oy;        // the glyph's origin, device space
    int error;
    void map(double x, double y, double* dx, double* dy) const {
        x *= 1000;
        y *= 1000;
        *dx = ox + r[0] * x + r[2] * y + r[4];
        *dy = oy + r[1] * x + r[3] * y + r[5];
    }
};
void glyph_move(void* d, double x, double y) {
    auto* g = static_cast<GlyphPath*>(d);
    double a, b;
    g->map(x, y, &a, &b);
    if (!g->error) g->error = dev_moveto(a, b);
}
void glyph_line(void* d, double x, double y) {
    auto* g = static_cast<GlyphPath*>(d);
    double a, b;
    g->map(x, y, &a, &b);
    if (!g->error) g->error = dev_lineto(a, b);
}
void glyph_curve(void* d, double x1, double y1, double x2, double y2, double x3, double y3) {
    auto* g = static_cast<GlyphPath*>(d);
    double v[6];
    g->map(x1, y1, &v[0], &v[1]);
    g->map(x2, y2, &v[2], &v[3]);
    g->map(x3, y3, &v[4], &v[5]);
    if (!g->error) g->error = dev_curveto(v[0], v[1], v[2], v[3], v[4], v[5]);
}
void glyph_close(void* d) {
    auto* g = static_cast<GlyphPath*>(d);
    if (g->error || g_gs.path.empty() || g_gs.path.back().op == 3) return;
    if (int e = add_el({3, {0, 0, 0, 0, g_gs.sx, g_gs.sy}})) {
        g->error = e;
        return;
    }
    g_gs.cx = g_gs.sx;
    g_gs.cy = g_gs.sy;
}

// string ax ay font .textpath: the outlines of the string's glyphs (one
// byte a character, Latin-1) added to the current path from the current
// point; each glyph is followed by its width and (ax, ay) in user space,
// and the current point ends after the last.  The prologue's show,
// ashow and charpath are made of it.  Without any installed face the
// glyphs are blank, half an em wide.
int op_textpath(PsProcess* p) {
    NEED(4);
    const PsObject& str = ps_Top(p, 3);
    if (ps_Type(str) != PS_STRING || !ps_IsNumber(ps_Top(p, 2)) || !ps_IsNumber(ps_Top(p, 1)) ||
        !ps_IsDictLike(ps_Top(p)))
        FAIL(PSERR_TYPECHECK);
    if (!g_gs.has_cp) FAIL(PSERR_NOCURRENTPOINT);
    const double ax = ps_Num(ps_Top(p, 2)), ay = ps_Num(ps_Top(p, 1));
    double fm[6];
    const GlxScalable* face = ps_FontFace(&ps_Top(p), fm);
    // A font whose encrypted outlines could not be read has none here: its
    // text is left out, and the current point moves on by the installed
    // face's widths.
    const bool outlines = !ps_FontEncrypted(&ps_Top(p));
    const uint32_t n = ps_Len(str);
    if (!ps_ChargeWork(n + 1)) return 1;
    const double lin[6] = {g_gs.m[0], g_gs.m[1], g_gs.m[2], g_gs.m[3], 0, 0};
    GlyphPath g{};
    concat(fm, lin, g.r);
    if (!finite_all(g.r, 6)) FAIL(PSERR_UNDEFINEDRESULT);
    const GlxOutlineSink sink{glyph_move, glyph_line, glyph_curve, glyph_close, &g};
    const unsigned char* bytes = ps_StringData(&str);
    double ox = g_gs.cx, oy = g_gs.cy;
    // A Type 1 font with its charstrings draws its own glyphs.
    PsObject std_key = ps_MakeName("StandardEncoding", false);
    const PsObject* standard = ps_LookupName(p, &std_key, nullptr);
    double own = 0;
    const bool type1 = ps_Type1Glyph(&ps_Top(p), 0, standard, nullptr, &own);
    for (uint32_t i = 0; i < n; ++i) {
        GlxChar ch = GlxChar(bytes[i]);
        g.ox = ox;
        g.oy = oy;
        double w;
        if (type1) {
            ps_Type1Glyph(&ps_Top(p), bytes[i], standard, &sink, &w);
            glyph_close(&g);
        } else {
            if (face && outlines) glx_ScalableOutline(face, ch, &sink);
            w = face ? glx_ScalableAdvance(face, ch) * 1000 : 500;
        }
        if (g.error) FAIL(g.error);
        double ux = fm[0] * w + ax, uy = fm[1] * w + ay, dx, dy;
        vec_to_device(g_gs.m, ux, uy, &dx, &dy);
        ox += dx;
        oy += dy;
    }
    if (int e = dev_moveto(ox, oy)) FAIL(e);
    if (!outlines && n > 0 && g_text_left_out.empty()) {
        PsObject key = ps_MakeName("FontName", false);
        const PsObject* name = ps_DictLookup(&ps_Top(p), &key);
        if (name && ps_Type(*name) == PS_NAME) g_text_left_out = name->v.name;
        else if (name && ps_Type(*name) == PS_STRING)
            g_text_left_out.assign(reinterpret_cast<const char*>(ps_StringData(name)), ps_Len(*name));
        if (g_text_left_out.empty() || g_text_left_out.size() > 40) g_text_left_out = "?";
    }
    ps_PopN(p, 4);
    return 1;
}

// ---- matrix operators ---------------------------------------------------------------------------------
int apply(PsProcess* p, const double* t, uint32_t pop) {
    double r[6];
    concat(t, g_gs.m, r);
    if (!finite_all(r, 6)) FAIL(PSERR_UNDEFINEDRESULT);
    std::memcpy(g_gs.m, r, sizeof r);
    p->otop -= pop;
    return 1;
}
bool matrix_operand(PsProcess* p) {
    const PsObject& a = ps_Top(p);
    return ps_Type(a) == PS_ARRAY && ps_Len(a) == 6;
}
int matrix_from_array(double* out, const PsObject* e) {
    for (int i = 0; i < 6; ++i) {
        if (!ps_IsNumber(e[i])) return -1;
        out[i] = double(float(ps_Num(e[i])));
    }
    return 0;
}
// The matrix operand on top of the stack (a 6-element array of numbers):
// 1 and *m filled; 0 when the top is no array; -1 for a malformed one.
int top_matrix(PsProcess* p, double* m) {
    if (ps_Type(ps_Top(p)) != PS_ARRAY) return 0;
    if (!matrix_operand(p) || matrix_from_array(m, ps_ArrayData(&ps_Top(p))) < 0) return -1;
    return 1;
}
// Writes v into the matrix operand on top of the stack.
void store_matrix(PsProcess* p, const double* v) {
    PsObject* e = ps_ArrayData(&ps_Top(p));
    for (int i = 0; i < 6; ++i) {
        PsObject old = e[i];
        e[i] = ps_MakeReal(float(v[i]));
        ps_ObjectUnref(&old);
    }
}
bool invert(const double* m, double* r) {
    double det = m[0] * m[3] - m[1] * m[2];
    if (det == 0 || !std::isfinite(det)) return false;
    double t[6] = {m[3] / det, -m[1] / det, -m[2] / det, m[0] / det, 0, 0};
    t[4] = -(m[4] * t[0] + m[5] * t[2]);
    t[5] = -(m[4] * t[1] + m[5] * t[3]);
    if (!finite_all(t, 6)) return false;
    std::memcpy(r, t, sizeof t);
    return true;
}
// A transformation operator: with numbers only it changes the current
// matrix; with a matrix operand on top (sx sy matrix scale and the like)
// it fills that matrix and leaves it, the current matrix unchanged.
int transformation(PsProcess* p, uint32_t numbers, const double* t) {
    NEED(numbers);
    if (ps_Type(ps_Top(p)) == PS_ARRAY) {
        double m[6];
        if (top_matrix(p, m) < 0) FAIL(PSERR_RANGECHECK);
        if (!finite_all(t, 6)) FAIL(PSERR_UNDEFINEDRESULT);
        store_matrix(p, t);
        PsObject mat = ps_Top(p);
        p->otop -= numbers + 1;
        p->os[p->otop++] = mat;
        return 1;
    }
    return apply(p, t, numbers);
}
// Reads n numbers below an optional matrix operand: -1 typecheck, 0 or
// the count of operands above the numbers (1 with a matrix).
int numbers_under(PsProcess* p, const char* format, double* a, double* b) {
    uint32_t n = uint32_t(std::strlen(format));
    uint32_t above = ps_Depth(p) > 0 && ps_Type(ps_Top(p)) == PS_ARRAY ? 1 : 0;
    if (ps_Depth(p) < n + above) return -2;
    for (uint32_t i = 0; i < n; ++i) {
        const PsObject& o = ps_Top(p, above + n - 1 - i);
        if (!ps_IsNumber(o)) return -1;
        (i == 0 ? *a : *b) = ps_Num(o);
    }
    return int(above);
}
int op_scale(PsProcess* p) {
    double x = 0, y = 0;
    int r = numbers_under(p, "dd", &x, &y);
    if (r == -2) FAIL(PSERR_STACKUNDERFLOW);
    if (r < 0) FAIL(PSERR_TYPECHECK);
    const double t[6] = {x, 0, 0, y, 0, 0};
    return transformation(p, 2, t);
}
int op_translate(PsProcess* p) {
    double x = 0, y = 0;
    int r = numbers_under(p, "dd", &x, &y);
    if (r == -2) FAIL(PSERR_STACKUNDERFLOW);
    if (r < 0) FAIL(PSERR_TYPECHECK);
    const double t[6] = {1, 0, 0, 1, x, y};
    return transformation(p, 2, t);
}
int op_rotate(PsProcess* p) {
    double a = 0;
    int r = numbers_under(p, "d", &a, nullptr);
    if (r == -2) FAIL(PSERR_STACKUNDERFLOW);
    if (r < 0) FAIL(PSERR_TYPECHECK);
    double rad = a * M_PI / 180.0, c = std::cos(rad), sn = std::sin(rad);
    const double t[6] = {c, sn, -sn, c, 0, 0};
    return transformation(p, 1, t);
}
// x y [matrix] transform, itransform, dtransform, idtransform: by the
// matrix operand or the current matrix; distances without translation.
int point_op(PsProcess* p, bool inverse, bool distance) {
    double x = 0, y = 0, m[6], ox, oy;
    int r = numbers_under(p, "dd", &x, &y);
    if (r == -2) FAIL(PSERR_STACKUNDERFLOW);
    if (r < 0) FAIL(PSERR_TYPECHECK);
    if (r == 1) {
        if (top_matrix(p, m) < 0) FAIL(PSERR_RANGECHECK);
    } else {
        std::memcpy(m, g_gs.m, sizeof m);
    }
    if (inverse && !invert(m, m)) FAIL(PSERR_UNDEFINEDRESULT);
    if (distance) vec_to_device(m, x, y, &ox, &oy);
    else to_device(m, x, y, &ox, &oy);
    if (!std::isfinite(ox) || !std::isfinite(oy)) FAIL(PSERR_UNDEFINEDRESULT);
    if (r == 1) ps_PopN(p, 1);
    ps_Top(p, 1) = ps_MakeReal(float(ox));
    ps_Top(p) = ps_MakeReal(float(oy));
    return 1;
}
int op_transform(PsProcess* p) { return point_op(p, false, false); }
int op_itransform(PsProcess* p) { return point_op(p, true, false); }
int op_dtransform(PsProcess* p) { return point_op(p, false, true); }
int op_idtransform(PsProcess* p) { return point_op(p, true, true); }
// matrix1 matrix2 invertmatrix → matrix2
int op_invertmatrix(PsProcess* p) {
    NEED(2);
    double a[6], b[6];
    if (top_matrix(p, b) != 1) FAIL(PSERR_TYPECHECK);
    p->otop--;
    int r = top_matrix(p, a);
    p->otop++;
    if (r != 1) FAIL(PSERR_TYPECHECK);
    if (!invert(a, b)) FAIL(PSERR_UNDEFINEDRESULT);
    store_matrix(p, b);
    PsObject m2 = ps_Top(p);
    p->otop--;
    ps_ObjectUnref(&ps_Top(p));
    ps_Top(p) = m2;
    return 1;
}
// m1 m2 m3 concatmatrix → m3: m3 filled with m1 followed by m2.
int op_concatmatrix(PsProcess* p) {
    NEED(3);
    double a[6], b[6], r[6];
    if (top_matrix(p, r) != 1) FAIL(PSERR_TYPECHECK);
    p->otop -= 2;
    int ra = top_matrix(p, a);
    p->otop++;
    int rb = top_matrix(p, b);
    p->otop++;
    if (ra != 1 || rb != 1) FAIL(PSERR_TYPECHECK);
    concat(a, b, r);
    if (!finite_all(r, 6)) FAIL(PSERR_UNDEFINEDRESULT);
    store_matrix(p, r);
    PsObject m3 = ps_Top(p);
    ps_ObjectUnref(&ps_Top(p, 2));
    ps_ObjectUnref(&ps_Top(p, 1));
    ps_Top(p, 2) = m3;
    p->otop -= 2;
    return 1;
}
// The default matrix is the identity: the device space of the capture is
// the program's default user space.
int op_defaultmatrix(PsProcess* p) {
    NEED(1);
    double m[6];
    if (top_matrix(p, m) != 1) FAIL(PSERR_TYPECHECK);
    const double id[6] = {1, 0, 0, 1, 0, 0};
    store_matrix(p, id);
    return 1;
}
int op_concat(PsProcess* p) {
    NEED(1);
    double t[6];
    if (!matrix_operand(p) || matrix_from_array(t, ps_ArrayData(&ps_Top(p))) < 0) FAIL(PSERR_TYPECHECK);
    double r[6];
    concat(t, g_gs.m, r);
    if (!finite_all(r, 6)) FAIL(PSERR_UNDEFINEDRESULT);
    std::memcpy(g_gs.m, r, sizeof r);
    ps_PopN(p, 1);
    return 1;
}
int op_setmatrix(PsProcess* p) {
    NEED(1);
    double t[6];
    if (!matrix_operand(p) || matrix_from_array(t, ps_ArrayData(&ps_Top(p))) < 0) FAIL(PSERR_TYPECHECK);
    if (!finite_all(t, 6)) FAIL(PSERR_UNDEFINEDRESULT);
    std::memcpy(g_gs.m, t, sizeof t);
    ps_PopN(p, 1);
    return 1;
}
int fill_matrix(PsProcess* p, const double* v) {
    NEED(1);
    if (!matrix_operand(p)) FAIL(PSERR_TYPECHECK);
    PsObject* e = ps_ArrayData(&ps_Top(p));
    for (int i = 0; i < 6; ++i) {
        PsObject old = e[i];
        e[i] = ps_MakeReal(float(v[i]));
        ps_ObjectUnref(&old);
    }
    return 1;
}
int op_currentmatrix(PsProcess* p) { return fill_matrix(p, g_gs.m); }
int op_identmatrix(PsProcess* p) {
    const double id[6] = {1, 0, 0, 1, 0, 0};
    return fill_matrix(p, id);
}
// gstate → a graphics-state object.  The states of gsave and grestore
// are the ones that count; these objects only stand for them, so
// currentgstate and setgstate take and give nothing.
int op_gstate(PsProcess* p) {
    ps_Push(p, ps_MakeDict());
    return 1;
}
int op_currentgstate(PsProcess* p) {
    NEED(1);
    if (!ps_IsDictLike(ps_Top(p))) FAIL(PSERR_TYPECHECK);
    return 1;
}
int op_setgstate(PsProcess* p) {
    NEED(1);
    if (!ps_IsDictLike(ps_Top(p))) FAIL(PSERR_TYPECHECK);
    ps_PopN(p, 1);
    return 1;
}
// font setfont: the font is part of the graphics state (grestore gives
// back the one saved).
int op_setfont(PsProcess* p) {
    NEED(1);
    if (!ps_IsDictLike(ps_Top(p))) FAIL(PSERR_TYPECHECK);
    FontRef f;
    f.o = ps_Top(p);
    ps_ObjectRef(&f.o);
    g_gs.font = std::move(f);
    ps_PopN(p, 1);
    return 1;
}
// .currentfont → the state's font, or null before any setfont.
int op_dot_currentfont(PsProcess* p) {
    PsObject o = g_gs.font.o;
    ps_ObjectRef(&o);
    ps_Push(p, o);
    return 1;
}
int op_matrix(PsProcess* p) {
    PsObject a = ps_MakeArray(6);
    PsObject* e = ps_ArrayData(&a);
    const float id[6] = {1, 0, 0, 1, 0, 0};
    for (int i = 0; i < 6; ++i) e[i] = ps_MakeReal(id[i]);
    ps_Push(p, a);
    return 1;
}

// ---- colour -------------------------------------------------------------------------------------------------
uint16_t component(float v) {
    double d = double(v) * 65535.0;
    if (!(d > -2147483648.0 && d < 2147483648.0)) return 0;
    return uint16_t(uint32_t(int32_t(d)) & 0xFFFF);
}
int op_setrgbcolor(PsProcess* p) {
    NEED(3);
    float r, g, b;
    if (ps_GetOperands(p, "fff", &r, &g, &b) < 0) FAIL(PSERR_TYPECHECK);
    g_gs.r = component(r);
    g_gs.g = component(g);
    g_gs.b = component(b);
    p->otop -= 3;
    return 1;
}
int op_setgray(PsProcess* p) {
    NEED(1);
    float v;
    if (ps_GetOperands(p, "f", &v) < 0) FAIL(PSERR_TYPECHECK);
    g_gs.r = g_gs.g = g_gs.b = component(v);
    p->otop--;
    return 1;
}
int op_currentgray(PsProcess* p) {
    double r = g_gs.r / 65535.0, g = g_gs.g / 65535.0, b = g_gs.b / 65535.0;
    ps_Push(p, ps_MakeReal(float(0.11 * b + 0.3 * r + 0.59 * g)));
    return 1;
}
int op_currentrgbcolor(PsProcess* p) {
    ps_GrowOperandStack(p, 3);
    ps_Push(p, ps_MakeReal(float(g_gs.r / 65535.0)));
    ps_Push(p, ps_MakeReal(float(g_gs.g / 65535.0)));
    ps_Push(p, ps_MakeReal(float(g_gs.b / 65535.0)));
    return 1;
}
// Hue, saturation and brightness, as the language names them.
int op_currenthsbcolor(PsProcess* p) {
    double r = g_gs.r / 65535.0, g = g_gs.g / 65535.0, b = g_gs.b / 65535.0;
    double mx = std::fmax(r, std::fmax(g, b)), mn = std::fmin(r, std::fmin(g, b));
    double h = 0, s = mx > 0 ? (mx - mn) / mx : 0;
    if (mx > mn) {
        double d = mx - mn;
        if (mx == r) h = (g - b) / d;
        else if (mx == g) h = 2 + (b - r) / d;
        else h = 4 + (r - g) / d;
        h /= 6;
        if (h < 0) h += 1;
    }
    ps_GrowOperandStack(p, 3);
    ps_Push(p, ps_MakeReal(float(h)));
    ps_Push(p, ps_MakeReal(float(s)));
    ps_Push(p, ps_MakeReal(float(mx)));
    return 1;
}

// ---- painting ------------------------------------------------------------------------------------------------
// The width as the page sees it: the user-space width scaled by the
// current matrix (by the square root of its determinant, the mean of its
// two scales), as every renderer strokes it.
double page_width() {
    const double* m = g_gs.m;
    double scale = std::sqrt(std::fabs(m[0] * m[3] - m[1] * m[2]));
    double width = g_gs.line_width * scale;
    return std::isfinite(width) && width < 1e6 ? width : 1e6;
}
// How far a stroke's ink reaches beyond its centre line: half the width,
// times the miter limit at miter joins, else times the diagonal of a
// square cap.
double stroke_reach() {
    double half = page_width() / 2;
    return g_gs.join == GLX_JOIN_MITER ? half * std::fmax(g_gs.miter, M_SQRT2) : half * M_SQRT2;
}
PathRecord* capture_path(const std::vector<El>& els);

uint8_t byte_of(uint16_t c) { return uint8_t(unsigned(double(c) / 65535.0 * 255.0)); }

int paint(PsProcess* p, int mode) {   // 0 stroke, 1 fill, 2 eofill
    if (g_page_ended) {
        // Only the first page is imported: a mark on a later page ends the
        // run there, as `quit` does.
        g_later_page = true;
        ps_UnwindTo(p, PS_KEY_QUIT);
        ps_Repush(p);
        return 1;
    }
    if ((g_captured && uint32_t(g_captured->count) >= ps_limits.shapes) ||
        g_captured_elements + g_gs.path.size() > ps_limits.captured_elements) {
        ps_SetFatal(p, PSERR_LIMITCHECK);
        return 1;
    }
    // A path of moves alone (text of blank glyphs, or left out) marks
    // nothing: it ends as if it had been painted.  (A point closed on
    // itself is stroked: with round caps it is a dot.)
    if (std::none_of(g_gs.path.begin(), g_gs.path.end(),
                     [mode](const El& e) { return e.op == 1 || e.op == 2 || (mode == 0 && e.op == 3); })) {
        g_gs.path.clear();
        g_gs.has_cp = false;
        return 1;
    }
    // The part of the shape inside the clip.
    const std::vector<El>* els = &g_gs.path;
    std::vector<El>& visible = g_visible;
    if (g_gs.clip && !g_gs.path.empty()) {
        int r;
        if (mode == 0) {
            r = psc_ClipStroke(*g_gs.clip, g_gs.path, stroke_reach(), &visible);
        } else {
            int rule = 0;
            r = psc_ClipFill(*g_gs.clip, g_gs.path, mode == 2, &visible, &rule);
            mode = rule ? 2 : 1;
        }
        if (r == -PSERR_EXECLIMIT) return 1;   // the run ends
        if (r < 0) FAIL(-r);
        if (r == 1) {
            if (visible.empty()) {
                // Nothing shows: the path ends as if it had been painted.
                g_gs.path.clear();
                g_gs.has_cp = false;
                return 1;
            }
            els = &visible;
        }
    }
    g_captured_elements += els->size();
    PathRecord* path = capture_path(*els);
    if (!path) return 1;   // an empty path: nothing to capture, the path stays
    AttrSet* set = ob_AttrSetNew(nullptr);
    if (!set) {
        path_Free(path);
        return 1;
    }
    RenderAttrs* ra = set->render_attrs;
    Paint solid = {};
    solid.kind = PAINT_SOLID;
    clr_SetRGB(&solid.u.color, byte_of(g_gs.r), byte_of(g_gs.g), byte_of(g_gs.b));
    if (mode == 0) {
        ra->line_width = float(page_width());
        ra->flatness = float(g_gs.flat / 65536.0);
        ra->miter_limit = float(g_gs.miter);
        ra->line_cap = cap_operand(g_gs.cap);
        ra->line_join = join_operand(g_gs.join);
        rdr_PaintFree(&ra->line_paint);
        ra->line_paint = solid;
        rdr_PaintFree(&ra->fill_paint);
        ra->fill_paint.kind = PAINT_HOLLOW;
    } else {
        rdr_PaintFree(&ra->line_paint);
        ra->line_paint.kind = PAINT_HOLLOW;
        rdr_PaintFree(&ra->fill_paint);
        ra->fill_paint = solid;
        ra->fill_rule = mode == 1 ? 0 : 1;
    }
    DrawObject* o = ob_path_New(path, set, nullptr);
    if (!o) {
        path_Free(path);
        ob_AttrSetFree(set);
        return 1;
    }
    if (!g_captured) g_captured = ll2_create();
    if (!g_captured || !ll2_insert(g_captured, g_captured->tail, o)) {
        ob_Destroy(o);
        return 1;
    }
    g_gs.path.clear();
    g_gs.has_cp = false;
    return 1;
}
int op_stroke(PsProcess* p) { return paint(p, 0); }
// Ends the page when it marked something; the marks of later pages are not
// captured.
int op_showpage(PsProcess*) {
    if (g_captured && g_captured->count > 0) g_page_ended = true;
    return 1;
}
int op_fill(PsProcess* p) { return paint(p, 1); }
int op_eofill(PsProcess* p) { return paint(p, 2); }
}  // namespace

void ps_GraphicsReleaseObjects() {
    g_gs.font.reset();
    for (GState& s : g_saves) s.font.reset();
}

void ps_GraphicsReset() {
    ps_GraphicsReleaseObjects();
    reset_state(g_gs);
    g_gs.path.shrink_to_fit();
    g_visible.clear();
    g_visible.shrink_to_fit();
    psc_ReleaseScratch();
    g_saves.clear();
    g_saves.shrink_to_fit();
    g_saved_elements = 0;
}

void ps_BeginShapeCapture(const float base[6]) {
    g_captured = ll2_create();
    g_captured_elements = 0;
    g_page_ended = g_later_page = false;
    g_text_left_out.clear();
    std::memcpy(g_base, base, sizeof g_base);
}

bool ps_LaterPageDropped() { return g_later_page; }
const char* ps_TextLeftOut() { return g_text_left_out.empty() ? nullptr : g_text_left_out.c_str(); }

Ll2List* ps_CapturedShapes() { return g_captured; }
void ps_ForgetCapture() {
    g_captured = nullptr;
    g_captured_elements = 0;
}

PathRecord* ps_CapturePath() { return capture_path(g_gs.path); }

namespace {
PathRecord* capture_path(const std::vector<El>& els) {
    PathRecord* path = nullptr;
    const float* B = g_base;
    auto map = [&](double x, double y, double* ox, double* oy) {
        *ox = B[0] * x + B[2] * y + B[4];
        *oy = B[1] * x + B[3] * y + B[5];
    };
    for (size_t i = 0; i < els.size(); ++i) {
        const El& e = els[i];
        // A move that starts nothing (the last element, or one another
        // move follows, as the pen position after shown text) marks
        // nothing and would only widen the object's bounds.
        if (e.op == 0 && (i + 1 == els.size() || els[i + 1].op == 0)) continue;
        if (!path) {
            // Room for every element at once: growing element by element
            // was a tenth of a large import's time.
            path = path_New(unsigned(std::min<size_t>(els.size() - i, 1u << 20)));
            if (!path) return nullptr;
        }
        double x, y, x1, y1, x2, y2;
        int r = 0;
        switch (e.op) {
        case 0:
            map(e.pt[4], e.pt[5], &x, &y);
            r = path_AddElement(path, PATH_MOVETO, x, y);
            break;
        case 1:
            map(e.pt[4], e.pt[5], &x, &y);
            r = path_AddElement(path, PATH_LINETO, x, y);
            break;
        case 2:
            map(e.pt[0], e.pt[1], &x1, &y1);
            map(e.pt[2], e.pt[3], &x2, &y2);
            map(e.pt[4], e.pt[5], &x, &y);
            r = path_AddElement(path, PATH_CURVETO, x1, y1, x2, y2, x, y);
            break;
        case 3:
            r = path_AddElement(path, PATH_CLOSEPATH);
            break;
        default:
            break;
        }
        if (r != 0) {
            path_Free(path);
            return nullptr;
        }
    }
    return path;
}
}  // namespace

void ps_RegisterColorOperators(PsObject* dict) {
    ps_RegisterOperator(dict, "setrgbcolor", op_setrgbcolor);
    ps_RegisterOperator(dict, "setgray", op_setgray);
    ps_RegisterOperator(dict, "currentgray", op_currentgray);
    ps_RegisterOperator(dict, "currentrgbcolor", op_currentrgbcolor);
    ps_RegisterOperator(dict, "currenthsbcolor", op_currenthsbcolor);
}

void ps_RegisterMatrixOperators(PsObject* dict) {
    struct { const char* n; PsHandler f; } ops[] = {
        {"currentmatrix", op_currentmatrix}, {"initmatrix", op_initmatrix}, {"scale", op_scale},
        {"rotate", op_rotate}, {"translate", op_translate}, {"transform", op_transform},
        {"itransform", op_itransform}, {"setmatrix", op_setmatrix}, {"concat", op_concat},
        {"matrix", op_matrix}, {"identmatrix", op_identmatrix}, {"dtransform", op_dtransform},
        {"idtransform", op_idtransform}, {"invertmatrix", op_invertmatrix}, {"defaultmatrix", op_defaultmatrix},
        {"concatmatrix", op_concatmatrix},
        {"gstate", op_gstate}, {"currentgstate", op_currentgstate}, {"setgstate", op_setgstate}};
    for (auto& o : ops) ps_RegisterOperator(dict, o.n, o.f);
}

void ps_RegisterGStateOperators(PsObject* dict) {
    struct { const char* n; PsHandler f; } ops[] = {
        {"setdash", op_setdash}, {"setflat", op_setflat}, {"setmiterlimit", op_setmiterlimit},
        {"setlinewidth", op_setlinewidth}, {"setlinejoin", op_setlinejoin},
        {"setlinecap", op_setlinecap}, {"currentflat", op_currentflat},
        {"currentlinewidth", op_currentlinewidth}, {"currentmiterlimit", op_currentmiterlimit},
        {"currentlinecap", op_currentlinecap}, {"currentlinejoin", op_currentlinejoin},
        {"currentpoint", op_currentpoint}, {"initclip", op_initclip}, {"clip", op_clip},
        {"eoclip", op_eoclip}, {"clippath", op_clippath}, {"initgraphics", op_initgraphics},
        {"initmatrix", op_initmatrix}, {"initviewclip", op_noop}, {"gsave", op_gsave},
        {"grestore", op_grestore}, {"grestoreall", op_grestoreall}, {"setfont", op_setfont}, {".currentfont", op_dot_currentfont}};
    for (auto& o : ops) ps_RegisterOperator(dict, o.n, o.f);
}

void ps_RegisterPaintOperators(PsObject* dict) {
    ps_RegisterOperator(dict, "stroke", op_stroke);
    ps_RegisterOperator(dict, "fill", op_fill);
    ps_RegisterOperator(dict, "showpage", op_showpage);
    ps_RegisterOperator(dict, "eofill", op_eofill);
}

void ps_RegisterPathOperators(PsObject* dict) {
    struct { const char* n; PsHandler f; } ops[] = {
        {"currentpoint", op_currentpoint}, {"moveto", op_moveto}, {"lineto", op_lineto},
        {"rlineto", op_rlineto}, {"rmoveto", op_rmoveto}, {"arcto", op_arcto}, {"arct", op_arct},
        {"arcn", op_arcn}, {"arc", op_arc}, {"rcurveto", op_rcurveto}, {"curveto", op_curveto},
        {"closepath", op_closepath}, {"newpath", op_newpath}, {".textpath", op_textpath}};
    for (auto& o : ops) ps_RegisterOperator(dict, o.n, o.f);
}

void ps_RegisterGraphicsOperators(PsObject* dict) {
    ps_RegisterColorOperators(dict);
    ps_RegisterMatrixOperators(dict);
    ps_RegisterGStateOperators(dict);
    ps_RegisterPaintOperators(dict);
    ps_RegisterPathOperators(dict);
    ps_RegisterTextOperators(dict);
    ps_RegisterFilterOperators(dict);
}

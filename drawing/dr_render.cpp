// dr_render.cpp - render attributes and paints (see dr_render.h).
//
// Invariant: a paint of kind 1-4 always holds its own record; freeing a
// paint leaves it HOLLOW, so freeing twice is harmless.  rdr_Copy expects
// a destination that owns no paint records or side faces (fresh from
// rdr_New / rdr_Init, or after rdr_FreeParts).
#include "drawing/dr_render.h"

#include <cstring>

#include "core/array.h"
#include "drawing/dr_color.h"
#include "drawing/dr_hooks.h"
#include "drawing/dr_path.h"
#include "kit/glx.h"

namespace {

// Zeroing first leaves the dash vector, the arrow path and the side faces null, so the default set
// owns no heap memory. A null dash vector means a solid line, and fill_rule 1 is what rdr_Dump
// prints as EVEN-ODD.
RenderAttrs make_defaults() {
    RenderAttrs r;
    std::memset(&r, 0, sizeof r);
    r.line_width = 1.0f;
    r.flatness = 1.0f;
    r.miter_limit = 10.0f;
    r.line_paint.kind = PAINT_SOLID;
    clr_SetRGB(&r.line_paint.u.color, 0, 0, 0);
    r.fill_paint.kind = PAINT_HOLLOW;
    clr_SetRGB(&r.fill_paint.u.color, 0, 0, 0);
    clr_SetRGB(&r.shadow.color, 0, 0, 0);
    r.fill_rule = 1;
    return r;
}

// Built once, on the first call, and then shared by every rdr_Init as its copy source, so it must
// stay unmodified.
const RenderAttrs& defaults() {
    static const RenderAttrs d = make_defaults();
    return d;
}

// Rasters belong to the host, so they are released only through its hook. With a null raster or no
// hook installed, nothing happens.
void free_raster(pmap* p) {
    if (p && dr_HostOps()->pmap_destroy) dr_HostOps()->pmap_destroy(p);
}

// A null result has two meanings, and *failed tells them apart: a null source gives null with
// *failed false, while a missing hook or a failed duplicate gives null with *failed true. A
// missing hook counts as failure because handing back the same pointer would give one raster two
// owners.
pmap* dup_raster(const pmap* p, bool* failed) {
    *failed = false;
    if (!p) return nullptr;
    if (!dr_HostOps()->pmap_duplicate) {
        *failed = true;
        return nullptr;
    }
    pmap* d = dr_HostOps()->pmap_duplicate(p);
    if (!d) *failed = true;
    return d;
}

// The identity test comes first, so two nulls or a shared raster match without the host. Without a
// comparison hook, two distinct rasters count as different.
int raster_equal(const pmap* a, const pmap* b) {
    if (a == b) return 1;
    if (!a || !b) return 0;
    return dr_HostOps()->pmap_equal ? dr_HostOps()->pmap_equal(a, b) : 0;
}

}  // namespace

// Callers must test *failed rather than the result, since null is also the correct copy of a null
// raster.
pmap* rdr_RasterCopy(const pmap* p, bool* failed) { return dup_raster(p, failed); }

// ---- records ----------------------------------------------------------------

RenderAttrs* rdr_New() {
    auto* r = static_cast<RenderAttrs*>(glx_MemTryAllocZeroed(sizeof(RenderAttrs)));
    if (!r) return nullptr;
    // The record was allocated zeroed, so rdr_Free can release it however far the initialisation
    // got.
    if (rdr_Init(r) != 0) {
        rdr_Free(r);
        return nullptr;
    }
    return r;
}

// Overwrites the record without releasing anything, so r must be raw or already emptied memory;
// parts it still owned would be lost. The memset must come before rdr_Copy, which destroys the old
// dash vector and frees the old arrow path, and would otherwise act on garbage pointers.
int rdr_Init(RenderAttrs* r) {
    if (!r) return -1;
    std::memset(r, 0, sizeof *r);
    r->line_paint.kind = PAINT_SOLID;
    r->fill_paint.kind = PAINT_HOLLOW;
    return rdr_Copy(r, &defaults());
}

// Deep copy: dash, paint records, arrow shape and side faces are duplicated, so both sets can be
// freed independently. On -1 the destination is partly filled but still consistent, and the caller
// releases it, as rdr_New does through rdr_Free.
int rdr_Copy(RenderAttrs* dst, const RenderAttrs* src) {
    if (!dst || !src) return -1;
    dst->line_width = src->line_width;
    if (rdr_SetLineDash(dst, &src->dash)) return -1;
    dst->flatness = src->flatness;
    dst->miter_limit = src->miter_limit;
    dst->line_cap = src->line_cap;
    dst->line_join = src->line_join;
    if (rdr_PaintCopy(&dst->line_paint, &src->line_paint)) return -1;
    if (rdr_PaintCopy(&dst->fill_paint, &src->fill_paint)) return -1;
    // The shadow values are copied even while the shadow is off, so switching it on later in the
    // copy gives the same shadow as in the source.
    dst->shadow_on = src->shadow_on;
    dst->shadow = src->shadow;
    dst->fill_rule = src->fill_rule;
    dst->arrow_flags = src->arrow_flags;
    // Equal pointers here mean that both are null or that a set is being copied onto itself;
    // neither needs a new path.
    if (dst->arrow_path != src->arrow_path && rdr_SetArrowPath(dst, src->arrow_path)) return -1;
    dst->faces_on = src->faces_on;
    // Faces are duplicated only while they are switched on; a source that holds faces but has
    // faces_on clear yields a copy without them.
    if (src->faces_on && src->faces) {
        auto* f = static_cast<SideFaces*>(glx_MemTryAllocZeroed(sizeof(SideFaces)));
        if (!f) return -1;
        for (int i = 0; i < 4; i++) {
            if (src->faces->paths[i]) {
                f->paths[i] = path_Copy(src->faces->paths[i]);
                if (!f->paths[i]) {
                    // The new faces are not attached to dst yet, so they must be undone here. If
                    // path 2 fails, paths 0 and 1 are freed and then the block itself.
                    for (int j = 0; j < i; j++) path_Free(f->paths[j]);
                    glx_MemFree(f);
                    return -1;
                }
            }
            f->colors[i] = src->faces->colors[i];
        }
        // The toggle is per-copy state and restarts at 0 instead of following the source.
        f->toggle = 0;
        dst->faces = f;
    }
    return 0;
}

// Stores a private copy, so the caller keeps ownership of path; null removes the shape. The copy
// is made before the old shape is freed, so a failure leaves the old shape in place, and passing
// the set's own arrow_path also works.
int rdr_SetArrowPath(RenderAttrs* r, const PathRecord* path) {
    if (!r) return -1;
    PathRecord* c = nullptr;
    if (path) {
        c = path_Copy(path);
        if (!c) return -1;
    }
    path_Free(r->arrow_path);
    r->arrow_path = c;
    return 0;
}

// Releases the paint records and the dash vector and leaves both paints HOLLOW. The arrow path and
// side faces are not touched here; rdr_Free releases those along with the record itself.
int rdr_FreeParts(RenderAttrs* r) {
    if (!r) return 0;
    rdr_PaintFree(&r->line_paint);
    rdr_PaintFree(&r->fill_paint);
    rdr_DashClear(&r->dash);
    return 0;
}

int rdr_Free(RenderAttrs* r) {
    if (!r) return 0;
    if (r->faces) {
        for (int i = 0; i < 4; i++) path_Free(r->faces->paths[i]);
        glx_MemFree(r->faces);
        r->faces = nullptr;
    }
    rdr_FreeParts(r);
    path_Free(r->arrow_path);
    r->arrow_path = nullptr;
    glx_MemFree(r);
    return 0;
}

// Compares by value with exact float comparison, so 1.0 and 1.0000001 differ. Returns 1 for the
// same pointer or two nulls, and 0 when just one is null.
int rdr_Equal(const RenderAttrs* a, const RenderAttrs* b) {
    if (a == b) return 1;
    if (!a || !b) return 0;
    if (a->line_width != b->line_width) return 0;
    if (!rdr_DashEqual(&a->dash, &b->dash)) return 0;
    if (a->flatness != b->flatness || a->miter_limit != b->miter_limit) return 0;
    if (a->line_cap != b->line_cap || a->line_join != b->line_join) return 0;
    if (!rdr_PaintEqual(&a->line_paint, &b->line_paint)) return 0;
    if (!rdr_PaintEqual(&a->fill_paint, &b->fill_paint)) return 0;
    if (a->shadow_on != b->shadow_on) return 0;
    // Shadow offsets and colour count only while the shadow is on; two sets with it off match
    // whatever values they still store.
    if (a->shadow_on && !rdr_ShadowEqual(&a->shadow, &b->shadow)) return 0;
    if (a->fill_rule != b->fill_rule) return 0;
    // Only the low eight bits take part, so flags 0x101 and 0x001 compare equal.
    if ((a->arrow_flags & 0xff) != (b->arrow_flags & 0xff)) return 0;
    // Each record owns its own copy of the shape, so shapes compare by
    // content.
    return path_Equal(a->arrow_path, b->arrow_path);
}

// ---- dashes ---------------------------------------------------------------------

int rdr_SetDash(DashRecord* d, const float* lengths, uint16_t count, float offset) {
    if (!d) return -1;
    array_destroy(d->vector);
    d->vector = nullptr;
    d->offset = offset;
    if (count == 0) return 0;
    if (!lengths) return -1;
    GrowArray* v = array_create(1, sizeof(float));
    if (!v) return -1;
    for (uint16_t i = 0; i < count; i++) {
        if (array_append(v, &lengths[i])) {
            array_destroy(v);
            return -1;
        }
    }
    // Attached only once every length is in, so the record does not hold a half-built pattern.
    d->vector = v;
    return 0;
}

int rdr_DashClear(DashRecord* d) {
    if (!d) return 0;
    array_destroy(d->vector);
    d->vector = nullptr;
    return 0;
}

// A null source, or one without a vector, makes dst solid. If the copy fails, dst is also left
// solid, already carrying the new offset.
int rdr_DashCopy(DashRecord* dst, const DashRecord* src) {
    if (!dst) return -1;
    // Without this test a self-copy would destroy the vector it is about to duplicate.
    if (dst == src) return 0;
    array_destroy(dst->vector);
    dst->vector = nullptr;
    dst->offset = src ? src->offset : 0.0f;
    if (src && src->vector) {
        dst->vector = array_copy(src->vector);
        if (!dst->vector) return -1;
    }
    return 0;
}

// A null dash resets the line to solid with offset 0, whereas rdr_DashClear alone keeps the old
// offset.
int rdr_SetLineDash(RenderAttrs* r, const DashRecord* d) {
    if (!r) return -1;
    if (!d) {
        r->dash.offset = 0;
        return rdr_DashClear(&r->dash);
    }
    return rdr_DashCopy(&r->dash, d);
}

// Null stands for solid and matches only null, so a vector with no entries differs from it. The
// counts are compared first, which keeps the indexing of b within range.
int rdr_DashVectorEqual(const GrowArray* a, const GrowArray* b) {
    if (!a && !b) return 1;
    if (!a || !b) return 0;
    uint32_t n = array_count(a);
    if (n != array_count(b)) return 0;
    for (uint32_t i = 0; i < n; i++)
        if (*static_cast<const float*>(array_at(a, i)) != *static_cast<const float*>(array_at(b, i)))
            return 0;
    return 1;
}

int rdr_DashEqual(const DashRecord* a, const DashRecord* b) {
    if (!a && !b) return 1;
    if (!a || !b) return 0;
    return rdr_DashVectorEqual(a->vector, b->vector) && a->offset == b->offset;
}

// ---- paints ------------------------------------------------------------------------

int rdr_PaintCopy(Paint* dst, const Paint* src) {
    if (!dst || !src) return -1;
    if (dst == src) return 0;
    void* rec = nullptr;
    switch (src->kind) {
    case PAINT_IMAGE:
        rec = rdr_ImageCopy(src->u.image);
        if (!rec) return -1;
        dst->u.image = static_cast<ImageFill*>(rec);
        break;
    case PAINT_GRAD:
        rec = rdr_GradientCopy(src->u.grad);
        if (!rec) return -1;
        dst->u.grad = static_cast<GradientFill*>(rec);
        break;
    case PAINT_HATCH:
        rec = rdr_HatchCopy(src->u.hatch);
        if (!rec) return -1;
        dst->u.hatch = static_cast<HatchFill*>(rec);
        break;
    case PAINT_PATTERN:
        rec = rdr_PatternCopy(src->u.pattern);
        if (!rec) return -1;
        dst->u.pattern = static_cast<PatternFill*>(rec);
        break;
    // A hollow paint carries its colour along too, although rdr_PaintEqual ignores it.
    case PAINT_HOLLOW:
    case PAINT_SOLID:
        dst->u.color = src->u.color;
        break;
    default:
        break;
    }
    // Set last, once the union holds the matching member, because kind decides which member
    // rdr_PaintFree releases.
    dst->kind = src->kind;
    return 0;
}

int rdr_PaintFree(Paint* p) {
    if (!p) return 0;
    switch (p->kind) {
    case PAINT_IMAGE: rdr_ImageFree(p->u.image); p->u.record = nullptr; break;
    case PAINT_GRAD: rdr_GradientFree(p->u.grad); p->u.record = nullptr; break;
    case PAINT_HATCH: rdr_HatchFree(p->u.hatch); p->u.record = nullptr; break;
    case PAINT_PATTERN: rdr_PatternFree(p->u.pattern); p->u.record = nullptr; break;
    default: break;
    }
    // With the kind now HOLLOW, a second call takes the default branch and frees nothing.
    p->kind = PAINT_HOLLOW;
    return 0;
}

// Unlike the record comparisons below, two null paints are not equal here. An unknown kind
// compares unequal even to itself.
int rdr_PaintEqual(const Paint* a, const Paint* b) {
    if (!a || !b || a->kind != b->kind) return 0;
    switch (a->kind) {
    // Hollow paints match whatever colour they store.
    case PAINT_HOLLOW: return 1;
    case PAINT_SOLID: return clr_Equal(&a->u.color, &b->u.color);
    case PAINT_IMAGE: {
        const ImageFill *x = a->u.image, *y = b->u.image;
        if (!x || !y) return x == y;
        return x->mode == y->mode && x->offset_x == y->offset_x && x->offset_y == y->offset_y &&
               raster_equal(x->raster, y->raster);
    }
    case PAINT_GRAD: return rdr_GradientEqual(a->u.grad, b->u.grad);
    case PAINT_HATCH: return rdr_HatchEqual(a->u.hatch, b->u.hatch);
    case PAINT_PATTERN: return rdr_PatternEqual(a->u.pattern, b->u.pattern);
    default: return 0;
    }
}

// The raster is duplicated first, and is given back if the record cannot be allocated. A null
// raster is allowed and stays null in the copy.
ImageFill* rdr_ImageCopy(const ImageFill* f) {
    if (!f) return nullptr;
    bool failed;
    pmap* r = dup_raster(f->raster, &failed);
    if (failed) return nullptr;
    auto* c = static_cast<ImageFill*>(glx_MemTryAllocZeroed(sizeof(ImageFill)));
    if (!c) {
        free_raster(r);
        return nullptr;
    }
    c->mode = f->mode;
    c->raster = r;
    return c;
}

int rdr_ImageFree(ImageFill* f) {
    if (!f) return 0;
    free_raster(f->raster);
    glx_MemFree(f);
    return 0;
}

// Refuses null colours, fewer than two steps and any kind other than 0 (dumped as linear) or 1
// (center). The colours are copied, so the caller keeps its own.
GradientFill* rdr_GradientNew(uint8_t kind, uint8_t steps, float angle, const ColorValue* start,
                              const ColorValue* end) {
    if (!start || !end || steps < 2 || kind > 1) return nullptr;
    auto* g = static_cast<GradientFill*>(glx_MemTryAllocZeroed(sizeof(GradientFill)));
    if (!g) return nullptr;
    g->kind = kind;
    g->steps = steps;
    g->angle = angle;
    g->start = *start;
    g->end = *end;
    return g;
}

// Going through rdr_GradientNew applies its checks again: a record with steps 1 gives null, which
// rdr_PaintCopy reports as -1.
GradientFill* rdr_GradientCopy(const GradientFill* g) {
    if (!g) return nullptr;
    return rdr_GradientNew(g->kind, g->steps, g->angle, &g->start, &g->end);
}

// The colours are stored inside the record, so there is nothing else to release.
int rdr_GradientFree(GradientFill* g) {
    glx_MemFree(g);
    return 0;
}

int rdr_GradientEqual(const GradientFill* a, const GradientFill* b) {
    if (!a || !b) return a == b;
    return a->kind == b->kind && a->steps == b->steps && a->angle == b->angle &&
           clr_Equal(&a->start, &b->start) && clr_Equal(&a->end, &b->end);
}

// Null arguments are allowed: missing angles or spacings become 0 and missing colours become
// black. Null is returned only when memory runs out.
HatchFill* rdr_HatchNew(const float angles[2], const float spacings[2], const ColorValue* fg,
                        const ColorValue* bg) {
    auto* h = static_cast<HatchFill*>(glx_MemTryAllocZeroed(sizeof(HatchFill)));
    if (!h) return nullptr;
    h->spacing[0] = spacings ? spacings[0] : 0;
    h->spacing[1] = spacings ? spacings[1] : 0;
    h->angle[0] = angles ? angles[0] : 0;
    h->angle[1] = angles ? angles[1] : 0;
    // Both colours start as black, so a null fg or bg still leaves a properly set colour rather
    // than a zeroed one.
    clr_SetRGB(&h->fg, 0, 0, 0);
    clr_SetRGB(&h->bg, 0, 0, 0);
    if (fg) h->fg = *fg;
    if (bg) h->bg = *bg;
    return h;
}

HatchFill* rdr_HatchCopy(const HatchFill* h) {
    if (!h) return nullptr;
    return rdr_HatchNew(h->angle, h->spacing, &h->fg, &h->bg);
}

int rdr_HatchFree(HatchFill* h) {
    glx_MemFree(h);
    return 0;
}

int rdr_HatchEqual(const HatchFill* a, const HatchFill* b) {
    if (!a || !b) return a == b;
    return a->spacing[0] == b->spacing[0] && a->spacing[1] == b->spacing[1] &&
           a->angle[0] == b->angle[0] && a->angle[1] == b->angle[1] && clr_Equal(&a->fg, &b->fg) &&
           clr_Equal(&a->bg, &b->bg);
}

// Takes its own duplicate of the raster, so the caller still owns the one passed in. A null raster
// is accepted, while a failed duplicate makes the whole call return null.
PatternFill* rdr_PatternNew(const pmap* raster, const ColorValue* fg, const ColorValue* bg) {
    bool failed;
    pmap* r = dup_raster(raster, &failed);
    if (failed) return nullptr;
    auto* p = static_cast<PatternFill*>(glx_MemTryAllocZeroed(sizeof(PatternFill)));
    if (!p) {
        free_raster(r);
        return nullptr;
    }
    p->raster = r;
    clr_SetRGB(&p->fg, 0, 0, 0);
    clr_SetRGB(&p->bg, 0, 0, 0);
    if (fg) p->fg = *fg;
    if (bg) p->bg = *bg;
    return p;
}

PatternFill* rdr_PatternCopy(const PatternFill* p) {
    if (!p) return nullptr;
    return rdr_PatternNew(p->raster, &p->fg, &p->bg);
}

// The record owns its raster, so the raster must go first, while the pointer to it can still be
// read.
int rdr_PatternFree(PatternFill* p) {
    if (!p) return 0;
    free_raster(p->raster);
    glx_MemFree(p);
    return 0;
}

int rdr_PatternEqual(const PatternFill* a, const PatternFill* b) {
    if (!a || !b) return a == b;
    return raster_equal(a->raster, b->raster) && clr_Equal(&a->fg, &b->fg) &&
           clr_Equal(&a->bg, &b->bg);
}

int rdr_ShadowEqual(const ShadowRecord* a, const ShadowRecord* b) {
    if (!a && !b) return 1;
    if (!a || !b) return 0;
    return a->dx == b->dx && a->dy == b->dy && clr_Equal(&a->color, &b->color);
}

// ---- dumps -------------------------------------------------------------------------

int rdr_DumpDash(FILE* stream, const DashRecord* d) {
    glx_DebugStdio(stream, "linedash: ");
    if (!d || !d->vector) {
        glx_DebugStdio(stream, "solid");
        return 0;
    }
    glx_DebugStdio(stream, "[");
    uint32_t n = array_count(d->vector);
    for (uint32_t i = 0; i < n; i++)
        glx_DebugStdio(stream, i ? " %g" : "%g",
                       double(*static_cast<const float*>(array_at(d->vector, i))));
    glx_DebugStdio(stream, "]");
    glx_DebugStdio(stream, " start=%g", double(d->offset));
    return 0;
}

namespace {
void dump_raster(FILE* stream, const pmap* p) {
    int w, h, depth;
    float dpi;
    // The tests run in this order so that w, h and depth are read only after the host has filled
    // them in. A real raster that the host cannot describe is therefore also printed as "NULL
    // pmap".
    if (p && dr_HostOps()->pmap_info && dr_HostOps()->pmap_info(p, &w, &h, &depth, &dpi) == 0)
        glx_DebugStdio(stream, " w=%d, h=%d, d=%d", w, h, depth);
    else
        glx_DebugStdio(stream, " NULL pmap");
}
}  // namespace

// p must not be null. An image paint without a record still prints its label; the other record
// kinds print nothing in that case.
int rdr_DumpPaint(FILE* stream, const Paint* p) {
    static const char* const kModes[] = {" stretch", " tile", " horiz", " vert", " actual size"};
    switch (p->kind) {
    case PAINT_HOLLOW:
        glx_DebugStdio(stream, " HOLLOW");
        break;
    case PAINT_SOLID:
        glx_DebugStdio(stream, " SOLID:");
        rdr_DumpColor(stream, &p->u.color);
        break;
    case PAINT_IMAGE:
        glx_DebugStdio(stream, " IMAGE:");
        if (p->u.image) {
            // The range test protects the five-entry table: mode 1 prints " tile", while mode 5
            // prints no name.
            if (p->u.image->mode >= 0 && p->u.image->mode <= 4)
                glx_DebugStdio(stream, "%s", kModes[p->u.image->mode]);
            dump_raster(stream, p->u.image->raster);
        }
        break;
    case PAINT_GRAD: {
        const GradientFill* g = p->u.grad;
        if (!g) break;
        glx_DebugStdio(stream, " GRAD: %s n=%d, ang=%g,", g->kind ? "center" : "linear", g->steps,
                       double(g->angle));
        glx_DebugStdio(stream, " start:");
        rdr_DumpColor(stream, &g->start);
        glx_DebugStdio(stream, ", end:");
        rdr_DumpColor(stream, &g->end);
        break;
    }
    case PAINT_HATCH: {
        const HatchFill* h = p->u.hatch;
        if (!h) break;
        glx_DebugStdio(stream, " HATCH:");
        glx_DebugStdio(stream, " space:");
        for (float s : h->spacing) glx_DebugStdio(stream, " %g", double(s));
        glx_DebugStdio(stream, " angle:");
        for (float a : h->angle) glx_DebugStdio(stream, " %.3f", double(a));
        glx_DebugStdio(stream, ", fg:");
        rdr_DumpColor(stream, &h->fg);
        glx_DebugStdio(stream, ", bg:");
        rdr_DumpColor(stream, &h->bg);
        break;
    }
    case PAINT_PATTERN: {
        const PatternFill* pf = p->u.pattern;
        if (!pf) break;
        glx_DebugStdio(stream, " PATTERN:");
        dump_raster(stream, pf->raster);
        glx_DebugStdio(stream, " fg:");
        rdr_DumpColor(stream, &pf->fg);
        glx_DebugStdio(stream, " bg:");
        rdr_DumpColor(stream, &pf->bg);
        break;
    }
    default:
        break;
    }
    return 0;
}

// A null stream selects the debug output, and a null set prints nothing.
int rdr_Dump(FILE* stream, const RenderAttrs* r) {
    if (!stream) stream = glx_DebugStdout();
    if (!r) return 0;
    glx_DebugStdio(stream, "\tlinewidth=%g, flatness=%g, miterlimit=%g\n", double(r->line_width),
                   double(r->flatness), double(r->miter_limit));
    // Any cap value other than 0 or 1 prints as SQUARE, and likewise any other join as BEVEL, so
    // an out-of-range value cannot be told from 2 in the dump.
    const char* cap = r->line_cap == 0 ? "BUTT" : r->line_cap == 1 ? "ROUND" : "SQUARE";
    const char* join = r->line_join == 0 ? "MITER" : r->line_join == 1 ? "ROUND" : "BEVEL";
    glx_DebugStdio(stream, "\tlinecap=%s, linejoin=%s ", cap, join);
    rdr_DumpDash(stream, &r->dash);
    glx_DebugStdio(stream, "\n\tlinefill:");
    rdr_DumpPaint(stream, &r->line_paint);
    glx_DebugStdio(stream, "\n\tfill:");
    rdr_DumpPaint(stream, &r->fill_paint);
    glx_DebugStdio(stream, "\n\tfillrule=%s", r->fill_rule == 0 ? "NON-ZERO WINDING" : "EVEN-ODD");
    if (r->shadow_on) {
        // The offsets are cast to 32-bit integers to suit %d, so any fraction is dropped from the
        // output.
        glx_DebugStdio(stream, "\n\tShadow: %d,%d, ", int32_t(r->shadow.dx), int32_t(r->shadow.dy));
        rdr_DumpColor(stream, &r->shadow.color);
    } else {
        glx_DebugStdio(stream, "\n\tNo shadow");
    }
    glx_DebugStdio(stream, "\n");
    return 0;
}

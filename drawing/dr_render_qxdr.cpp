// dr_render_qxdr.cpp - file records of colours, shadows, paints and render
// attributes, and the shared-reference helpers of the drawing records.
//
// Records carry no type codes.  The fill rule is coded twice (the same
// four bytes), as files of this format hold it.  Paint records, their
// pictures and the dash vector are shared records of the format: a file
// may name one a second time with a back-reference.  In memory each belongs
// to one render-attribute record alone, so a back-reference reads as a copy
// of the record it names (the first holder keeps the original).  The
// line-end shape is a path, and no holder of a path shares it.
//
// Encoding: a render-attribute record belongs to its attribute set alone
// (the set's reader refuses a back-reference, rdr_QxdrRef is the only
// reference of this kind, and every set gets its own copy), and so do its
// gradient and hatch records (owned_ref) and its line-end shape, like
// every path a drawing record owns (dr_QxdrOwnedPath: the paths of kind
// records and a Vrect's clip; every reader of a path record refuses a
// back-reference, and every holder copies its path).  These are written in place,
// their words gathered in blocks (TxtWireOut), as new records whose ids
// are taken but whose addresses are not entered in the stream's tables:
// no later reference could name them, and every id written after them is
// the one the reference coder would give (text/txt_wire.h).  The dash
// vector, the elements of a path and the image and pattern paints still
// go through their coders.
#include <cmath>
#include <cstring>

#include "core/array.h"
#include "core/bytes.h"
#include "core/dbg.h"
#include "core/style_qxdr.h"
#include "drawing/dr_color.h"
#include "drawing/dr_path.h"
#include "drawing/dr_qxdr.h"
#include "drawing/dr_render.h"
#include "kit/glx.h"
#include "text/txt_wire.h"

// The name this file's coders report their failures under.
#define DR_SOURCE "rdr2_xdr"

namespace {
int g_image_paint_raster_type = 1;
}  // namespace

int dr_PeekBackRef(QxdrStream* s, bool* back) {
    *back = false;
    if (s->dir != QXDR_DECODE) return 0;
    // The seen flag, and the id after it when set (big-endian).
    unsigned char b[5];
    int rc = qxdr_peek(s, b, 1);
    if (rc == 0 && b[0]) rc = qxdr_peek(s, b, 5);
    if (rc != 0) return rc;
    uint32_t id = b[0] ? kv_load_be32(b + 1) : 0;
    *back = b[0] && id != 0;
    return 0;
}

int dr_RequireNew(QxdrStream* s) {
    bool back = false;
    int rc = dr_PeekBackRef(s, &back);
    if (rc != 0) return rc;
    return back ? QXDR_ERR_RECORD_ID : 0;
}

int dr_QxdrOwnedPath(QxdrStream* s, PathRecord** pp) {
    DR_TRY(dr_RequireNew(s));
    if (s->dir != QXDR_ENCODE || !*pp) return qxdr_path_ref(s, pp);
    // Written in place (see the head of this file): the head of a new
    // record, its id taken, then the path's elements (a shared array,
    // which still takes its entry).
    int32_t seen = 0;
    DR_TRY(qxdr_bool(s, &seen));
    DR_TRY(txt_QxdrTakeId(s));
    DR_TRY(qxdr_path(s, *pp));
    return 0;
}

bool dr_Survives(QxdrStream* s, const void* record) {
    void* r = const_cast<void*>(record);
    return s->dir == QXDR_FREE && r && !qxdr_is_freed(s, r) && qxdr_skip_free(s, r);
}

void rdr_SetImagePaintRasterType(int flag) { g_image_paint_raster_type = flag ? 10000 : 1; }
int rdr_ImagePaintRasterType() { return g_image_paint_raster_type; }

// ---- colours and shadows ---------------------------------------------------

int rdr_QxdrColor(QxdrStream* s, ColorValue* c) {
    DR_TRY(qxdr_enum(s, &c->kind));
    switch (c->kind) {
    case CLR_RGB: DR_TRY(qxdr_color_rgb(s, c->c.bytes)); break;
    case CLR_CMYK: DR_TRY(qxdr_color_cmyk(s, c->c.bytes)); break;
    case CLR_HSV: DR_TRY(qxdr_color_hsv(s, c->c.bytes)); break;
    case CLR_INDEX: DR_TRY(qxdr_color_index(s, &c->c.palette, &c->index)); break;
    default: break;
    }
    return 0;
}

int rdr_QxdrShadow(QxdrStream* s, ShadowRecord* sh) {
    DR_TRY(qxdr_u_int(s, &sh->dx));
    DR_TRY(qxdr_u_int(s, &sh->dy));
    DR_TRY(rdr_QxdrColor(s, &sh->color));
    return 0;
}

namespace {
int shadow_coder(QxdrStream* s, void* v) { return rdr_QxdrShadow(s, static_cast<ShadowRecord*>(v)); }
}  // namespace

int rdr_QxdrShadowRef(QxdrStream* s, ShadowRecord** sh) {
    return qxdr_reference(s, reinterpret_cast<void**>(sh), sizeof(ShadowRecord), shadow_coder);
}

// ---- paint records ---------------------------------------------------------------

int rdr_QxdrGradient(QxdrStream* s, GradientFill* g) {
    DR_TRY(qxdr_u_char(s, &g->kind));
    DR_TRY(qxdr_u_char(s, &g->steps));
    DR_TRY(qxdr_float(s, &g->angle));
    DR_TRY(rdr_QxdrColor(s, &g->start));
    DR_TRY(rdr_QxdrColor(s, &g->end));
    return 0;
}

namespace {
// A picture of a paint record: one named again by a back-reference is read
// as a copy of its own.
int owned_pmap(QxdrStream* s, pmap** pp, int raster_type) {
    bool back = false;
    DR_TRY(dr_PeekBackRef(s, &back));
    if (!back) return qxdr_pmap(s, pp, raster_type);
    pmap* shared = nullptr;
    DR_TRY(qxdr_pmap(s, &shared, raster_type));
    bool failed = false;
    *pp = rdr_RasterCopy(shared, &failed);
    return failed ? QXDR_ERR_NOMEM : 0;
}
}  // namespace

int rdr_QxdrImagePaint(QxdrStream* s, ImageFill* f) {
    DR_TRY(qxdr_enum(s, &f->mode));
    DR_TRY(owned_pmap(s, &f->raster, g_image_paint_raster_type));
    return 0;
}

namespace {
int float_coder(QxdrStream* s, void* v) { return qxdr_float(s, static_cast<float*>(v)); }
}  // namespace

int rdr_QxdrHatch(QxdrStream* s, HatchFill* h) {
    DR_TRY(qxdr_vector(s, h->spacing, 2, sizeof(float), float_coder));
    DR_TRY(qxdr_vector(s, h->angle, 2, sizeof(float), float_coder));
    DR_TRY(rdr_QxdrColor(s, &h->fg));
    DR_TRY(rdr_QxdrColor(s, &h->bg));
    return 0;
}

int rdr_QxdrPattern(QxdrStream* s, PatternFill* p) {
    DR_TRY(owned_pmap(s, &p->raster, 1));
    DR_TRY(rdr_QxdrColor(s, &p->fg));
    DR_TRY(rdr_QxdrColor(s, &p->bg));
    return 0;
}

namespace {
int grad_coder(QxdrStream* s, void* v) { return rdr_QxdrGradient(s, static_cast<GradientFill*>(v)); }
int image_coder(QxdrStream* s, void* v) { return rdr_QxdrImagePaint(s, static_cast<ImageFill*>(v)); }
int hatch_coder(QxdrStream* s, void* v) { return rdr_QxdrHatch(s, static_cast<HatchFill*>(v)); }
int pattern_coder(QxdrStream* s, void* v) { return rdr_QxdrPattern(s, static_cast<PatternFill*>(v)); }

void* image_copy(const void* r) { return rdr_ImageCopy(static_cast<const ImageFill*>(r)); }
void* grad_copy(const void* r) { return rdr_GradientCopy(static_cast<const GradientFill*>(r)); }
void* hatch_copy(const void* r) { return rdr_HatchCopy(static_cast<const HatchFill*>(r)); }
void* pattern_copy(const void* r) { return rdr_PatternCopy(static_cast<const PatternFill*>(r)); }

// A paint record belongs to its paint alone: one the file names a second
// time (a back-reference) is read as a copy for this paint.
int owned_ref(QxdrStream* s, void** pp, size_t size, QxdrCoder coder, void* (*copy)(const void*)) {
    bool back = false;
    DR_TRY(dr_PeekBackRef(s, &back));
    if (!back) return qxdr_reference(s, pp, size, coder);
    void* shared = nullptr;
    DR_TRY(qxdr_reference(s, &shared, size, coder));
    *pp = shared ? copy(shared) : nullptr;
    return shared && !*pp ? QXDR_ERR_NOMEM : 0;
}
}  // namespace

int rdr_QxdrPaint(QxdrStream* s, Paint* p) {
    DR_TRY(qxdr_int(s, &p->kind));
    switch (p->kind) {
    case PAINT_SOLID: DR_TRY(rdr_QxdrColor(s, &p->u.color)); break;
    case PAINT_IMAGE: DR_TRY(owned_ref(s, &p->u.record, sizeof(ImageFill), image_coder, image_copy)); break;
    case PAINT_GRAD: DR_TRY(owned_ref(s, &p->u.record, sizeof(GradientFill), grad_coder, grad_copy)); break;
    case PAINT_HATCH: DR_TRY(owned_ref(s, &p->u.record, sizeof(HatchFill), hatch_coder, hatch_copy)); break;
    case PAINT_PATTERN:
        DR_TRY(owned_ref(s, &p->u.record, sizeof(PatternFill), pattern_coder, pattern_copy));
        break;
    default: break;
    }
    return 0;
}

// ---- render attributes --------------------------------------------------------------

int rdr_QxdrRenderAttrs(QxdrStream* s, RenderAttrs* r) {
    DR_TRY(qxdr_float(s, &r->line_width));
    DR_TRY(qxdr_float(s, &r->dash.offset));
    bool shared_dash = false;
    DR_TRY(dr_PeekBackRef(s, &shared_dash));
    if (!shared_dash) {
        DR_TRY(qxdr_grow_array(s, &r->dash.vector, float_coder, sizeof(float)));
    } else {
        // Another record's dash vector: this record takes a copy of it.
        GrowArray* shared = nullptr;
        DR_TRY(qxdr_grow_array(s, &shared, float_coder, sizeof(float)));
        r->dash.vector = shared ? array_copy(shared) : nullptr;
        if (shared && !r->dash.vector) return QXDR_ERR_NOMEM;
    }
    DR_TRY(qxdr_float(s, &r->flatness));
    DR_TRY(qxdr_float(s, &r->miter_limit));
    DR_TRY(qxdr_enum(s, &r->line_cap));
    DR_TRY(qxdr_enum(s, &r->line_join));
    DR_TRY(rdr_QxdrPaint(s, &r->line_paint));
    DR_TRY(rdr_QxdrPaint(s, &r->fill_paint));
    DR_TRY(qxdr_bool(s, &r->shadow_on));
    DR_TRY(rdr_QxdrShadow(s, &r->shadow));
    DR_TRY(qxdr_enum(s, &r->fill_rule));
    DR_TRY(qxdr_enum(s, &r->fill_rule));
    uint8_t flags = uint8_t(r->arrow_flags & 0xff);
    DR_TRY(qxdr_u_char(s, &flags));
    if (s->dir == QXDR_DECODE) r->arrow_flags = flags;
    DR_TRY(dr_QxdrOwnedPath(s, &r->arrow_path));
    if (s->dir == QXDR_FREE && r->faces) {
        // Side faces are not part of the record; none exist after reading,
        // but a record freed this way releases any it gained.
        for (PathRecord* p : r->faces->paths) path_Free(p);
        glx_MemFree(r->faces);
        r->faces = nullptr;
    }
    return 0;
}

namespace {
int render_coder(QxdrStream* s, void* v) { return rdr_QxdrRenderAttrs(s, static_cast<RenderAttrs*>(v)); }
}  // namespace

int rdr_QxdrRef(QxdrStream* s, RenderAttrs** r) {
    if (s->dir == QXDR_ENCODE) {
        TxtWireOut out(s);
        DR_TRY(rdr_QxdrRefWords(out, *r));
        DR_TRY(out.flush());
        return 0;
    }
    return qxdr_reference(s, reinterpret_cast<void**>(r), sizeof(RenderAttrs), render_coder);
}

// ---- encoding in blocks ---------------------------------------------------------------
namespace {
// A reference that goes through its coder: the block is flushed first.
int flushed_ref(TxtWireOut& out, void** pp, size_t size, QxdrCoder coder) {
    if (!*pp) {
        out.null_ref();
        return out.status;
    }
    DR_TRY(out.flush());
    return qxdr_reference(out.s, pp, size, coder);
}

int paint_words(TxtWireOut& out, Paint* p) {
    out.u32(uint32_t(p->kind));
    switch (p->kind) {
    case PAINT_SOLID:
        out.color(p->u.color);
        break;
    case PAINT_GRAD:
        if (!p->u.grad) {
            out.null_ref();
        } else {
            const GradientFill& g = *p->u.grad;
            out.new_owned();
            out.u8(g.kind);
            out.u8(g.steps);
            out.f32(g.angle);
            out.color(g.start);
            out.color(g.end);
        }
        break;
    case PAINT_HATCH:
        if (!p->u.hatch) {
            out.null_ref();
        } else {
            const HatchFill& h = *p->u.hatch;
            out.new_owned();
            out.u32(2);
            out.f32(h.spacing[0]);
            out.f32(h.spacing[1]);
            out.u32(2);
            out.f32(h.angle[0]);
            out.f32(h.angle[1]);
            out.color(h.fg);
            out.color(h.bg);
        }
        break;
    case PAINT_IMAGE:
        return flushed_ref(out, &p->u.record, sizeof(ImageFill), image_coder);
    case PAINT_PATTERN:
        return flushed_ref(out, &p->u.record, sizeof(PatternFill), pattern_coder);
    default:
        break;
    }
    return out.status;
}
}  // namespace

int rdr_QxdrRefWords(TxtWireOut& out, RenderAttrs* r) {
    if (!r) {
        out.null_ref();
        return out.status;
    }
    out.new_owned();
    out.f32(r->line_width);
    out.f32(r->dash.offset);
    if (!r->dash.vector) {
        out.null_ref();
    } else {
        DR_TRY(out.flush());
        DR_TRY(qxdr_grow_array(out.s, &r->dash.vector, float_coder, sizeof(float)));
    }
    out.f32(r->flatness);
    out.f32(r->miter_limit);
    out.u32(uint32_t(r->line_cap));
    out.u32(uint32_t(r->line_join));
    DR_TRY(paint_words(out, &r->line_paint));
    DR_TRY(paint_words(out, &r->fill_paint));
    out.u8(r->shadow_on ? 1 : 0);
    out.u32(r->shadow.dx);
    out.u32(r->shadow.dy);
    out.color(r->shadow.color);
    out.u32(uint32_t(r->fill_rule));
    out.u32(uint32_t(r->fill_rule));
    out.u8(uint8_t(r->arrow_flags & 0xff));
    if (!r->arrow_path) {
        out.null_ref();
    } else {
        DR_TRY(out.flush());
        DR_TRY(dr_QxdrOwnedPath(out.s, &r->arrow_path));
    }
    return out.status;
}

// ---- load-time checks -------------------------------------------------------------------

namespace {
bool finite(float v) { return std::isfinite(v); }

bool paint_sound(const Paint& p) {
    switch (p.kind) {
    case PAINT_HOLLOW:
    case PAINT_SOLID:
        return true;
    case PAINT_IMAGE:
        return p.u.image && p.u.image->mode >= 0 && p.u.image->mode <= 4;
    case PAINT_GRAD:
        return p.u.grad && finite(p.u.grad->angle);
    case PAINT_HATCH:
        return p.u.hatch && finite(p.u.hatch->spacing[0]) && finite(p.u.hatch->spacing[1]) &&
               finite(p.u.hatch->angle[0]) && finite(p.u.hatch->angle[1]) &&
               p.u.hatch->spacing[0] >= 0 && p.u.hatch->spacing[1] >= 0;
    case PAINT_PATTERN:
        return p.u.pattern != nullptr;
    default:
        return false;
    }
}
}  // namespace

int rdr_IsSound(const RenderAttrs* r) {
    if (!r) return 0;
    if (!finite(r->line_width) || !finite(r->dash.offset) || !finite(r->flatness) ||
        !finite(r->miter_limit))
        return 0;
    if (r->dash.vector) {
        if (r->dash.vector->elem_size != sizeof(float)) return 0;
        uint32_t n = array_count(r->dash.vector);
        for (uint32_t i = 0; i < n; i++)
            if (!finite(*static_cast<const float*>(array_at(r->dash.vector, i)))) return 0;
    }
    if (!paint_sound(r->line_paint) || !paint_sound(r->fill_paint)) return 0;
    return path_IsSound(r->arrow_path);
}

// rlist.cpp - lists of float rectangles with bounds, rectangle mapping and
// the 2x3 affine helpers (inverse, factoring into scales, rotation, skew).
#include "core/rlist.h"
#include <cmath>
#include "kit/glx_mem.h"

// Each rectangle is its own allocation, held by a linked list that owns it, and a bounding box
// beside the list is widened as rectangles are added. Copying goes through the same add path, and
// transforming maps a copy in place, then rebuilds the box, so the source list is left alone. A
// new list starts with zeroed bounds. The affine functions work on bare arrays of six floats and
// touch no list.
RectList* rlist_create() {
    RectList* l = (RectList*)glx_MemTryAllocZeroed(sizeof(RectList));
    if (!l) return nullptr;
    l->rects = ll2_create();
    if (!l->rects) {
        glx_MemFree(l);
        return nullptr;
    }
    return l;
}

static int free_rect(void* r, void*) {
    glx_MemFree(r);
    return 0;
}

void rlist_destroy(RectList* l) {
    if (!l) return;
    ll2_destroy(l->rects, free_rect, nullptr);
    glx_MemFree(l);
}

static void widen(FloatRect* b, const FloatRect* r) {
    if (r->x0 < b->x0) b->x0 = r->x0;
    if (r->y0 < b->y0) b->y0 = r->y0;
    if (r->x1 > b->x1) b->x1 = r->x1;
    if (r->y1 > b->y1) b->y1 = r->y1;
}

// Starts again from the first rectangle instead of widening the old box, so the bounds can also
// shrink. A null or empty list returns early with its bounds unchanged.
void rlist_update_bounds(RectList* l) {
    if (!l || !l->rects->head) return;
    Ll2Node* n = l->rects->head;
    l->bounds = *(FloatRect*)n->data;
    for (n = n->next; n; n = n->next) widen(&l->bounds, (FloatRect*)n->data);
}

int rlist_add(RectList* l, float x0, float y0, float x1, float y1) {
    FloatRect* r = (FloatRect*)glx_MemTryAlloc(sizeof(FloatRect));
    if (!r) return -1;
    *r = FloatRect{x0, y0, x1, y1};
    // Taken before the append. The first rectangle must replace the zeroed bounds: widening them
    // with 5,5,6,6 would give 0,0,6,6 and pull the origin in.
    bool first = l->rects->count == 0;
    if (!ll2_append(l->rects, r)) {
        glx_MemFree(r);
        rlist_update_bounds(l);
        return -1;
    }
    if (first) l->bounds = *r; else widen(&l->bounds, r);
    return 0;
}

int rlist_add_rect(RectList* l, const FloatRect* r) { return rlist_add(l, r->x0, r->y0, r->x1, r->y1); }

// Stops at the first failed add; the rectangles appended before it stay in dst.
int rlist_add_list(RectList* dst, const RectList* src) {
    for (Ll2Node* n = src->rects->head; n; n = n->next)
        if (rlist_add_rect(dst, (const FloatRect*)n->data) != 0) return -1;
    return 0;
}

RectList* rlist_copy(const RectList* l) {
    RectList* c = rlist_create();
    if (!c) return nullptr;
    if (rlist_add_list(c, l) != 0) {
        rlist_destroy(c);
        return nullptr;
    }
    // The source's stored box overrides the one the adds built, so the copy matches it even where
    // the list is empty.
    c->bounds = l->bounds;
    return c;
}

// Maps all four corners and takes their extremes, since a rotation or skew can bring any corner to
// the edge. With m = 0,1,-1,0,0,0 the rectangle 0,0,2,1 becomes -1,0,0,2.
void rlist_transform_rect(FloatRect* r, const float* m) {
    const float xs[4] = {r->x0, r->x0, r->x1, r->x1};
    const float ys[4] = {r->y0, r->y1, r->y0, r->y1};
    FloatRect out{};
    for (int i = 0; i < 4; ++i) {
        float x = (float)(m[0] * xs[i] + m[2] * ys[i] + m[4]);
        float y = (float)(m[1] * xs[i] + m[3] * ys[i] + m[5]);
        if (i == 0) {
            out = FloatRect{x, y, x, y};
        } else {
            out.x0 = std::fmin(out.x0, x);
            out.y0 = std::fmin(out.y0, y);
            out.x1 = std::fmax(out.x1, x);
            out.y1 = std::fmax(out.y1, y);
        }
    }
    *r = out;
}

RectList* rlist_transform(const RectList* l, const float* m) {
    RectList* c = rlist_copy(l);
    if (!c) return nullptr;
    for (Ll2Node* n = c->rects->head; n; n = n->next) rlist_transform_rect((FloatRect*)n->data, m);
    rlist_update_bounds(c);
    return c;
}

// Everything is computed before dst is written, so dst may be s itself. On -1 dst is untouched.
int util_affine_invert(float* dst, const float* s) {
    double det = (double)s[0] * s[3] - (double)s[1] * s[2];
    if (det == 0 || !std::isfinite(det)) return -1;
    float a = (float)(s[3] / det), b = (float)(-s[1] / det);
    float c = (float)(-s[2] / det), d = (float)(s[0] / det);
    // The inverse offset is the negated old one put through the inverted 2x2 part: scale 2 with tx
    // 6 gives scale 0.5 with tx -3.
    float tx = (float)-(s[4] * a + s[5] * c);
    float ty = (float)-(s[4] * b + s[5] * d);
    dst[0] = a; dst[1] = b; dst[2] = c; dst[3] = d; dst[4] = tx; dst[5] = ty;
    return 0;
}

void util_affine_factor(AffineFactor* out, const float* m) {
    double sx = std::hypot((double)m[0], (double)m[1]);
    double sy = std::hypot((double)m[2], (double)m[3]);
    // A zero-length axis has no direction: take the unit axis it would have
    // without the collapse (x along +x, y perpendicular to x), so that
    // nothing divides by zero.
    double xc = 1, xs = 0;
    if (sx > 0) { xc = m[0] / sx; xs = m[1] / sx; }
    double yc, ys;
    if (sy > 0) { yc = m[2] / sy; ys = m[3] / sy; } else { yc = -xs; ys = xc; }
    out->sx = (float)sx;
    out->sy = (float)sy;
    out->rot_cos = (float)xc;
    out->rot_sin = (float)xs;
    // Dot and cross of the unit axes. The lengths are never negative, so mirroring shows only
    // here: 2,0,0,-3 gives sx 2, sy 3, axes_cos 0, axes_sin -1.
    out->axes_cos = (float)(xc * yc + xs * ys);
    out->axes_sin = (float)(xc * ys - xs * yc);
    out->tx = m[4];
    out->ty = m[5];
}

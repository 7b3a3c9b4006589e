// geo_rcache.cpp - the render cache of one shape: its fill as a trap
// list, its stroke as a trajectory list (thin lines) or a trap list
// (thick lines), or a highlight outline (see geo.h).
//
// Invariants: the outline's kind always matches RC_OUTLINE_TRAP; every
// intermediate path made during a build is released on every way out; a
// failed build keeps the lists built before the failure and reports the
// step that failed.  Matrices must be finite and invertible
// (geo_MatrixUsable); anything else is refused before any list is built.
#include <cmath>

#include "core/array.h"
#include "core/rlist.h"
#include "drawing/dr_path.h"
#include "drawing/dr_render.h"
#include "kit/glx.h"
#include "drawing/geo.h"

// Build turns a path into lists in the coordinates the matrix maps to, and Translate, BBox,
// HitTest, Copy, Clip and Dump then work from those lists without the path. The flags choose the
// mode: a highlight-only cache gets its highlight, a clipper gets its fill, and otherwise the
// paints decide between outline and fill. The outline is an untyped pointer whose list type is
// known only from RC_OUTLINE_TRAP, so flag and pointer have to change together. Translate moves
// lists by whole units and carries the remainder in fx and fy, which Build sets back to zero.
int geo_MatrixUsable(const float m[6]) {
    if (!m) return 0;
    for (int i = 0; i < 6; i++)
        if (!std::isfinite(m[i])) return 0;
    // The products are taken in double, where finite floats cannot overflow. A uniform scale of
    // 0.001 gives about 1e-6 and passes; 1e-7 gives about 1e-14 and is refused as too close to
    // singular.
    double det = double(m[0]) * m[3] - double(m[1]) * m[2];
    return std::isfinite(det) && std::fabs(det) > 1e-12 ? 1 : 0;
}

namespace {

// The flag picks the destructor, so callers must free the old outline before they change
// RC_OUTLINE_TRAP; the other order would free the list as the wrong type.
void free_outline(RenderCache* c) {
    if (!c->outline) return;
    if (c->flags & RC_OUTLINE_TRAP) traplist_Free(static_cast<TrapList*>(c->outline));
    else trajlist_Free(static_cast<TrajList*>(c->outline));
    c->outline = nullptr;
}

bool empty_box(int32_t w, int32_t h) { return w < 1 || h < 1; }

}  // namespace

// Frees just the lists that the current mode builds and leaves the flags alone. A highlight-only
// cache keeps its fill unless it is also a clipper, and a normal cache keeps its highlight;
// rcache_Clear drops all three whatever the flags say.
int rcache_Reset(RenderCache* c) {
    if (!c) return -1;
    if (c->flags & RC_HILITE_ONLY) {
        trajlist_Free(c->hilite);
        c->hilite = nullptr;
        if (c->flags & RC_CLIPPER) {
            traplist_Free(c->fill);
            c->fill = nullptr;
        }
    } else {
        traplist_Free(c->fill);
        c->fill = nullptr;
        free_outline(c);
    }
    return 0;
}

int rcache_Clear(RenderCache* c) {
    if (!c) return -1;
    trajlist_Free(c->hilite);
    c->hilite = nullptr;
    traplist_Free(c->fill);
    c->fill = nullptr;
    free_outline(c);
    return 0;
}

// Goes through rcache_Clear, because rcache_Reset could leave a list behind depending on the
// flags.
int rcache_Free(RenderCache* c) {
    if (!c) return -1;
    rcache_Clear(c);
    glx_MemFree(c);
    return 0;
}

// Null matrix means identity and null attrs means a fresh default set. The result tells the step:
// -1 for arguments, defaults or the shared transform, -2 highlight, -4 dashing or flattening, -5
// thick outline, -6 thin outline, -7 fill. The outline comes before the fill, so when the outline
// fails no fill is attempted.
int rcache_Build(RenderCache* c, const PathRecord* path, const float* matrix, const RenderAttrs* attrs) {
    if (!c) return -1;
    rcache_Reset(c);
    static const float kIdentity[6] = {1, 0, 0, 1, 0, 0};
    const float* M = matrix ? matrix : kIdentity;
    RenderAttrs* own = nullptr;
    PathRecord* T = nullptr;
    int rc = 0;
    // Every exit after the reset goes through here, failures included, so the temporaries are
    // released and RC_DIRTY is cleared in each case.
    auto done = [&](int code) {
        rdr_Free(own);
        path_Free(T);
        c->fx = c->fy = 0;
        c->flags &= ~uint32_t(RC_DIRTY);
        // Lists whose box has no area are dropped, so later code needs to test only the pointer to
        // know whether there is something to use.
        if (c->fill && empty_box(c->fill->w, c->fill->h)) {
            traplist_Free(c->fill);
            c->fill = nullptr;
        }
        if (c->hilite && empty_box(c->hilite->w, c->hilite->h)) {
            trajlist_Free(c->hilite);
            c->hilite = nullptr;
        }
        if (c->outline) {
            bool trap = c->flags & RC_OUTLINE_TRAP;
            int32_t w = trap ? static_cast<TrapList*>(c->outline)->w : static_cast<TrajList*>(c->outline)->w;
            int32_t h = trap ? static_cast<TrapList*>(c->outline)->h : static_cast<TrajList*>(c->outline)->h;
            if (empty_box(w, h)) free_outline(c);
        }
        return code;
    };
    if (!path || !geo_MatrixUsable(M)) return done(-1);
    const RenderAttrs* A = attrs;
    if (!A) {
        own = rdr_New();
        if (!own) return done(-1);
        A = own;
    }
    // Makes the transformed path on first use and keeps it in T, so that outline and fill share
    // one copy; done frees it.
    auto transformed = [&]() -> bool {
        if (!T) T = path_Transform(path, M);
        return T != nullptr;
    };
    auto build_fill = [&]() -> int {
        if (!transformed()) return -1;
        c->fill = traplist_FromPath(T, A->flatness, A->fill_rule ? 1 : 0);
        return c->fill ? 0 : -7;
    };
    // Paints, line width and dashes play no part in a highlight. The fill is added only for a
    // clipper, since rcache_Clip needs the clipper's fill.
    if (c->flags & RC_HILITE_ONLY) {
        if (!transformed()) return done(-1);
        c->hilite = trajlist_FromPathLines(T, 1.0f);
        if (!c->hilite) return done(-2);
        if (c->flags & RC_CLIPPER) rc = build_fill();
        return done(rc);
    }
    if (c->flags & RC_CLIPPER) return done(build_fill());

    const float* dash = nullptr;
    int ndash = int(array_count(A->dash.vector));
    // The element address is taken only when the pattern has entries, so dash stays null for a
    // solid line.
    if (ndash) dash = static_cast<const float*>(array_at(A->dash.vector, 0));
    if (A->line_paint.kind != PAINT_HOLLOW) {
        double w = A->line_width;
        // With a plain scale of 2, a width of 0.5 gives 1.0 on both axes and takes the thin
        // branch; a width of 1 gives 2.0 and is stroked as an area.
        bool thin = std::fabs((double(M[0]) + M[2]) * w) <= 1.5 && std::fabs((double(M[1]) + M[3]) * w) <= 1.5;
        if (thin) {
            PathRecord* S = nullptr;
            if (!ndash) {
                if (!transformed()) return done(-1);
                S = T;
            } else {
                // Dashing comes before the transform, so dash lengths and offset are measured in
                // the path's own units and scale with the matrix.
                PathRecord* D = path_Dash(path, A->flatness, dash, ndash, A->dash.offset);
                if (!D) return done(-4);
                S = path_Transform(D, M);
                path_Free(D);
                if (!S) return done(-6);
            }
            TrajList* o = trajlist_FromPathLines(S, A->flatness);
            // For a solid line S is T itself, which the fill may still need and done will free;
            // only a separate dashed path is released here.
            if (S != T) path_Free(S);
            if (!o) return done(-6);
            c->flags &= ~uint32_t(RC_OUTLINE_TRAP);
            c->outline = o;
        } else {
            const PathRecord* P = path;
            PathRecord* ownP = nullptr;
            // Curves are flattened after the transform, so flatness applies at output scale, and
            // the result is mapped back by the inverse because dashing and stroking below work in
            // the path's own units.
            if (path_HasCurves(path)) {
                if (!transformed()) return done(-1);
                PathRecord* F = path_Flatten(T, A->flatness);
                if (!F) return done(-4);
                float inv[6];
                if (util_affine_invert(inv, M) != 0) {
                    path_Free(F);
                    return done(-4);
                }
                ownP = path_Transform(F, inv);
                path_Free(F);
                if (!ownP) return done(-4);
                P = ownP;
            }
            PathRecord* D = nullptr;
            if (ndash) {
                D = path_Dash(P, A->flatness, dash, ndash, A->dash.offset);
                // P may point at ownP and must not be used after this; src below takes D whenever
                // dashing took place.
                path_Free(ownP);
                ownP = nullptr;
                if (!D) return done(-4);
            }
            const PathRecord* src = D ? D : P;
            // The stroke is outlined before the transform, so an uneven scale or a skew shapes the
            // line's thickness as well as its course.
            PathRecord* O = path_StrokeOutline(src, A->flatness, A->line_width, A->line_cap, A->line_join,
                                               A->miter_limit);
            path_Free(D);
            path_Free(ownP);
            if (!O) return done(-5);
            PathRecord* S = path_Transform(O, M);
            path_Free(O);
            if (!S) return done(-5);
            // The attributes' fill rule applies to the shape's interior only; the stroke outline
            // passes a fixed 0.
            TrapList* o = traplist_FromPath(S, A->flatness, 0);
            path_Free(S);
            if (!o) return done(-5);
            c->flags |= RC_OUTLINE_TRAP;
            c->outline = o;
        }
    }
    // RC_TRAP_ALWAYS builds the fill even under a hollow paint, which lets rcache_HitTest find
    // points in the interior.
    if (A->fill_paint.kind != PAINT_HOLLOW || (c->flags & (RC_TRAP_ALWAYS | RC_CLIPPER))) rc = build_fill();
    return done(rc);
}

// Moves the lists by whole units and keeps the rest for the next call, so small steps add up
// without drift. From zero, dx = 2.6 moves by 3 and leaves -0.4; a further 0.6 gives 0.2, which
// moves nothing and stays in fx.
int rcache_Translate(RenderCache* c, float dx, float dy) {
    if (!c || !std::isfinite(dx) || !std::isfinite(dy)) return -1;
    float sx = c->fx + dx, sy = c->fy + dy;
    float lim = 32767.0f;
    float ixf = std::ceil(sx - 0.49f), iyf = std::ceil(sy - 0.49f);
    // Checked before any state changes, so a refused move leaves the cache as it was; it also
    // keeps the int16_t conversions below in range.
    if (std::fabs(ixf) > lim || std::fabs(iyf) > lim) return -1;
    int16_t ix = int16_t(ixf), iy = int16_t(iyf);
    c->fx = sx - ixf;
    c->fy = sy - iyf;
    traplist_Translate(c->fill, ix, iy);
    if (c->flags & RC_HILITE_ONLY) trajlist_Translate(c->hilite, ix, iy);
    if (!(c->flags & RC_CLIPPER) && c->outline) {
        if (c->flags & RC_OUTLINE_TRAP) traplist_Translate(static_cast<TrapList*>(c->outline), ix, iy);
        else trajlist_Translate(static_cast<TrajList*>(c->outline), ix, iy);
    }
    return 0;
}

// out must be valid even when c is null, since it is zeroed first. A result of 0 with an all-zero
// box means there was no list to measure.
int rcache_BBox(const RenderCache* c, int32_t out[4]) {
    out[0] = out[1] = out[2] = out[3] = 0;
    if (!c) return -1;
    auto put = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
        out[0] = x, out[1] = y, out[2] = w, out[3] = h;
    };
    if ((c->flags & RC_CLIPPER) && c->fill) {
        put(c->fill->x, c->fill->y, c->fill->w, c->fill->h);
        return 0;
    }
    if ((c->flags & RC_HILITE_ONLY) && c->hilite) {
        put(c->hilite->x, c->hilite->y, c->hilite->w, c->hilite->h);
        return 0;
    }
    bool have_o = c->outline != nullptr, have_f = c->fill != nullptr;
    int32_t ox = 0, oy = 0, ow = 0, oh = 0;
    if (have_o) {
        if (c->flags & RC_OUTLINE_TRAP) {
            auto* t = static_cast<const TrapList*>(c->outline);
            ox = t->x, oy = t->y, ow = t->w, oh = t->h;
        } else {
            auto* t = static_cast<const TrajList*>(c->outline);
            ox = t->x, oy = t->y, ow = t->w, oh = t->h;
        }
    }
    if (have_o && have_f) {
        // Right and bottom edges are summed in 64 bits so x + w cannot overflow. An outline at x
        // 0, width 10 and a fill at x 5, width 20 give x 0, width 25.
        int64_t x0 = std::min(ox, c->fill->x), y0 = std::min(oy, c->fill->y);
        int64_t x1 = std::max(int64_t(ox) + ow, int64_t(c->fill->x) + c->fill->w);
        int64_t y1 = std::max(int64_t(oy) + oh, int64_t(c->fill->y) + c->fill->h);
        put(int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0));
    } else if (have_o) {
        put(ox, oy, ow, oh);
    } else if (have_f) {
        put(c->fill->x, c->fill->y, c->fill->w, c->fill->h);
    }
    return 0;
}

// The highlight list is not consulted. d matters only for a trajectory outline; the trap lists are
// tested at the exact point.
int rcache_HitTest(const RenderCache* c, void*, int16_t x, int16_t y, int16_t d) {
    if (!c) return 0;
    if (c->fill && traplist_Contains(c->fill, x, y)) return 1;
    if (c->outline) {
        if (c->flags & RC_OUTLINE_TRAP) return traplist_Contains(static_cast<const TrapList*>(c->outline), x, y);
        return trajlist_HitTest(static_cast<const TrajList*>(c->outline), x, y, d);
    }
    return 0;
}

// dst must be a different cache from src, because it is emptied before src is read. On failure dst
// ends up with no lists but keeps the flags copied from src.
int rcache_Copy(RenderCache* dst, const RenderCache* src) {
    if (!dst || !src) return -1;
    rcache_Clear(dst);
    // Copied before the outline, so that the cleanup on failure sees the right list type.
    dst->flags = src->flags;
    dst->fx = src->fx;
    dst->fy = src->fy;
    bool ok = true;
    if (src->fill) ok = (dst->fill = traplist_Copy(src->fill)) != nullptr;
    if (ok && src->hilite) ok = (dst->hilite = trajlist_Copy(src->hilite)) != nullptr;
    if (ok && src->outline) {
        if (src->flags & RC_OUTLINE_TRAP) dst->outline = traplist_Copy(static_cast<const TrapList*>(src->outline));
        else dst->outline = trajlist_Copy(static_cast<const TrajList*>(src->outline));
        ok = dst->outline != nullptr;
    }
    if (!ok) {
        rcache_Clear(dst);
        return -1;
    }
    return 0;
}

// dst must be neither src nor clipper, since its old lists are freed before theirs are read. The
// clipper needs a fill; without one the call fails and dst is untouched.
int rcache_Clip(RenderCache* dst, const RenderCache* src, const RenderCache* clipper) {
    if (!dst || !src || !clipper || !clipper->fill) return -1;
    bool ok = true;
    if (src->flags & RC_HILITE_ONLY) {
        if (!src->hilite) ok = false;
        else {
            trajlist_Free(dst->hilite);
            dst->hilite = nullptr;
            dst->flags |= RC_HILITE_ONLY;
            dst->hilite = trajlist_Clip(src->hilite, clipper->fill);
            ok = dst->hilite != nullptr;
        }
    } else {
        dst->flags &= ~uint32_t(RC_HILITE_ONLY);
        if (src->outline && ok) {
            // Has to precede the flag change below, while the flag still describes the old
            // outline.
            free_outline(dst);
            if (src->flags & RC_OUTLINE_TRAP) {
                dst->flags |= RC_OUTLINE_TRAP;
                dst->outline = traplist_Intersect(static_cast<const TrapList*>(src->outline), clipper->fill);
            } else {
                dst->flags &= ~uint32_t(RC_OUTLINE_TRAP);
                dst->outline = trajlist_Clip(static_cast<const TrajList*>(src->outline), clipper->fill);
            }
            ok = dst->outline != nullptr;
        }
        if (src->fill && ok) {
            traplist_Free(dst->fill);
            dst->fill = traplist_Intersect(src->fill, clipper->fill);
            ok = dst->fill != nullptr;
        }
    }
    if (!ok) {
        rcache_Reset(dst);
        return -1;
    }
    dst->flags &= ~uint32_t(RC_DIRTY);
    return 0;
}

// A null stream goes to the debug output. The outline-trap or outline-traj word reflects the flag
// alone and is printed even when there is no outline.
int rcache_Dump(FILE* stream, const RenderCache* c) {
    FILE* s = stream ? stream : glx_DebugStdout();
    if (!c) return -1;
    glx_DebugStdio(s, "%s", (c->flags & RC_DIRTY) ? "dirty " : "clean ");
    if (c->flags & RC_HILITE_ONLY) glx_DebugStdio(s, "hilite-only ");
    glx_DebugStdio(s, "%s", (c->flags & RC_OUTLINE_TRAP) ? "outline-trap " : "outline-traj ");
    if (c->flags & RC_TRAP_ALWAYS) glx_DebugStdio(s, "trap-always ");
    if (c->flags & RC_XFORM_LINEWEIGHT) glx_DebugStdio(s, "xform lineweight ");
    if (c->flags & RC_CLIPPER) glx_DebugStdio(s, "clipper ");
    glx_DebugStdio(s, "\n");
    if (c->hilite) {
        glx_DebugStdio(s, "hilite-trajlist:");
        trajlist_Dump(s, c->hilite);
    }
    if (c->fill) {
        glx_DebugStdio(s, "traplist:");
        traplist_Dump(s, c->fill);
    }
    if (c->outline) {
        if (c->flags & RC_OUTLINE_TRAP) {
            glx_DebugStdio(s, "outline-traplist:");
            traplist_Dump(s, static_cast<const TrapList*>(c->outline));
        } else {
            glx_DebugStdio(s, "outline-trajlist:");
            trajlist_Dump(s, static_cast<const TrajList*>(c->outline));
        }
    }
    return 0;
}

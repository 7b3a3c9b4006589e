// The attribute-set applier against a model: the per-id switch it
// replaced, kept here verbatim as the reference.  A long random sequence
// of items (every id, locked and unlocked, changing and repeating
// values, records, out-of-range ids) over two sets gives the same change
// bits and equal sets after every item.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/array.h"
#include "drawing/dr_color.h"
#include "drawing/dr_path.h"
#include "drawing/dr_render.h"
#include "drawing/ob_object.h"
#include "dr_test.h"

namespace {

// ---- the model: the former applier ----------------------------------------
bool line_on(const RenderAttrs* r) { return r->line_paint.kind != PAINT_HOLLOW; }

void set_paint_solid_black(Paint* p) {
    std::memset(&p->u, 0, sizeof p->u);
    clr_SetRGB(&p->u.color, 0, 0, 0);
}

// Changes a paint's kind by value.  Kinds 1-4 need their record, so a
// plain kind change to one of them is refused (false); leaving a record
// kind frees the record.
bool change_paint_kind(Paint* p, int32_t kind) {
    if (kind >= PAINT_IMAGE && kind <= PAINT_PATTERN) return false;
    if (p->kind >= PAINT_IMAGE && p->kind <= PAINT_PATTERN) {
        rdr_PaintFree(p);
        set_paint_solid_black(p);
    }
    p->kind = kind;
    return true;
}

// Replaces a paint by a deep copy of another; false when the copy fails.
bool replace_paint(Paint* dst, const Paint* src) {
    Paint tmp;
    std::memset(&tmp, 0, sizeof tmp);
    tmp.kind = PAINT_HOLLOW;
    if (rdr_PaintCopy(&tmp, src) != 0) return false;
    rdr_PaintFree(dst);
    *dst = tmp;
    return true;
}

void set_record_paint(Paint* p, int32_t kind, void* rec) {
    rdr_PaintFree(p);
    p->u.record = rec;
    p->kind = kind;
}

uint32_t model_apply(AttrSet* set, const AttrItem* it) {
    if (!set || !set->render_attrs) return 0;
    RenderAttrs* r = set->render_attrs;
    const uint32_t lk = set->locks;
    switch (it->id) {
    case AT_SET: {
        auto* src = static_cast<const AttrSet*>(it->v.p);
        if (!src || ob_AttrSetEqual(set, src)) return 0;
        return ob_AttrSetCopy(set, src) == 0 ? CH_ATTRS : 0;
    }
    case AT_RENDER: {
        auto* src = static_cast<const RenderAttrs*>(it->v.p);
        if (!src || src == r) return 0;
        RenderAttrs* n = rdr_New();
        if (!n) return 0;
        rdr_FreeParts(n);
        if (rdr_Copy(n, src) != 0) {
            rdr_Free(n);
            return 0;
        }
        rdr_Free(set->render_attrs);
        set->render_attrs = n;
        return CH_ATTRS;
    }
    case AT_FILL_PAINT:
        if ((lk & LK_FILL) || !it->v.p) return 0;
        return replace_paint(&r->fill_paint, static_cast<const Paint*>(it->v.p)) ? CH_ATTRS : 0;
    case AT_FILL_KIND: {
        if (lk & LK_FILL) return 0;
        int32_t k = int16_t(it->v.i & 0xffff);
        if (k == r->fill_paint.kind) return 0;
        int32_t old = r->fill_paint.kind;
        if (!change_paint_kind(&r->fill_paint, k)) return 0;
        return (old == PAINT_HOLLOW || k == PAINT_HOLLOW) ? CH_ATTRS : 0;
    }
    case AT_FILL_COLOR: {
        if ((lk & LK_FILLCOLOR) || !it->v.p) return 0;
        auto* c = static_cast<const ColorValue*>(it->v.p);
        if (!(lk & LK_FILL) && r->fill_paint.kind != PAINT_SOLID) {
            change_paint_kind(&r->fill_paint, PAINT_SOLID);
            r->fill_paint.u.color = *c;
        }
        if (r->fill_paint.kind == PAINT_SOLID && !clr_Equal(&r->fill_paint.u.color, c))
            r->fill_paint.u.color = *c;
        return CH_ATTRS;
    }
    case AT_IMAGE_FILL: {
        if ((lk & LK_FILL) || !it->v.p) return 0;
        ImageFill* f = rdr_ImageCopy(static_cast<const ImageFill*>(it->v.p));
        if (!f) return 0;
        set_record_paint(&r->fill_paint, PAINT_IMAGE, f);
        return CH_ATTRS;
    }
    case AT_GRAD_FILL: {
        if ((lk & LK_FILL) || !it->v.p) return 0;
        GradientFill* g = rdr_GradientCopy(static_cast<const GradientFill*>(it->v.p));
        if (!g) return 0;
        set_record_paint(&r->fill_paint, PAINT_GRAD, g);
        return CH_ATTRS;
    }
    case AT_HATCH_FILL: {
        if ((lk & LK_FILL) || !it->v.p) return 0;
        HatchFill* h = rdr_HatchCopy(static_cast<const HatchFill*>(it->v.p));
        if (!h) return 0;
        set_record_paint(&r->fill_paint, PAINT_HATCH, h);
        return CH_ATTRS;
    }
    case AT_PATTERN_FILL: {
        if ((lk & LK_FILL) || !it->v.p) return 0;
        PatternFill* p = rdr_PatternCopy(static_cast<const PatternFill*>(it->v.p));
        if (!p) return 0;
        set_record_paint(&r->fill_paint, PAINT_PATTERN, p);
        return CH_ATTRS;
    }
    case AT_FILL_RULE: {
        if (lk & LK_FILLRULE) return 0;
        int32_t v = int32_t(it->v.i);
        if (v == r->fill_rule) return 0;
        r->fill_rule = v;
        return r->fill_paint.kind != PAINT_HOLLOW ? CH_REDRAW : 0;
    }
    case AT_LINE_PAINT:
        if ((lk & LK_LINEFILL) || !it->v.p) return 0;
        return replace_paint(&r->line_paint, static_cast<const Paint*>(it->v.p)) ? CH_REDRAW : 0;
    case AT_LINE_KIND: {
        if (lk & LK_LINEFILL) return 0;
        int32_t k = int32_t(it->v.i);
        if (k == r->line_paint.kind) return 0;
        int32_t old = r->line_paint.kind;
        if (!change_paint_kind(&r->line_paint, k)) return 0;
        return ((old == PAINT_HOLLOW) != (k == PAINT_HOLLOW) && r->line_width > 0) ? CH_STROKE : 0;
    }
    case AT_LINE_CAP: {
        if (lk & LK_LINECAP) return 0;
        int32_t v = int32_t(it->v.i);
        if (v == r->line_cap) return 0;
        r->line_cap = v;
        return line_on(r) && r->line_width > 0 ? CH_STROKE : 0;
    }
    case AT_LINE_COLOR: {
        if ((lk & LK_LINECOLOR) || !it->v.p) return 0;
        auto* c = static_cast<const ColorValue*>(it->v.p);
        uint32_t bits = r->line_paint.kind != PAINT_SOLID ? CH_REDRAW : 0;
        if (!(lk & LK_LINEFILL) && r->line_paint.kind != PAINT_SOLID) {
            change_paint_kind(&r->line_paint, PAINT_SOLID);
            r->line_paint.u.color = *c;
        }
        if (r->line_paint.kind == PAINT_SOLID && !clr_Equal(&r->line_paint.u.color, c))
            r->line_paint.u.color = *c;
        return bits;
    }
    case AT_LINE_JOIN: {
        if (lk & LK_LINEJOIN) return 0;
        int32_t v = int32_t(it->v.i);
        if (v == r->line_join) return 0;
        r->line_join = v;
        return line_on(r) && r->line_width > 0 ? CH_STROKE : 0;
    }
    case AT_DASH: {
        if (lk & LK_LINEDASH) return 0;
        auto* d = static_cast<const DashRecord*>(it->v.p);
        if (d ? rdr_DashEqual(&r->dash, d) : !r->dash.vector) return 0;
        if (rdr_SetLineDash(r, d) != 0) return 0;
        return line_on(r) ? CH_STROKE : 0;
    }
    case AT_DASH_OFFSET: {
        if (lk & LK_LINEDASH) return 0;
        float v = float(it->v.d);
        if (v == r->dash.offset) return 0;
        r->dash.offset = v;
        return line_on(r) ? CH_STROKE : 0;
    }
    case AT_DASH_VECTOR: {
        if (lk & LK_LINEDASH) return 0;
        auto* v = static_cast<const GrowArray*>(it->v.p);
        if (rdr_DashVectorEqual(r->dash.vector, v)) return 0;
        DashRecord d{r->dash.offset, const_cast<GrowArray*>(v)};
        if (rdr_SetLineDash(r, &d) != 0) return 0;
        return line_on(r) ? CH_STROKE : 0;
    }
    case AT_LINE_WIDTH: {
        if (lk & LK_LINEWIDTH) return 0;
        float v = float(it->v.d);
        if (v == r->line_width) return 0;
        r->line_width = v;
        return line_on(r) ? CH_STROKE : 0;
    }
    case AT_MITER_LIMIT: {
        if (lk & LK_MITERLIMIT) return 0;
        float v = float(it->v.d);
        if (v == r->miter_limit) return 0;
        r->miter_limit = v;
        return line_on(r) && r->line_width > 0 ? CH_STROKE : 0;
    }
    case AT_FLATNESS: {
        if (lk & LK_FLATNESS) return 0;
        float v = float(it->v.d);
        if (v == r->flatness) return 0;
        r->flatness = v;
        return CH_REDRAW;
    }
    case AT_LOCK_WORD:
        if (it->v.p) set->locks = *static_cast<const uint32_t*>(it->v.p);
        return 0;
    case AT_LOCK_QUERY:
        return 0;
    case AT_LOCK_ON:
        set->locks |= uint32_t(it->v.i);
        return 0;
    case AT_LOCK_OFF:
        set->locks &= ~uint32_t(it->v.i);
        return 0;
    case AT_LOCK_TOGGLE: {
        uint32_t bits = uint32_t(it->v.i);
        if (set->locks & bits) set->locks &= ~bits;
        else set->locks |= bits;
        return 0;
    }
    case AT_SCALE_QUALITY: {
        uint32_t v = uint32_t(it->v.i);
        if (v == set->scale_quality) return 0;
        set->scale_quality = v;
        return CH_REDRAW;
    }
    case AT_CONV_QUALITY: {
        uint32_t v = uint32_t(it->v.i);
        if (v == set->conversion_quality) return 0;
        set->conversion_quality = v;
        return CH_REDRAW;
    }
    case AT_SHADOW: {
        if (lk & LK_SHADOW) return 0;
        auto* sh = static_cast<const ShadowRecord*>(it->v.p);
        if (!sh) {
            if (!r->shadow_on) return 0;
            r->shadow_on = 0;
            return CH_STROKE;
        }
        if (r->shadow_on && rdr_ShadowEqual(&r->shadow, sh)) return 0;
        r->shadow_on = 1;
        r->shadow = *sh;
        return CH_STROKE;
    }
    case AT_SHADOW_COLOR: {
        if ((lk & LK_SHADOW) || !it->v.p) return 0;
        auto* c = static_cast<const ColorValue*>(it->v.p);
        if (clr_Equal(&r->shadow.color, c)) return 0;
        r->shadow.color = *c;
        return r->shadow_on ? CH_STROKE : 0;
    }
    case AT_ARROW_FLAGS: {
        int32_t v = int32_t(it->v.i) & 0xff;
        if (v == (r->arrow_flags & 0xff)) return 0;
        r->arrow_flags = v;
        return CH_STROKE;
    }
    case AT_ARROW_PATH:
        // The set keeps its own copy of the shape.
        if (rdr_SetArrowPath(r, static_cast<const PathRecord*>(it->v.p)) != 0) return 0;
        return CH_STROKE;
    case AT_AREA:
        if (it->v.i) set->set_flags |= 0x1;
        else set->set_flags &= ~0x1;
        return CH_ATTRS;
    default:
        return 0;
    }
}


// ---- random items -----------------------------------------------------------

struct Pool {
    std::vector<ColorValue> colors;
    std::vector<Paint> paints;
    std::vector<GradientFill*> grads;
    std::vector<HatchFill*> hatches;
    std::vector<DashRecord> dashes;
    std::vector<GrowArray*> vectors;
    std::vector<ShadowRecord> shadows;
    std::vector<PathRecord*> paths;
    std::vector<uint32_t> lock_words;
    std::vector<AttrSet*> sets;
    Pool() {
        for (unsigned v : {0u, 128u, 255u}) {
            ColorValue c{};
            clr_SetRGB(&c, v, 255 - v, v / 2);
            colors.push_back(c);
        }
        for (int k : {PAINT_HOLLOW, PAINT_SOLID}) {
            Paint p{};
            p.kind = k;
            p.u.color = colors[k == PAINT_SOLID ? 1 : 0];
            paints.push_back(p);
        }
        grads.push_back(rdr_GradientNew(0, 4, 0.5f, &colors[0], &colors[2]));
        float a[2] = {0.1f, 0.2f}, sp[2] = {3, 4};
        hatches.push_back(rdr_HatchNew(a, sp, &colors[1], &colors[2]));
        for (int n : {2, 4}) {
            GrowArray* v = array_create(4, sizeof(float));
            for (int i = 0; i < n; ++i) {
                float f = float(i + 1);
                array_append(v, &f);
            }
            vectors.push_back(v);
        }
        dashes.push_back(DashRecord{0.5f, vectors[0]});
        dashes.push_back(DashRecord{0, vectors[1]});
        shadows.push_back(ShadowRecord{2, 3, colors[0]});
        shadows.push_back(ShadowRecord{4, 4, colors[2]});
        const float r[4] = {0, 0, 5, 5};
        paths.push_back(path_NewRect(r));
        lock_words = {0, LK_FILL, LK_LINEFILL | LK_LINEWIDTH, LK_SHADOW | LK_LINEDASH, 0x7fffffffu};
        AttrSet* plain = ob_AttrSetNew(nullptr);
        AttrSet* other = ob_AttrSetNew(nullptr);
        AttrItem w{AT_LINE_WIDTH, 0, {}};
        w.v.d = 3;
        model_apply(other, &w);
        sets = {plain, other};
    }
    ~Pool() {
        for (auto* g : grads) rdr_GradientFree(g);
        for (auto* h : hatches) rdr_HatchFree(h);
        for (auto* v : vectors) array_destroy(v);
        for (auto* p : paths) path_Free(p);
        for (auto* s : sets) ob_AttrSetFree(s);
    }
};

template <class T>
const T* pick(std::mt19937& rng, const std::vector<T>& v, bool allow_null = true) {
    std::uniform_int_distribution<size_t> d(0, v.size() - (allow_null ? 0 : 1));
    size_t i = d(rng);
    return i < v.size() ? &v[i] : nullptr;
}

AttrItem random_item(std::mt19937& rng, const Pool& pool) {
    auto n = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    AttrItem it{};
    it.id = n(-1, AT_LAST + 2);
    it.v.i = 0;
    const double ds[] = {0, 0.5, 1, 2, 3};
    switch (it.id) {
    case AT_SET: it.v.p = n(0, 3) ? pool.sets[size_t(n(0, 1))] : nullptr; break;
    case AT_RENDER: it.v.p = n(0, 3) ? pool.sets[size_t(n(0, 1))]->render_attrs : nullptr; break;
    case AT_FILL_PAINT: case AT_LINE_PAINT: it.v.p = pick(rng, pool.paints); break;
    case AT_FILL_COLOR: case AT_LINE_COLOR: case AT_SHADOW_COLOR: it.v.p = pick(rng, pool.colors); break;
    case AT_GRAD_FILL: it.v.p = n(0, 3) ? pool.grads[0] : nullptr; break;
    case AT_HATCH_FILL: it.v.p = n(0, 3) ? pool.hatches[0] : nullptr; break;
    case AT_IMAGE_FILL: case AT_PATTERN_FILL: it.v.p = nullptr; break;
    case AT_DASH: it.v.p = pick(rng, pool.dashes); break;
    case AT_DASH_VECTOR: it.v.p = n(0, 3) ? pool.vectors[size_t(n(0, 1))] : nullptr; break;
    case AT_SHADOW: it.v.p = pick(rng, pool.shadows); break;
    case AT_ARROW_PATH: it.v.p = n(0, 2) ? pool.paths[0] : nullptr; break;
    case AT_LOCK_WORD: it.v.p = pick(rng, pool.lock_words); break;
    case AT_DASH_OFFSET: case AT_LINE_WIDTH: case AT_MITER_LIMIT: case AT_FLATNESS:
        it.v.d = ds[n(0, 4)];
        break;
    case AT_LOCK_ON: case AT_LOCK_OFF: case AT_LOCK_TOGGLE:
        it.v.i = intptr_t(pool.lock_words[size_t(n(0, 3))]) | (n(0, 1) ? uint32_t(LK_FILLCOLOR) : 0u);
        break;
    case AT_FILL_KIND: case AT_LINE_KIND:
        // Kinds -1 to 4 (a paint of another kind never compares equal);
        // the fill kind reads the low 16 bits only.
        it.v.i = n(-1, 4);
        if (it.id == AT_FILL_KIND && n(0, 3) == 0) it.v.i = (it.v.i & 0xffff) | 0x10000;
        break;
    case AT_ARROW_FLAGS: it.v.i = n(0, 7) | (n(0, 1) ? 0x100 : 0); break;
    default: it.v.i = n(0, 3); break;
    }
    return it;
}

}  // namespace

TEST(AttrApply, TableApplierMatchesTheModelOverARandomSequence) {
    dr_TestInit();
    Pool pool;
    for (uint32_t seed : {1u, 99u, 4242u}) {
        std::mt19937 rng(seed);
        AttrSet* a = ob_AttrSetNew(nullptr);
        AttrSet* b = ob_AttrSetNew(nullptr);
        ASSERT_TRUE(a && b);
        for (int step = 0; step < 4000; ++step) {
            AttrItem it = random_item(rng, pool);
            uint32_t got = ob_AttrSetApplyOne(a, &it);
            uint32_t want = model_apply(b, &it);
            ASSERT_EQ(got, want) << "seed " << seed << " step " << step << " id " << it.id;
            ASSERT_TRUE(ob_AttrSetEqual(a, b)) << "seed " << seed << " step " << step << " id " << it.id;
            ASSERT_EQ(a->render_attrs->arrow_flags, b->render_attrs->arrow_flags);
            ASSERT_EQ(a->render_attrs->fill_paint.kind, b->render_attrs->fill_paint.kind);
            ASSERT_EQ(a->render_attrs->line_paint.kind, b->render_attrs->line_paint.kind);
            ASSERT_EQ(a->render_attrs->shadow_on, b->render_attrs->shadow_on);
            // Now and then start again from a locked or unlocked state.
            if (step % 500 == 499) {
                AttrItem unlock{AT_LOCK_OFF, 0, {}};
                unlock.v.i = intptr_t(0x7fffffff);
                ob_AttrSetApplyOne(a, &unlock);
                model_apply(b, &unlock);
            }
        }
        ob_AttrSetFree(a);
        ob_AttrSetFree(b);
    }
}
